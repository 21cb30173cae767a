// The comparison of generated years with an observed record: blocks, masking,
// verdicts, and the false alarm rate when the record comes from the model.
#include "checking/observed_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "formats/parameter_file.h"
#include "core/random.h"
#include "generation/classic_model.h"

using namespace rainseries;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

DailyRecord recordOf(const std::vector<double>& values) {
    DailyRecord r;
    r.values = values;
    for (std::size_t y = 0; y < values.size() / 365; ++y)
        r.yearLabels.push_back(2000 + static_cast<int>(y));
    return r;
}

std::vector<float> generatedYears(MonthlyParams& params, long years, std::uint64_t seed) {
    RandomStream st;
    st.seed(seed);
    std::vector<float> v(static_cast<std::size_t>(years) * 365);
    for (long y = 0; y < years; ++y) generateYear(params, 1.0f, v.data() + y * 365, st);
    return v;
}

}  // namespace

TEST(ObservedComparison, VerdictFollowsTheSizeOfZ) {
    struct Case {
        double z;
        ObservedVerdict verdict;
    };
    const Case cases[] = {
        {0.0, ObservedVerdict::ok},    {-1.99, ObservedVerdict::ok},
        {2.0, ObservedVerdict::weak},  {-2.5, ObservedVerdict::weak},
        {3.0, ObservedVerdict::off},   {-std::numeric_limits<double>::infinity(), ObservedVerdict::off},
        {kNaN, ObservedVerdict::none},
    };
    for (const Case& c : cases) EXPECT_EQ(observedVerdict(c.z), c.verdict) << c.z;
}

// Blocks cut across the end of a series: wet spells do not run on from one
// series into the next. Every year begins and ends with five wet days, so
// within a series the spells across the end of a year last ten days; the
// series of 1, 2 and 1 years in blocks of 2 years end inside the first block
// and between the blocks.
TEST(ObservedComparison, NothingRunsAcrossTheEndOfASeries) {
    std::vector<float> generated(std::size_t{4} * 365, 0.0f);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t d = 0; d < 5; ++d) {
            generated[y * 365 + d] = 3.0f;
            generated[y * 365 + 360 + d] = 3.0f;
        }
    const std::vector<double> observed(generated.begin(), generated.begin() + std::ptrdiff_t{2} * 365);
    const std::size_t longest = obsSpell(1, 0, 3);  // wet spells, year: longest in record
    ObservedComparison one, three;
    std::string problem;
    ASSERT_TRUE(compareWithObserved(recordOf(observed), generated, 0.1, one, problem)) << problem;
    ASSERT_TRUE(compareWithObserved(recordOf(observed), generated, 0.1, three, problem, {1, 2, 1}))
        << problem;
    EXPECT_EQ(one.blocks, 2);
    EXPECT_EQ(one.rows[longest].mean, 10.0);    // both blocks hold two years of one series
    EXPECT_EQ(three.rows[longest].mean, 5.0);   // the first block's years are of two series,
    EXPECT_EQ(three.rows[longest].high, 5.0);   // the second's too
    EXPECT_EQ(three.rows[longest].observed, 10.0);
}

