// The weather's standard normals: their distribution, the independence of the
// two values of one stream output, and their reproducibility.
#include "weather/standard_normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace {

// Where the base layer's tail starts.
constexpr double kTailStart = 3.6541528853610088;

double normalCdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

TEST(StandardNormals, FollowTheNormalDistributionInEveryLayerAndTheTail) {
    constexpr std::size_t kDraws = 4'000'000;
    rainseries::StandardNormals normals(20261218);
    std::vector<double> z(kDraws);
    normals.fill(z.data(), z.size());

    // 400 bins of equal probability: a layer or wedge drawn wrongly moves
    // some of them far beyond the chi-square's spread (399 +- 28).
    constexpr int kBins = 400;
    std::vector<double> count(kBins, 0.0);
    double sum = 0.0, squares = 0.0, fourth = 0.0, lagged = 0.0;
    long tail = 0, far = 0;
    double excess = 0.0;  // beyond the tail's start
    for (std::size_t i = 0; i < kDraws; ++i) {
        const double x = z[i];
        const auto bin = static_cast<int>(normalCdf(x) * kBins);
        count[static_cast<std::size_t>(bin < kBins ? bin : kBins - 1)] += 1.0;
        sum += x;
        squares += x * x;
        fourth += x * x * x * x;
        if (i > 0) lagged += x * z[i - 1];
        if (std::fabs(x) > kTailStart) {
            ++tail;
            excess += std::fabs(x) - kTailStart;
        }
        if (std::fabs(x) > 4.5) ++far;
    }
    const double n = static_cast<double>(kDraws);
    const double expected = n / kBins;
    double chiSquare = 0.0;
    for (const double c : count) chiSquare += (c - expected) * (c - expected) / expected;
    EXPECT_LT(chiSquare, 399.0 + 5.0 * 28.2);
    EXPECT_NEAR(sum / n, 0.0, 5.0 / std::sqrt(n));
    EXPECT_NEAR(squares / n, 1.0, 5.0 * std::sqrt(2.0 / n));
    EXPECT_NEAR(fourth / n, 3.0, 5.0 * std::sqrt(96.0 / n));
    // Successive values, also the two of one 64-bit output, are independent.
    EXPECT_NEAR(lagged / n, 0.0, 5.0 / std::sqrt(n));
    // The tail beyond the base layer, drawn by its own method, and further out.
    const double pTail = 2.0 * normalCdf(-kTailStart);
    EXPECT_NEAR(static_cast<double>(tail), n * pTail, 5.0 * std::sqrt(n * pTail));
    // The tail's mean excess, phi(r) / (1 - Phi(r)) - r, with its spread
    // (about 0.25) over the values drawn.
    const double tailMean = std::exp(-0.5 * kTailStart * kTailStart) /
                                std::sqrt(2.0 * std::numbers::pi) / normalCdf(-kTailStart) -
                            kTailStart;
    EXPECT_NEAR(excess / static_cast<double>(tail), tailMean,
                5.0 * 0.26 / std::sqrt(static_cast<double>(tail)));
    const double pFar = 2.0 * normalCdf(-4.5);
    EXPECT_NEAR(static_cast<double>(far), n * pFar, 5.0 * std::sqrt(n * pFar) + 1.0);
}

TEST(StandardNormals, TheSameSeedGivesTheSameValuesInBlocksOrOneByOne) {
    rainseries::StandardNormals blocks(7), single(7), other(8);
    std::vector<double> a(1095 + 90);
    blocks.fill(a.data(), 90);  // an even and an odd block, as the generator asks
    blocks.fill(a.data() + 90, 1095);
    std::size_t differ = 0;
    for (const double x : a) {
        EXPECT_EQ(single.next(), x);
        if (other.next() != x) ++differ;
    }
    EXPECT_EQ(differ, a.size());
}

}  // namespace
