/*
 * Checks that an AheadFormatter makes the same text as direct calls of formatSeriesLine while rows
 * are published to it through accepted(). Each test lays the rows behind a room, reserves
 * SeriesLines over both, and only then starts the formatter and raises the count. The lines go
 * into the room and into the place of rows already formatted, so the results are compared with a
 * separate copy of the values, never with the matrix's own earlier rows. Lines are read only after
 * finish() or stop().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "formats/ahead_formatter.h"
#include "formats/series_lines.h"
#include "support/matrix_with_room.h"

using namespace rainseries;

namespace {

// The string takes its length from what formatSeriesLine returns, so the buffer needs no
// terminating null.
std::string lineOf(const float* row) {
    std::vector<char> out(kSeriesLineRoom);
    return {out.data(), formatSeriesLine(out.data(), row)};
}

// Rows whose values name their year and day.
std::vector<float> numberedRows(std::size_t years) {
    std::vector<float> rows(years * kDaysPerYear);
    // Index 4 becomes 1.0 and index 365, the first day of the second year, 91.25; quarters of this
    // size are exact in a float. As 365 is no multiple of 3, the zeros shift from one year to the
    // next, and a line made from the wrong row differs.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i % 3 == 0 ? 0.0f : static_cast<float>(i) * 0.25f;
    return rows;
}

// A generator's way: each row written, then its count published; rows past
// the count are rewritten meanwhile, as rejected candidates are.
TEST(AheadFormatter, FormatsThePublishedRowsAsTheyCome) {
    const std::size_t years = 300;
    MatrixWithRoom matrix(years * kSeriesLineRoom, std::vector<float>(years * kDaysPerYear, -1.0f));
    const std::vector<float> values = numberedRows(years);
    SeriesLines lines;
    ASSERT_TRUE(lines.reserve(matrix.room(), matrix.roomBytes(), matrix.rows(), years));
    AheadFormatter ahead(matrix.rows(), years, lines);
    ASSERT_TRUE(ahead.start());
    for (std::size_t y = 0; y < years; ++y) {
        float* row = matrix.rows() + y * kDaysPerYear;
        for (int k = 0; k < kDaysPerYear; ++k) row[k] = 99.0f;  // a rejected candidate
        for (int k = 0; k < kDaysPerYear; ++k) row[k] = values[y * kDaysPerYear + static_cast<std::size_t>(k)];
        // The count is y + 1 because rows 0 to y are complete. The release order makes the row's
        // values visible to a thread that reads the count with acquire; stored any earlier, the
        // count could let the 99s into a line.
        ahead.accepted().store(static_cast<int>(y + 1), std::memory_order_release);
    }
    ahead.finish();
    ASSERT_EQ(lines.count(), years);
    for (std::size_t y = 0; y < years; ++y)
        ASSERT_EQ(lines.line(y), lineOf(values.data() + y * kDaysPerYear)) << "year " << y;
}

TEST(AheadFormatter, StopsWhereTheLinesAreFullOrTheGenerationEnds) {
    const std::size_t years = 50;
    const std::vector<float> rows = numberedRows(years);
    std::vector<std::string> expected;
    for (std::size_t y = 0; y < years; ++y) expected.push_back(lineOf(rows.data() + y * kDaysPerYear));
    const auto fitting = [&expected](std::size_t room) { return linesThatFit(expected, room); };
    const std::size_t ample = years * kSeriesLineRoom;
    // Makes sure that 4 KiB is really too small for 50 lines; otherwise that case would only
    // repeat the first.
    ASSERT_LT(fitting(4096), years);
    struct Case {
        const char* name;
        std::size_t room;
        // An exact count, except where `stop` is set: there it is an upper limit.
        std::size_t held;  // rows formatted ahead
        int published;     // rows accepted before the generation ends
        bool start;        // whether the thread is started at all
        bool stop = false; // stopped rather than finished: some rows may be left
    };
    const Case cases[] = {
        {"every row", ample, 50, 50, true},
        {"a generation given up midway", ample, 17, 17, true},
        {"a room of 4 KiB", 4096, fitting(4096), 50, true},
        {"no thread", ample, 0, 50, false},
        {"stopped: at most the rows published", ample, 30, 30, true, true},
    };
    for (const Case& c : cases) {
        MatrixWithRoom matrix(c.room, rows);
        SeriesLines lines;
        ASSERT_TRUE(lines.reserve(matrix.room(), matrix.roomBytes(), matrix.rows(), years)) << c.name;
        AheadFormatter ahead(matrix.rows(), years, lines);
        if (c.start) {
            ASSERT_TRUE(ahead.start()) << c.name;
        }
        // The matrix held every row from the start, so the whole count can be published in one
        // step.
        ahead.accepted().store(c.published, std::memory_order_release);
        if (c.stop) {
            ahead.stop();
        } else {
            ahead.finish();
        }
        ahead.finish();  // a second time: nothing more
        if (c.stop) {
            // How far the thread got before stop() depends on timing, so anything from 0 to 30
            // lines is right.
            EXPECT_LE(lines.count(), c.held) << c.name;
        } else {
            EXPECT_EQ(lines.count(), c.held) << c.name;
        }
        for (std::size_t y = 0; y < lines.count(); ++y)
            EXPECT_EQ(lines.line(y), lineOf(rows.data() + y * kDaysPerYear)) << c.name << y;
        // The rows not held are as the generator left them.
        EXPECT_TRUE(std::equal(rows.begin() + static_cast<std::ptrdiff_t>(lines.count() * kDaysPerYear),
                               rows.end(), matrix.row(lines.count())))
            << c.name;
    }
}

}  // namespace