TEST(ObservedComparison, BlocksGetTheRecordsMissingDays) {
    // Record: two years of 1 mm every day except days 100-199 of the first, missing.
    std::vector<double> observed(std::size_t{2} * 365, 1.0);
    for (int d = 100; d < 200; ++d) observed[static_cast<std::size_t>(d)] = kNaN;
    // Generated: five years of 0 mm, but 50 mm on days 100-199 (hidden by the mask).
    std::vector<float> generated(std::size_t{5} * 365, 0.0f);
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t d = 100; d < 200; ++d) generated[y * 365 + d] = 50.0f;
    ObservedComparison c;
    std::string problem;
    ASSERT_TRUE(compareWithObserved(recordOf(observed), generated, 0.1, c, problem)) << problem;
    EXPECT_EQ(c.blocks, 2);
    EXPECT_EQ(c.unusedYears, 1);  // the last partial block is left out
    EXPECT_EQ(c.completeYears, 1);
    EXPECT_EQ(c.missingDays, 100);
    // May (days 120-150) is observed only in the second year: the blocks see 50 mm a day
    // there, none of the first year's hidden rain.
    EXPECT_DOUBLE_EQ(c.rows[kObsMonthTotal + 4].mean, 50.0 * 31.0);
    // Dry spells of a block: days 0-99 of the first year (100 days), 200-364 joined to
    // days 0-99 of the second (265), and its days 200-364 (165): none runs through the gap.
    EXPECT_DOUBLE_EQ(c.rows[obsSpell(0, 0, 3)].mean, 265.0);
    EXPECT_DOUBLE_EQ(c.rows[obsSpell(0, 0, 0)].mean, (100.0 + 265.0 + 165.0) / 3.0);
    EXPECT_DOUBLE_EQ(c.rows[obsSpell(0, 0, 3)].sd, 0.0);
    // Observed: never a dry day; every block: P(wet after wet) 0.99 with SD 0.
    EXPECT_EQ(c.rows[kObsWetAfterDry].verdict, ObservedVerdict::none);  // no dry day observed
    EXPECT_EQ(c.rows[kObsWetAfterWet].verdict, ObservedVerdict::off);
    EXPECT_TRUE(std::isinf(c.rows[kObsWetAfterWet].z));
}

TEST(ObservedComparison, ZIsTheDistanceInBlockSds) {
    // One-year record with 500 mm on 1 January; blocks with 100, 200 and 300 mm.
    std::vector<double> observed(365, 0.0);
    observed[0] = 500.0;
    std::vector<float> generated(std::size_t{3} * 365, 0.0f);
    for (std::size_t y = 0; y < 3; ++y) generated[y * 365] = 100.0f * static_cast<float>(y + 1);
    ObservedComparison c;
    std::string problem;
    ASSERT_TRUE(compareWithObserved(recordOf(observed), generated, 0.1, c, problem)) << problem;
    const ObservedRow& r = c.rows[kObsAnnualMean];
    EXPECT_DOUBLE_EQ(r.observed, 500.0);
    EXPECT_DOUBLE_EQ(r.mean, 200.0);
    EXPECT_DOUBLE_EQ(r.sd, 100.0);
    EXPECT_DOUBLE_EQ(r.low, 110.0);   // 5th percentile of 100, 200, 300
    EXPECT_DOUBLE_EQ(r.high, 290.0);
    EXPECT_DOUBLE_EQ(r.z, 3.0);
    EXPECT_EQ(r.verdict, ObservedVerdict::off);
    EXPECT_EQ(r.blocks, 3);
    EXPECT_NE(std::find(c.offList.begin(), c.offList.end(), "annual total: mean"), c.offList.end());
    // The SD of one year is undefined on both sides: no verdict.
    EXPECT_EQ(c.rows[kObsAnnualSd].verdict, ObservedVerdict::none);
}

TEST(ObservedComparison, RefusesTooFewBlocksOrNoData) {
    ObservedComparison c;
    std::string problem;
    EXPECT_FALSE(compareWithObserved(recordOf(std::vector<double>(std::size_t{2} * 365, 0.0)),
                                     std::vector<float>(std::size_t{3} * 365, 0.0f), 0.1, c, problem));
    EXPECT_EQ(problem, "3 generated years make 1 block(s) of the record's 2 years; at least 2 are needed");
    EXPECT_FALSE(compareWithObserved(recordOf(std::vector<double>(365, kNaN)),
                                     std::vector<float>(std::size_t{3} * 365, 0.0f), 0.1, c, problem));
    EXPECT_EQ(problem, "the record holds no observed day");
    EXPECT_FALSE(compareWithObserved(DailyRecord{}, std::vector<float>(365, 0.0f), 0.1, c, problem));
    EXPECT_EQ(problem, "the record holds no year");
}

