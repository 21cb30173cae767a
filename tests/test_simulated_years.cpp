/*
 * Runs simulateYears on parameters alike in all twelve months and checks the summary it returns:
 * its figures against each other, its repeatability for a seed, and the case without rain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "fitting/simulated_years.h"

using namespace rainseries;

namespace {

TEST(SimulatedYears, SummariesAgreeWithEachOtherAndRepeatForASeed) {
    MonthlyParams p{};
    for (auto& m : p) m = {0.3f, 0.1f, 0.05f, 60.0f};
    const SimulatedYears a = simulateYears(p, 1.0f, 2000, 11);
    ASSERT_EQ(a.shares.size(), 11u);
    EXPECT_NEAR(std::accumulate(a.shares.begin(), a.shares.end(), 0.0), 1.0, 1e-12);
    // The tolerance scales with the mean because the rounding error of adding twelve monthly means
    // grows with their size.
    EXPECT_NEAR(std::accumulate(a.monthlyMean, a.monthlyMean + 12, 0.0), a.mean, 1e-9 * a.mean);
    EXPECT_GT(a.mean, 0.0);
    EXPECT_GT(a.cv, 0.0);
    // January has 31 days, about 30 % of them wet.
    EXPECT_NEAR(a.monthlyWet[0] / 31.0, 0.3, 0.03);
    // Compared exactly, not within a tolerance: the same seed must give the same draws, whatever
    // ran before.
    const SimulatedYears again = simulateYears(p, 1.0f, 2000, 11);
    EXPECT_EQ(again.shares, a.shares);
    EXPECT_EQ(again.mean, a.mean);
    const SimulatedYears other = simulateYears(p, 1.0f, 2000, 12);
    EXPECT_NE(other.mean, a.mean);
}

TEST(SimulatedYears, DryParametersGiveDryYears) {
    MonthlyParams p{};
    for (auto& m : p) m = {0.0f, 1.0f, 0.0f, 0.0f};
    const SimulatedYears s = simulateYears(p, 1.0f, 100, 1);
    EXPECT_EQ(s.shares[0], 1.0);
    EXPECT_EQ(s.mean, 0.0);
    // Dividing zero by the mean of 0 would give NaN, which compares unequal to everything, so this
    // pins the result for rainless years to 0.
    EXPECT_EQ(s.cv, 0.0);
    for (int m = 0; m < 12; ++m) EXPECT_EQ(s.monthlyWet[m], 0.0) << m;
}

}  // namespace
