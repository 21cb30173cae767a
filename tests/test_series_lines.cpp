#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "rainseries/generation/series_file.h"
#include "rainseries/generation/series_lines.h"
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

TEST(SeriesLines, HoldTheLinesOfTheSeriesFile) {
    TempDir dir;
    const std::size_t years = 40;
    const std::vector<float> rows = sampleRows(years, 3);
    std::vector<int> order(years);
    std::iota(order.begin(), order.end(), 0);
    std::string reason;
    ASSERT_TRUE(writeSeriesFile(dir.path() / "S_0_rain.txt", rows.data(), order, reason)) << reason;
    const std::string file = readFile(dir.path() / "S_0_rain.txt");

    SeriesLines lines;
    ASSERT_TRUE(lines.reserve(years, std::size_t{1} << 20));
    for (std::size_t r = 0; r < years; ++r) ASSERT_TRUE(lines.append(rows.data() + r * kDaysPerYear));
    EXPECT_EQ(lines.count(), years);
    std::string joined;
    for (std::size_t r = 0; r < years; ++r) joined += lines.line(r);
    EXPECT_TRUE(joined == file);
    // Every reserved row is held: no more.
    EXPECT_FALSE(lines.append(rows.data()));
    EXPECT_EQ(lines.count(), years);
    // Cleared, they start again from row 0: here from the values of year 5.
    lines.clear();
    EXPECT_EQ(lines.count(), 0u);
    ASSERT_TRUE(lines.append(rows.data() + std::size_t{5} * kDaysPerYear));
    EXPECT_EQ(lines.count(), 1u);
    std::size_t at = 0;
    for (int skip = 0; skip < 5; ++skip) at = file.find('\n', at) + 1;
    EXPECT_EQ(lines.line(0), file.substr(at, file.find('\n', at) + 1 - at));
}

TEST(SeriesLines, StopAtTheirBudget) {
    const std::vector<float> rows = sampleRows(10, 5);
    const std::size_t index = 11 * sizeof(std::size_t);  // 10 rows: 11 line ends
    struct Case {
        const char* name;
        std::size_t budget;
        bool reserved;
        std::size_t held;  // lines appended before the budget stops them
    };
    const Case cases[] = {
        {"not even the index", index - 1, false, 0},
        {"the index but not a line's room", index + kSeriesLineRoom - 1, false, 0},
        {"one line's room", index + kSeriesLineRoom, true, 1},
        {"room for every line", index + 10 * kSeriesLineRoom, true, 10},
    };
    for (const Case& c : cases) {
        SeriesLines lines;
        EXPECT_EQ(lines.reserve(10, c.budget), c.reserved) << c.name;
        std::size_t held = 0;
        for (std::size_t r = 0; r < 10; ++r)
            if (lines.append(rows.data() + r * kDaysPerYear)) ++held;
        EXPECT_EQ(held, c.held) << c.name;
        EXPECT_EQ(lines.count(), c.held) << c.name;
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
