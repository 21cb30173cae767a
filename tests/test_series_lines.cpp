#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "formats/series_file.h"
#include "formats/series_lines.h"
#include "support/matrix_with_room.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

// Rows of `years` years, a third of the days wet, some values negative zero,
// tiny or large so that every notation appears.
std::vector<float> sampleRows(std::size_t years, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> wet(0.0f, 80.0f);
    std::vector<float> rows(years * kDaysPerYear);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        switch (random() % 9) {
            case 0: rows[i] = wet(random); break;
            case 1: rows[i] = wet(random) * 1e-6f; break;
            case 2: rows[i] = wet(random) * 1e7f; break;
            case 3: rows[i] = i % 2 == 0 ? -0.0f : 123456.5f; break;
            default: rows[i] = 0.0f;
        }
    }
    return rows;
}

std::string lineOf(const float* row) {
    std::vector<char> out(kSeriesLineRoom);
    return {out.data(), formatSeriesLine(out.data(), row)};
}

TEST(SeriesLines, HoldTheLinesOfTheSeriesFile) {
    TempDir dir;
    const std::size_t years = 40;
    const std::vector<float> rows = sampleRows(years, 3);
    std::vector<int> order(years);
    std::iota(order.begin(), order.end(), 0);
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "S_0_rain.txt", rows.data(), order, reason)) << reason;
    const std::string file = readFile(dir.path() / "S_0_rain.txt");

    MatrixWithRoom matrix(years * kSeriesLineRoom, rows);
    SeriesLines lines;
    ASSERT_TRUE(lines.reserve(matrix.room(), matrix.roomBytes(), matrix.rows(), years));
    for (std::size_t r = 0; r < years; ++r) ASSERT_TRUE(lines.append()) << "row " << r;
    EXPECT_EQ(lines.count(), years);
    std::string joined;
    for (std::size_t r = 0; r < years; ++r) joined += lines.line(r);
    EXPECT_TRUE(joined == file);
    // Every row is held: no more.
    EXPECT_FALSE(lines.append());
    EXPECT_EQ(lines.count(), years);
    // Cleared, they start again from row 0, filled anew: here with the values
    // of year 5.
    lines.clear();
    EXPECT_EQ(lines.count(), 0u);
    std::copy_n(rows.begin() + std::ptrdiff_t{5} * kDaysPerYear, kDaysPerYear, matrix.rows());
    ASSERT_TRUE(lines.append());
    EXPECT_EQ(lines.count(), 1u);
    std::size_t at = 0;
    for (int skip = 0; skip < 5; ++skip) at = file.find('\n', at) + 1;
    EXPECT_EQ(lines.line(0), file.substr(at, file.find('\n', at) + 1 - at));
}

// A line goes in the place of the rows formatted, its own included, or else
// in the room, but never reaches the next row: the rows past the lines held
// are untouched, so the writer can still format them.
TEST(SeriesLines, StopBeforeALineWouldReachTheNextRow) {
    const std::size_t years = 30;
    // Long lines (about twice their rows' bytes): the room runs out.
    const std::vector<float> rows = sampleRows(years, 5);
    std::vector<std::string> expected;
    for (std::size_t r = 0; r < years; ++r) expected.push_back(lineOf(rows.data() + r * kDaysPerYear));
    const auto fitting = [&expected](std::size_t room) { return linesThatFit(expected, room); };
    constexpr std::size_t kKiB2 = 2048, kKiB8 = 8192;
    const struct {
        const char* name;
        std::size_t room;
        std::size_t held;
    } cases[] = {
        {"no room", 0, fitting(0)},
        {"a room of 2 KiB", kKiB2, fitting(kKiB2)},
        {"a room of 8 KiB", kKiB8, fitting(kKiB8)},
        {"room for every line", years * kSeriesLineRoom, years},
    };
    ASSERT_LT(fitting(0), fitting(kKiB2));
    ASSERT_LT(fitting(kKiB2), fitting(kKiB8));
    ASSERT_LT(fitting(kKiB8), years);
    for (const auto& c : cases) {
        MatrixWithRoom matrix(c.room, rows);
        SeriesLines lines;
        ASSERT_TRUE(lines.reserve(matrix.room(), matrix.roomBytes(), matrix.rows(), years)) << c.name;
        while (lines.append()) {
        }
        EXPECT_FALSE(lines.append()) << c.name << ": once full, for good";
        ASSERT_EQ(lines.count(), c.held) << c.name;
        for (std::size_t r = 0; r < lines.count(); ++r)
            EXPECT_EQ(lines.line(r), expected[r]) << c.name << ", row " << r;
        EXPECT_TRUE(std::equal(rows.begin() + static_cast<std::ptrdiff_t>(c.held * kDaysPerYear),
                               rows.end(), matrix.row(c.held)))
            << c.name << ": the rows past the lines held changed";
    }
}

TEST(SeriesLines, FormatTheLineAsTheCLibraryDoes) {
    std::vector<float> row(kDaysPerYear, 0.0f);
    row[0] = 12.5f;
    row[1] = -0.0f;
    row[2] = 1e-5f;
    row[3] = 1234567.0f;
    row[364] = 0.1f;
    std::string expected;
    for (int k = 0; k < kDaysPerYear; ++k) {
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", static_cast<double>(row[static_cast<std::size_t>(k)]));
        expected += value;
        expected += k + 1 < kDaysPerYear ? '\t' : '\n';
    }
    std::vector<char> out(kSeriesLineRoom);
    char* end = formatSeriesLine(out.data(), row.data());
    EXPECT_EQ(std::string(out.data(), end), expected);
}

}  // namespace
