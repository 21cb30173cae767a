// Two-sided p-values of the normal and the binomial distribution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "rainseries/numerics/p_values.h"

using namespace rainseries;

TEST(BinomialTwoSidedP, MatchesTheSumOfThePmf) {
    const long n = 40;
    const double p = 0.3;
    std::vector<double> pmf(n + 1);
    for (int j = 0; j <= n; ++j)
        pmf[static_cast<std::size_t>(j)] =
            std::exp(std::lgamma(41.0) - std::lgamma(j + 1.0) - std::lgamma(41.0 - j) +
                     j * std::log(p) + (40 - j) * std::log(1 - p));
    for (long k = 0; k <= n; ++k) {
        double low = 0, high = 0;
        for (long j = 0; j <= k; ++j) low += pmf[static_cast<std::size_t>(j)];
        for (long j = k; j <= n; ++j) high += pmf[static_cast<std::size_t>(j)];
        const double want = std::min(1.0, 2 * std::min(low, high));
        EXPECT_NEAR(binomialTwoSidedP(k, n, p), want, 1e-12 + 1e-9 * want) << "k = " << k;
    }
    EXPECT_EQ(binomialTwoSidedP(0, 100, 0.0), 1.0);
    EXPECT_EQ(binomialTwoSidedP(1, 100, 0.0), 0.0);
    EXPECT_EQ(binomialTwoSidedP(100, 100, 1.0), 1.0);
    EXPECT_EQ(binomialTwoSidedP(99, 100, 1.0), 0.0);
    // Far in a tail of a large sample.
    EXPECT_LT(binomialTwoSidedP(26000, 100000, 0.25), 1e-10);
}
