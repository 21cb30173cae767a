// Two-sided p-values of the normal and the binomial distribution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numerics/p_values.h"

using namespace rainseries;

// Checks every k from 0 to 40 against twice the smaller tail, capped at 1, with both tails
// counting k itself.
TEST(BinomialTwoSidedP, MatchesTheSumOfThePmf) {
    const long n = 40;
    const double p = 0.3;
    std::vector<double> pmf(n + 1);
    // Works in logarithms: lgamma(j + 1) is ln j!, so the large factorials cancel before exp is
    // taken. The literals 41 and 40 stand for n + 1 and n and must change along with n.
    for (int j = 0; j <= n; ++j)
        pmf[static_cast<std::size_t>(j)] =
            std::exp(std::lgamma(41.0) - std::lgamma(j + 1.0) - std::lgamma(41.0 - j) +
                     j * std::log(p) + (40 - j) * std::log(1 - p));
    for (long k = 0; k <= n; ++k) {
        // Both tails include pmf[k], so together they exceed 1, and twice the smaller can pass 1
        // near the middle; hence the cap below.
        double low = 0, high = 0;
        for (long j = 0; j <= k; ++j) low += pmf[static_cast<std::size_t>(j)];
        for (long j = k; j <= n; ++j) high += pmf[static_cast<std::size_t>(j)];
        const double want = std::min(1.0, 2 * std::min(low, high));
        // The absolute part of the tolerance dominates once want is below 1e-3, the relative part
        // above it.
        EXPECT_NEAR(binomialTwoSidedP(k, n, p), want, 1e-12 + 1e-9 * want) << "k = " << k;
    }
    // With p = 0 or 1 all the mass lies on one count. There both tails are 1 and the doubled value
    // is capped at 1; one count away a tail is empty, giving exactly 0. The sum above cannot serve
    // here, since it would take log(0).
    EXPECT_EQ(binomialTwoSidedP(0, 100, 0.0), 1.0);
    EXPECT_EQ(binomialTwoSidedP(1, 100, 0.0), 0.0);
    EXPECT_EQ(binomialTwoSidedP(100, 100, 1.0), 1.0);
    EXPECT_EQ(binomialTwoSidedP(99, 100, 1.0), 0.0);
    // Far in a tail of a large sample.
    EXPECT_LT(binomialTwoSidedP(26000, 100000, 0.25), 1e-10);
}

TEST(TwoSidedNormalP, KnownQuantiles) {
    struct Case {
        double z;
        double p;  // 2 (1 - Phi(|z|))
    };
    const Case cases[] = {
        {0.0, 1.0},
        {1.0, 0.31731050786291415},
        {-1.0, 0.31731050786291415},
        {1.959963984540054, 0.05},
        {-1.959963984540054, 0.05},
        {2.5758293035489004, 0.01},
        {3.2905267314918945, 0.001},
        {std::numeric_limits<double>::infinity(), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(twoSidedNormalP(c.z), c.p, 1e-14 + 1e-12 * c.p) << "z = " << c.z;
    // Tested apart from the table because NaN compares unequal to everything, so EXPECT_NEAR could
    // not pass.
    EXPECT_TRUE(std::isnan(twoSidedNormalP(std::nan(""))));
}

TEST(NormalP, StandardisesByTheVarianceAndNeedsExactMatchWithoutOne) {
    struct Case {
        const char* what;
        double observed, expected, variance;
        double p;
    };
    // The third number is a variance, not a deviation: 4 gives a deviation of 2, so 2 * 1.96 above
    // the mean is z = 1.96. Without a positive variance the result is 1 or 0; 0.5 in 1e9 is 5e-10
    // relative and still counts as equal.
    const Case cases[] = {
        {"z = 1.96 with variance 4", 10 + 2 * 1.959963984540054, 10, 4, 0.05},
        {"z = -1 with variance 0.25", 4.5, 5, 0.25, 0.31731050786291415},
        {"equal, no variance", 3, 3, 0, 1},
        {"within 1e-9 relative, no variance", 1e9 + 0.5, 1e9, 0, 1},
        {"apart, no variance", 3, 3.1, 0, 0},
        {"apart, negative variance", 3, 3.1, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(normalP(c.observed, c.expected, c.variance), c.p, 1e-12) << c.what;
}

TEST(BinomialTwoSidedP, SmallSamplesByHand) {
    struct Case {
        long k, n;
        double p;
        double want;  // twice the smaller tail, from the pmf written out
    };
    // For n = 4, k = 1 the tails are 5/16 and 15/16, so the result is 10/16. For n = 3, k = 2 the
    // upper tail is 10/64, doubled to 20/64.
    const Case cases[] = {
        // n = 4, p = 1/2: pmf 1, 4, 6, 4, 1 sixteenths.
        {0, 4, 0.5, 2.0 / 16},
        {1, 4, 0.5, 10.0 / 16},
        {2, 4, 0.5, 1.0},  // 2 * 11/16, capped
        {3, 4, 0.5, 10.0 / 16},
        {4, 4, 0.5, 2.0 / 16},
        // n = 3, p = 1/4: pmf 27, 27, 9, 1 sixty-fourths.
        {0, 3, 0.25, 54.0 / 64},
        {2, 3, 0.25, 20.0 / 64},
        {3, 3, 0.25, 2.0 / 64},
        // n = 5, p = 0.1, k = 3: P(X >= 3) = 10 * 0.001 * 0.81 + 5 * 0.0001 * 0.9 + 0.00001.
        {3, 5, 0.1, 2 * 0.00856},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(binomialTwoSidedP(c.k, c.n, c.p), c.want, 1e-14)
            << "k = " << c.k << ", n = " << c.n << ", p = " << c.p;
}