// The record is itself made by the model (40 years, a three-year gap, every
// 23rd day of five years missing, the last year ending in September), the blocks are 2,000
// other years of it: every OFF or weak row is a false alarm. If every statistic
// were normal over blocks, |z| >= 3 would come with a chance of about 0.3% and
// |z| >= 2 of 5% (slightly more, the mean and SD being estimated from 50
// blocks). Longest spells and return levels are skewed, with heavier tails:
// the bounds allow three times the normal rates, 1% and 15% of the rows.
TEST(ObservedComparison, FalseAlarmsOnARecordOfTheModelItself) {
    MonthlyParams params{};
    std::string problem;
    ASSERT_EQ(readMonthParams(std::filesystem::path(RAINSERIES_SOURCE_DIR) / "samples" /
                                  "681100.txt",
                              params, problem),
              ParamStatus::ok)
        << problem;
    constexpr int kSeeds = 50;
    constexpr long kRecordYears = 40;
    long rows = 0, off = 0, weak = 0, reportsWithOff = 0;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const std::vector<float> made =
            generatedYears(params, kRecordYears, 1000 + static_cast<std::uint64_t>(seed));
        std::vector<double> values(made.begin(), made.end());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t year = i / 365;
            const std::size_t day = i % 365;
            if ((year >= 10 && year < 13) || (year >= 20 && year < 25 && i % 23 == 0) ||
                (year == kRecordYears - 1 && day > 250))
                values[i] = kNaN;
        }
        const std::vector<float> generated =
            generatedYears(params, 50 * kRecordYears, 5000 + static_cast<std::uint64_t>(seed));
        ObservedComparison c;
        ASSERT_TRUE(compareWithObserved(recordOf(values), generated, 0.1, c, problem)) << problem;
        ASSERT_EQ(c.blocks, 50);
        for (const ObservedRow& r : c.rows) {
            if (r.verdict == ObservedVerdict::none) continue;
            ++rows;
            off += r.verdict == ObservedVerdict::off ? 1 : 0;
            weak += r.verdict == ObservedVerdict::weak ? 1 : 0;
        }
        reportsWithOff += c.offList.empty() ? 0 : 1;
    }
    const double offRate = static_cast<double>(off) / static_cast<double>(rows);
    const double weakRate = static_cast<double>(weak + off) / static_cast<double>(rows);
    std::cout << "observed self-test over " << kSeeds << " seeds: " << rows << " rows, " << off
              << " OFF (" << offRate * 100.0 << "%), " << weak << " weak; OFF or weak "
              << weakRate * 100.0 << "%; reports with an OFF row: " << reportsWithOff << "\n";
    EXPECT_GT(rows, kSeeds * 60);  // nearly every statistic has a verdict
    EXPECT_LT(offRate, 0.01);
    EXPECT_LT(weakRate, 0.15);
}

TEST(ObservedComparison, YearRelatingRowsStopAtTheStartOfASeries) {
    // Blocks of 20 years, each years 5-14 of 100 mm and the rest of 300 mm:
    // 10 years in a row below the median within one series, 5 when a series
    // starts with year 10 of each block.
    std::vector<double> observed(std::size_t{20} * 365, 0.0);
    std::vector<float> generated(std::size_t{40} * 365, 0.0f);
    for (std::size_t y = 0; y < 40; ++y) {
        const std::size_t inBlock = y % 20;
        generated[y * 365] = inBlock >= 5 && inBlock < 15 ? 100.0f : 300.0f;
        if (y < 20) observed[y * 365] = static_cast<double>(generated[y * 365]);
    }
    ObservedComparison c;
    std::string problem;
    ASSERT_TRUE(compareWithObserved(recordOf(observed), generated, 0.1, c, problem)) << problem;
    EXPECT_EQ(c.rows[kObsBelowMedianRun].mean, 10.0);
    ASSERT_TRUE(compareWithObserved(recordOf(observed), generated, 0.1, c, problem, {10, 20, 10}))
        << problem;
    EXPECT_EQ(c.rows[kObsBelowMedianRun].mean, 5.0);
    EXPECT_EQ(c.rows[kObsBelowMedianRun].observed, 10.0);  // the record is one series
}
