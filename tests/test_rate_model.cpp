#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/random.h"
#include "generation/rate_model.h"

using namespace rainseries;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Integral over lambda > 0 of w(lambda) times the normal density, by the
// composite Simpson rule over mean +- 12 sd (clipped at 0).
template <class W>
double overRates(double mean, double sd, W w) {
    const double lo = std::max(0.0, mean - 12.0 * sd), hi = mean + 12.0 * sd;
    const int n = 200000;
    const double h = (hi - lo) / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double l = lo + i * h;
        const double z = (l - mean) / sd;
        const double v = w(l) * std::exp(-0.5 * z * z) / (sd * std::sqrt(2.0 * kPi));
        sum += v * (i == 0 || i == n ? 1.0 : (i % 2 ? 4.0 : 2.0));
    }
    return sum * h / 3.0;
}

TEST(RateModel, ExceedanceAndDensityMatchTheIntegralOverRates) {
    const struct {
        double mean, sd, a;
    } cases[] = {
        {0.3, 0.1, 0.5}, {0.3, 0.1, 20.0}, {0.2, 0.15, 60.0},
        {0.5, 0.4, 3.0}, {1.0, 0.05, 2.0}, {0.1, 0.2, 150.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mean " << c.mean << " sd " << c.sd << " a " << c.a);
        const double s = overRates(c.mean, c.sd, [&](double l) { return std::exp(-l * c.a); });
        const double f = overRates(c.mean, c.sd, [&](double l) { return l * std::exp(-l * c.a); });
        EXPECT_NEAR(exceedance(c.a, c.mean, c.sd) / s, 1.0, 1e-7);
        EXPECT_NEAR(std::exp(logAmountDensity(c.a, c.mean, c.sd)) / f, 1.0, 1e-7);
    }
}

TEST(RateModel, ZeroSpreadIsTheExponential) {
    EXPECT_DOUBLE_EQ(exceedance(2.0, 0.5, 0.0), std::exp(-1.0));
    EXPECT_DOUBLE_EQ(logAmountDensity(2.0, 0.5, 0.0), std::log(0.5) - 1.0);
    // At a tiny spread the general formula agrees with the exponential.
    EXPECT_NEAR(exceedance(2.0, 0.5, 1e-7), std::exp(-1.0), 1e-9);
    EXPECT_NEAR(logAmountDensity(2.0, 0.5, 1e-7), std::log(0.5) - 1.0, 1e-9);
}

TEST(RateModel, FarTailsStayFiniteAndContinuous) {
    // Across the switch between erfc and the continued fraction (z = -30) and
    // deep below it, where the factors of the plain formula overflow.
    for (const double z : {-29.999999, -30.0, -30.000001}) {
        const double x = -z;
        // Asymptotic expansions: log Phi ~ -x^2/2 - log(x sqrt(2 pi)) + log(1 - 1/x^2 + 3/x^4),
        // g ~ phi(x) / x^2 (1 - 3/x^2 + 15/x^4).
        const double logPhi = -0.5 * x * x - std::log(x * std::sqrt(2.0 * kPi)) +
                              std::log(1.0 - 1.0 / (x * x) + 3.0 / std::pow(x, 4));
        const double logG = -0.5 * x * x - std::log(std::sqrt(2.0 * kPi)) - 2.0 * std::log(x) +
                            std::log(1.0 - 3.0 / (x * x) + 15.0 / std::pow(x, 4));
        EXPECT_NEAR(logNormalCdf(z), logPhi, 1e-6);
        EXPECT_NEAR(logNormalPartialMean(z), logG, 1e-6);
    }
    // A rate distribution far from 0 and an amount where sd a is huge: the
    // plain formula would subtract two numbers of about 1e17.
    const double big = logExceedance(1.0, 1e9, 5e8);
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(big, -2.0 - 0.5 * std::log(2.0 * kPi) - std::log(5e8 - 2.0), 1e-6);
    EXPECT_TRUE(std::isfinite(logAmountDensity(1.0, 1e9, 5e8)));
    EXPECT_NEAR(logNormalCdf(0.0), std::log(0.5), 1e-15);
    EXPECT_NEAR(logNormalCdf(8.0), std::log1p(-6.22096057427178e-16), 1e-20);
}

TEST(RateModel, BoundedMeanMatchesTheGenerator) {
    // The mean of the bounded amount (rate draws not above 0 giving 0) from the
    // program's own variates, against the quadrature.
    const struct {
        double mean, sd, rainMax;
    } cases[] = {{0.2, 0.1, 80.0}, {0.3, 0.3, 120.0}, {0.5, 0.0, 10.0}, {0.1, 0.2, 40.0}};
    const float* table = expTable();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mean " << c.mean << " sd " << c.sd);
        RandomStream st;
        st.seed(11);
        const int n = 400000;
        double sum = 0.0, sumSq = 0.0;
        for (int i = 0; i < n; ++i) {
            const float e = expDraw(st, table);
            const float rate = polarNormal(st, c.mean, c.sd);
            const float amount = e / rate;
            const float bounded =
                static_cast<float>(c.rainMax) > amount ? amount : static_cast<float>(c.rainMax);
            const double v = bounded > 0.0f ? bounded : 0.0;
            sum += v;
            sumSq += v * v;
        }
        const double mc = sum / n;
        const double se = std::sqrt((sumSq / n - mc * mc) / n);
        EXPECT_NEAR(boundedMeanAmount(c.mean, c.sd, c.rainMax), mc, 4.0 * se);
    }
    EXPECT_EQ(boundedMeanAmount(0.3, 0.1, 0.0), 0.0);
    // With the exponential the integral is known: (1 - e^(-mean M)) / mean.
    EXPECT_NEAR(boundedMeanAmount(0.25, 0.0, 8.0), (1.0 - std::exp(-2.0)) / 0.25, 1e-10);
}

}  // namespace
