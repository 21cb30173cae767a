#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "numerics/fft.h"

using namespace rainseries;

namespace {

// The transform by its definition, term by term.
std::vector<Complex> directDft(const std::vector<Complex>& x) {
    const std::size_t n = x.size();
    std::vector<Complex> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t j = 0; j < n; ++j) {
            const double angle =
                -2.0 * std::numbers::pi * static_cast<double>(j * k % n) / static_cast<double>(n);
            out[k] += x[j] * Complex(std::cos(angle), std::sin(angle));
        }
    }
    return out;
}

void expectNear(const std::vector<Complex>& got, const std::vector<Complex>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(got[k].real(), want[k].real(), tol);
        EXPECT_NEAR(got[k].imag(), want[k].imag(), tol);
    }
}

TEST(Fft, FourPointsByHand) {
    // 1 + 2 w^k + 3 w^2k + 4 w^3k with w = e^(-i pi / 2).
    std::vector<Complex> a = {1.0, 2.0, 3.0, 4.0};
    ASSERT_TRUE(FourierTransform(4).forward(a));
    expectNear(a, {{10, 0}, {-2, 2}, {-2, 0}, {-2, -2}}, 1e-12);
}

TEST(Fft, MatchesTheDirectTransformAndInvertsIt) {
    const std::vector<Complex> x = {{1.0, 0.0},  {2.0, -1.0}, {0.0, 3.0},  {-1.5, 0.0},
                                    {0.25, 0.5}, {4.0, 0.0},  {-2.0, 1.0}, {0.0, 0.0}};
    const FourierTransform plan(8);
    std::vector<Complex> a = x;
    ASSERT_TRUE(plan.forward(a));
    expectNear(a, directDft(x), 1e-12);
    ASSERT_TRUE(plan.inverse(a));
    expectNear(a, x, 1e-12);
}

TEST(Fft, ConvolutionOfTwoSequences) {
    // (1 + 2z + 3z^2)(1 + z) = 1 + 3z + 5z^2 + 3z^3.
    const FourierTransform plan(4);
    std::vector<Complex> a = {1.0, 2.0, 3.0, 0.0}, b = {1.0, 1.0, 0.0, 0.0};
    ASSERT_TRUE(plan.forward(a));
    ASSERT_TRUE(plan.forward(b));
    for (std::size_t k = 0; k < 4; ++k) a[k] *= b[k];
    ASSERT_TRUE(plan.inverse(a));
    expectNear(a, {1.0, 3.0, 5.0, 3.0}, 1e-12);
}

TEST(Fft, RefusesSizesItWasNotMadeFor) {
    const std::vector<Complex> x = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    std::vector<Complex> a = x;
    EXPECT_FALSE(FourierTransform(6).forward(a));  // not a power of two
    EXPECT_EQ(a, x);
    EXPECT_FALSE(FourierTransform(8).inverse(a));  // another size
    EXPECT_EQ(a, x);
    EXPECT_FALSE(FourierTransform(0).forward(a));
    EXPECT_EQ(a, x);
}

}  // namespace
