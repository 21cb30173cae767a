/*
 * Runs the simplex minimizer on functions whose minima are known by hand, then on one with a
 * forbidden half-line, and last with a budget too small to converge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numerics/nelder_mead.h"

using namespace rainseries;

namespace {

double rosenbrock(const std::vector<double>& x) {
    // Both squares vanish together only at (1, 1). At the start (-1.2, 1) a is 2.2 and b is -0.44,
    // so the value is 4.84 + 19.36 = 24.2.
    const double a = 1.0 - x[0], b = x[1] - x[0] * x[0];
    return a * a + 100.0 * b * b;
}

TEST(NelderMead, FindsTheMinimaOfKnownFunctions) {
    const auto quadratic = [](const std::vector<double>& x) {
        return (x[0] - 3.0) * (x[0] - 3.0) + 2.0 * (x[1] + 1.0) * (x[1] + 1.0) + 5.0;
    };
    const struct {
        const char* name;
        std::function<double(const std::vector<double>&)> f;
        std::vector<double> start, minimum;
        double value;
    } cases[] = {
        {"Rosenbrock", rosenbrock, {-1.2, 1.0}, {1.0, 1.0}, 0.0},
        {"quadratic", quadratic, {0.0, 0.0}, {3.0, -1.0}, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimplexResult r = minimizeSimplex(c.f, c.start, {0.5, 0.5}, 1e-12, 4000);
        ASSERT_EQ(r.x.size(), 2u);
        EXPECT_NEAR(r.x[0], c.minimum[0], 1e-4);
        EXPECT_NEAR(r.x[1], c.minimum[1], 1e-4);
        EXPECT_NEAR(r.value, c.value, 1e-8);
        EXPECT_GT(r.evaluations, 0);
    }
}

TEST(NelderMead, RejectedPointsKeepTheSearchInsideAndRunsRepeatExactly) {
    // The unconstrained minimum x = -1 is rejected: the best point allowed is 0.
    const auto f = [](const std::vector<double>& x) {
        // Infinity compares greater than any finite value, so a forbidden point ranks behind every
        // allowed one.
        return x[0] < 0.0 ? std::numeric_limits<double>::infinity() : (x[0] + 1.0) * (x[0] + 1.0);
    };
    const SimplexResult r = minimizeSimplex(f, {2.0}, {0.5}, 1e-12, 4000);
    EXPECT_GE(r.x[0], 0.0);
    EXPECT_NEAR(r.x[0], 0.0, 1e-6);
    // The slope at 0 is 2, so an error of 1e-6 in x moves the value by about 2e-6, within this
    // tolerance.
    EXPECT_NEAR(r.value, 1.0, 1e-5);
    // Too few evaluations: stops early, far from the minimum.
    const SimplexResult early = minimizeSimplex(rosenbrock, {-1.2, 1.0}, {0.5, 0.5}, 1e-12, 10);
    EXPECT_GT(early.value, 1e-3);
    const SimplexResult again = minimizeSimplex(rosenbrock, {-1.2, 1.0}, {0.5, 0.5}, 1e-12, 10);
    // Exact equality, since equal inputs must give the same steps.
    EXPECT_EQ(again.x, early.x);
    EXPECT_EQ(again.value, early.value);
}

}  // namespace
