// Statistics of daily series: persistence, spells, spread and extremes, with
// missing days left out.
#include "fitting/daily_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rainseries {
namespace {

// Two years; year 0: wet days 10 (5 mm), 11 (10 mm) and 100 (1 mm); year 1:
// wet day 0 (20 mm) and 364 (2 mm).
std::vector<double> twoYears() {
    std::vector<double> v(std::size_t{2} * 365, 0.0);
    v[10] = 5.0;
    v[11] = 10.0;
    v[100] = 1.0;
    v[365] = 20.0;
    v[365 + 364] = 2.0;
    return v;
}

TEST(DailyStatistics, CountsPairsSpellsAndYears) {
    const DailyStatistics s = dailyStatistics(twoYears(), 2, 0.1);
    // Pairs: 729; after wet (5 days; the last has none after it): 4 pairs, one wet.
    EXPECT_DOUBLE_EQ(s.pWetWet, 1.0 / 4.0);
    // After dry: 725 pairs, 4 wet (days 10, 100, 365 after 364, 729).
    EXPECT_DOUBLE_EQ(s.pWetDry, 4.0 / 725.0);
    // Wet spells: {10, 11}, {100}, {365}, {729}: 5 days in 4 spells.
    EXPECT_DOUBLE_EQ(s.meanWetSpell, 5.0 / 4.0);
    // Dry spells: 0-9, 12-99, 101-364, 366-728: 725 days in 4.
    EXPECT_DOUBLE_EQ(s.meanDrySpell, 725.0 / 4.0);
    EXPECT_DOUBLE_EQ(s.longestDrySpell, (264.0 + 363.0) / 2.0);
    EXPECT_EQ(s.completeYears, 2);
    EXPECT_DOUBLE_EQ(s.wetDaysMean, 2.5);
    EXPECT_DOUBLE_EQ(s.wetDaysSd, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(s.totalMean, 19.0);
    EXPECT_DOUBLE_EQ(s.totalCv, std::sqrt(18.0) / 19.0);
    // Wet amounts 1 2 5 10 20: P95 at 3.8 of 4 -> 10 + 0.8 x 10 = 18.
    EXPECT_DOUBLE_EQ(s.wetP95, 18.0);
    EXPECT_DOUBLE_EQ(s.shareAboveP95, 20.0 / 38.0);
    // Gumbel by moments on maxima 10 and 20.
    const double beta = std::sqrt(50.0) * std::sqrt(6.0) / 3.14159265358979323846;
    const double mu = 15.0 - 0.5772156649015329 * beta;
    EXPECT_NEAR(s.returnLevel20, mu - beta * std::log(-std::log(0.95)), 1e-9);
}

TEST(DailyStatistics, MissingDaysAreLeftOut) {
    std::vector<double> v = twoYears();
    v[11] = std::nan("");  // year 0 is no longer complete; day 11's pairs go
    const DailyStatistics s = dailyStatistics(v, 2, 0.1);
    EXPECT_EQ(s.completeYears, 1);
    EXPECT_DOUBLE_EQ(s.totalMean, 22.0);
    EXPECT_DOUBLE_EQ(s.wetDaysSd, 0.0);
    // After wet: days 10 (next missing: no pair), 100, 365, 729 (no next): 2 pairs, 0 wet.
    EXPECT_DOUBLE_EQ(s.pWetWet, 0.0);
    // The spell {10} ends at the missing day.
    EXPECT_DOUBLE_EQ(s.meanWetSpell, 1.0);
    EXPECT_EQ(s.returnLevel20, 0.0);  // one year of maxima: no fit
}

}  // namespace
}  // namespace rainseries
