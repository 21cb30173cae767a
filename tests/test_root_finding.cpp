/*
 * Checks a root finder that reports success and hands the root back through a reference, and a
 * bisection that narrows a bracket around the point where a yes-or-no condition flips. Both are
 * run on functions whose answers are known. The finder is also given brackets it must refuse, and
 * the bisection a step limit too small to converge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "numerics/root_finding.h"

using namespace rainseries;

namespace {

// Ends may come in either order, and a zero exactly at an end counts as a root although the sign
// does not change there.
TEST(RootFinding, FindsKnownRoots) {
    const struct {
        const char* name;
        std::function<double(double)> f;
        double a, b, root;
    } cases[] = {
        {"x^3 - 2", [](double x) { return x * x * x - 2.0; }, 0.0, 2.0, 1.2599210498948732},
        {"cos x - x", [](double x) { return std::cos(x) - x; }, 0.0, 1.0, 0.7390851332151607},
        {"cos x - x, ends swapped", [](double x) { return std::cos(x) - x; }, 1.0, 0.0,
         0.7390851332151607},
        {"1 - x^2 from 0.5 to 3", [](double x) { return 1.0 - x * x; }, 0.5, 3.0, 1.0},
        {"x, zero at an end", [](double x) { return x; }, 0.0, 5.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double root = -99.0;
        ASSERT_TRUE(findRoot(c.f, c.a, c.b, root));
        EXPECT_NEAR(root, c.root, 1e-10);
    }
}

// From 2 to 3, x^3 - 2 runs from 6 to 25 and never crosses zero; log(-1) is NaN, which has no
// usable sign.
TEST(RootFinding, FailsWithoutAChangeOfSign) {
    const struct {
        const char* name;
        std::function<double(double)> f;
        double a, b;
    } cases[] = {
        {"x^2 + 1", [](double x) { return x * x + 1.0; }, -1.0, 1.0},
        {"x^3 - 2 beyond the root", [](double x) { return x * x * x - 2.0; }, 2.0, 3.0},
        {"log x, not a number at an end", [](double x) { return std::log(x); }, -1.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double root = -99.0;
        EXPECT_FALSE(findRoot(c.f, c.a, c.b, root));
        EXPECT_EQ(root, -99.0);  // left as it was
    }
}

TEST(RootFinding, BisectionNarrowsToTheChangeOfSign) {
    // The condition holds at 0 and fails at 2. With three halvings, 1 holds, 1.5 fails and 1.25
    // holds, which leaves the bracket whose midpoint is 1.375, exact in binary.
    const double r = bisect([](double x) { return 2.0 - x * x > 0.0; }, 0.0, 2.0, 1e-13, 100);
    EXPECT_NEAR(r, std::sqrt(2.0), 1e-12);
    // Too few halvings: the midpoint of the bracket reached, [1.25, 1.5].
    EXPECT_EQ(bisect([](double x) { return 2.0 - x * x > 0.0; }, 0.0, 2.0, 1e-13, 3), 1.375);
}

}  // namespace
