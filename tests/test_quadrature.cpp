// Adaptive Gauss-Kronrod quadrature against integrals known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "numerics/quadrature.h"

using namespace rainseries;

namespace {

struct ScalarCase {
    const char* name;
    std::function<double(double)> f;
    double a, b;
    double exact;  // the integral, written out to 16 digits
};

}  // namespace

TEST(Quadrature, ScalarIntegralsMatchTheirClosedForms) {
    const ScalarCase cases[] = {
        // 1 - e^-5.
        {"exp(-x) on [0, 5]", [](double x) { return std::exp(-x); }, 0.0, 5.0,
         0.9932620530009145},
        // 2/3; the derivative is infinite at 0, so the parts there are bisected deep.
        {"sqrt(x) on [0, 1]", [](double x) { return std::sqrt(x); }, 0.0, 1.0,
         0.6666666666666667},
        // 200 atan(100): a peak of height 10^4 and half-width 0.01 at 0.
        {"1 / (1e-4 + x^2) on [-1, 1]", [](double x) { return 1.0 / (1e-4 + x * x); }, -1.0, 1.0,
         312.1593320216463},
        // A polynomial of degree 8: exact already on the first panels. x^8 on
        // [-1, 2] = (2^9 + 1) / 9 = 57.
        {"x^8 on [-1, 2]", [](double x) { return std::pow(x, 8); }, -1.0, 2.0, 57.0},
        // sin on [0, pi] = 2.
        {"sin(x) on [0, pi]", [](double x) { return std::sin(x); }, 0.0, 3.141592653589793, 2.0},
    };
    for (const ScalarCase& c : cases) {
        const double got = integrateGaussKronrod(c.f, c.a, c.b);
        EXPECT_NEAR(got, c.exact, 1e-10 * std::fabs(c.exact)) << c.name;
    }
}

TEST(Quadrature, ComponentsAreIntegratedTogetherEachToItsOwnScale) {
    // x^k on [0, 2] = 2^(k+1) / (k+1); the components differ in size by 10^12.
    const VectorIntegrand f = [](double x, std::span<double> v) {
        v[0] = 1e-12 * x;
        v[1] = x * x;
        v[2] = 1e12 * std::exp(-x);
    };
    const QuadratureResult r = integrateGaussKronrod(f, 3, 0.0, 2.0);
    ASSERT_EQ(r.value.size(), 3u);
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(r.value[0], 2e-12, 1e-22);
    EXPECT_NEAR(r.value[1], 8.0 / 3.0, 1e-12);
    // 10^12 (1 - e^-2).
    EXPECT_NEAR(r.value[2], 864664716763.3873, 1e-1);
    EXPECT_LT(r.errorEstimate, 1.0);
}

TEST(Quadrature, DepthLimitIsReportedAndTheEstimateKept) {
    // sqrt near 0 needs many bisections for 1e-11; with none allowed the
    // first panels' estimates stand and the result says it did not converge.
    QuadratureOptions shallow;
    shallow.maxDepth = 0;
    const VectorIntegrand f = [](double x, std::span<double> v) { v[0] = std::sqrt(x); };
    const QuadratureResult r = integrateGaussKronrod(f, 1, 0.0, 1.0, shallow);
    EXPECT_FALSE(r.converged);
    EXPECT_NEAR(r.value[0], 2.0 / 3.0, 1e-4);
    EXPECT_GT(r.errorEstimate, 0.0);

    const QuadratureResult deep = integrateGaussKronrod(f, 1, 0.0, 1.0);
    EXPECT_TRUE(deep.converged);
}

TEST(Quadrature, EmptyIntervalsAndNotANumber) {
    const VectorIntegrand one = [](double, std::span<double> v) { v[0] = 1.0; };
    struct Case {
        const char* what;
        double a, b;
    };
    const Case empty[] = {{"a = b", 1.0, 1.0}, {"a > b", 2.0, 1.0},
                          {"a not a number", std::nan(""), 1.0}};
    for (const Case& c : empty) {
        const QuadratureResult r = integrateGaussKronrod(one, 1, c.a, c.b);
        ASSERT_EQ(r.value.size(), 1u) << c.what;
        EXPECT_EQ(r.value[0], 0.0) << c.what;
    }
    EXPECT_NEAR(integrateGaussKronrod(one, 1, 1.0, 4.0).value[0], 3.0, 1e-14);
    const double nan = integrateGaussKronrod(
        [](double x) { return x > 0.5 ? std::numeric_limits<double>::quiet_NaN() : x; }, 0.0, 1.0);
    EXPECT_TRUE(std::isnan(nan));
}
