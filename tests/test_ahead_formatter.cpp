#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "rainseries/generation/ahead_formatter.h"
#include "rainseries/generation/series_lines.h"

using namespace rainseries;

namespace {

std::string lineOf(const float* row) {
    std::vector<char> out(kSeriesLineRoom);
    return {out.data(), formatSeriesLine(out.data(), row)};
}

// Rows whose values name their year and day.
std::vector<float> numberedRows(std::size_t years) {
    std::vector<float> rows(years * kDaysPerYear);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i % 3 == 0 ? 0.0f : static_cast<float>(i) * 0.25f;
    return rows;
}

// A generator's way: each row written, then its count published; rows past
// the count are rewritten meanwhile, as rejected candidates are.
TEST(AheadFormatter, FormatsThePublishedRowsAsTheyCome) {
    const std::size_t years = 300;
    std::vector<float> rows(years * kDaysPerYear, -1.0f);
    const std::vector<float> values = numberedRows(years);
    SeriesLines lines;
    ASSERT_TRUE(lines.reserve(years, years * kSeriesLineRoom + (years + 1) * sizeof(std::size_t)));
    AheadFormatter ahead(rows.data(), years, lines);
    ASSERT_TRUE(ahead.start());
    for (std::size_t y = 0; y < years; ++y) {
        float* row = rows.data() + y * kDaysPerYear;
        for (int k = 0; k < kDaysPerYear; ++k) row[k] = 99.0f;  // a rejected candidate
        for (int k = 0; k < kDaysPerYear; ++k) row[k] = values[y * kDaysPerYear + static_cast<std::size_t>(k)];
        ahead.accepted().store(static_cast<int>(y + 1), std::memory_order_release);
    }
    ahead.finish();
    ASSERT_EQ(lines.count(), years);
    for (std::size_t y = 0; y < years; ++y)
        ASSERT_EQ(lines.line(y), lineOf(values.data() + y * kDaysPerYear)) << "year " << y;
}

TEST(AheadFormatter, StopsWhereTheBudgetOrTheGenerationEnds) {
    const std::size_t years = 50;
    const std::vector<float> rows = numberedRows(years);
    const std::size_t index = (years + 1) * sizeof(std::size_t);
    // The lines that a room of `n` lines' room holds: each is appended while
    // a whole line's room is left.
    const auto fitting = [&rows](std::size_t n) {
        std::size_t used = 0, held = 0;
        while (held < years && n * kSeriesLineRoom - used >= kSeriesLineRoom)
            used += lineOf(rows.data() + held++ * kDaysPerYear).size();
        return held;
    };
    ASSERT_LT(fitting(3), years);
    struct Case {
        const char* name;
        std::size_t budget;
        std::size_t held;  // rows formatted ahead
        int published;     // rows accepted before the generation ends
        bool start;        // whether the thread is started at all
        bool stop = false; // stopped rather than finished: some rows may be left
    };
    const Case cases[] = {
        {"every row", index + years * kSeriesLineRoom, 50, 50, true},
        {"a generation given up midway", index + years * kSeriesLineRoom, 17, 17, true},
        {"a budget of three lines' room", index + 3 * kSeriesLineRoom, fitting(3), 50, true},
        {"no thread", index + years * kSeriesLineRoom, 0, 50, false},
        {"stopped: at most the rows published", index + years * kSeriesLineRoom, 30, 30, true,
         true},
    };
    for (const Case& c : cases) {
        SeriesLines lines;
        ASSERT_TRUE(lines.reserve(years, c.budget)) << c.name;
        AheadFormatter ahead(rows.data(), years, lines);
        if (c.start) {
            ASSERT_TRUE(ahead.start()) << c.name;
        }
        ahead.accepted().store(c.published, std::memory_order_release);
        if (c.stop) {
            ahead.stop();
        } else {
            ahead.finish();
        }
        ahead.finish();  // a second time: nothing more
        if (c.stop) {
            EXPECT_LE(lines.count(), c.held) << c.name;
        } else {
            EXPECT_EQ(lines.count(), c.held) << c.name;
        }
        for (std::size_t y = 0; y < lines.count(); ++y)
            EXPECT_EQ(lines.line(y), lineOf(rows.data() + y * kDaysPerYear)) << c.name << y;
    }
}

}  // namespace
