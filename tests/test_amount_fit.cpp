// The amounts' distributions: the generalized Pareto fit, the body's tail,
// quantile and partial moments, and the choice of family and tail.
#include "fitting/amount_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fitting/markov_amounts.h"
#include "generation/markov_model.h"
#include "core/random.h"

namespace rainseries {
namespace {

TEST(AmountFit, ParetoFitFindsScaleAndShapeAndTheirErrors) {
    RandomStream st(31);
    for (const double shape : {-0.2, 0.0, 0.25}) {
        SCOPED_TRACE(shape);
        std::vector<double> y(5000);
        for (double& v : y) v = paretoExcess(2.0, shape, uniform30(st));
        const ParetoFit f = fitPareto(y, -0.5, 0.45);
        EXPECT_NEAR(f.shape, shape, 3.0 * f.shapeSe);
        EXPECT_NEAR(f.scale, 2.0, 3.0 * f.scaleSe);
        // The errors are those of 5,000 values: about (1 + shape) / sqrt(n) for the shape.
        EXPECT_NEAR(f.shapeSe, (1.0 + shape) / std::sqrt(5000.0), 0.005);
        EXPECT_FALSE(f.shapeAtBound);
    }
    // A shape beyond the range ends on its bound, and says so.
    std::vector<double> heavy(3000);
    for (double& v : heavy) v = paretoExcess(1.0, 0.8, uniform30(st));
    const ParetoFit f = fitPareto(heavy, -0.5, 0.45);
    EXPECT_TRUE(f.shapeAtBound);
    EXPECT_NEAR(f.shape, 0.45, 1e-3);
}

TEST(AmountFit, BodyTailQuantileAndPartialMomentsAgree) {
    MarkovMonth gamma;
    gamma.shape = 0.7;
    gamma.scale = 4.0;
    MarkovMonth mixture;
    mixture.weight = 0.35;
    mixture.mean1 = 0.8;
    mixture.mean2 = 6.0;
    for (const auto& [month, family] : {std::pair{gamma, AmountFamily::gamma},
                                         std::pair{mixture, AmountFamily::mixture}}) {
        const AmountBody body(month, family);
        SCOPED_TRACE(family == AmountFamily::gamma ? "gamma" : "mixture");
        const double u = body.upperQuantile(0.05);
        EXPECT_NEAR(body.upperTail(u), 0.05, 1e-10);
        // Partial moments and the mean excess by the midpoint rule on the density.
        double m1 = 0.0, m2 = 0.0, above = 0.0, excess = 0.0;
        const double h = 1e-3;
        for (int i = 0; i < 200000; ++i) {
            const double x = (i + 0.5) * h;
            const double d = std::exp(body.logDensity(x)) * h;
            if (x <= u) {
                m1 += x * d;
                m2 += x * x * d;
            } else {
                above += d;
                excess += (x - u) * d;
            }
        }
        EXPECT_NEAR(body.partialMoment(1, u), m1, 2e-3 * m1);
        EXPECT_NEAR(body.partialMoment(2, u), m2, 2e-3 * m2);
        EXPECT_NEAR(above, 0.05, 1e-3);
        EXPECT_NEAR(body.meanExcess(u), excess / above, 2e-3 * body.meanExcess(u));
    }
}

TEST(AmountFit, TheCriterionTakesATailWhereTheDataHaveOne) {
    // Gamma amounts, and the same with their top 5% replaced by a heavy
    // generalized Pareto tail (shape 0.3).
    RandomStream st(17);
    MarkovModel light;
    light.family = AmountFamily::gamma;
    MarkovModel heavy = light;
    heavy.tail = AmountTail::generalizedPareto;
    heavy.tailShape = 0.3;
    std::array<std::vector<double>, 12> plain, tailed;
    for (std::size_t m = 0; m < 12; ++m) {
        MarkovMonth month;
        month.shape = 0.75;
        month.scale = 3.0 + 0.2 * static_cast<double>(m);
        month.tailFrom = AmountBody(month, AmountFamily::gamma).upperQuantile(kTailShare);
        month.tailScale = 1.5 * month.scale;
        for (int i = 0; i < 300; ++i) {
            plain[m].push_back(markovVariate(month, light, st));
            tailed[m].push_back(markovVariate(month, heavy, st));
        }
    }
    const MarkovAmountFit a = fitMarkovAmounts(plain, 20);
    EXPECT_EQ(a.best().tail, AmountTail::none);
    const MarkovAmountFit b = fitMarkovAmounts(tailed, 20);
    EXPECT_EQ(b.best().tail, AmountTail::generalizedPareto);
    EXPECT_NEAR(b.best().tailShape, 0.3, 2.5 * b.best().tailShapeSe);
    for (const MarkovAmountFit* f : {&a, &b})
        for (const AmountCandidate& c : f->candidates) EXPECT_GE(c.aic, f->best().aic);
}

}  // namespace
}  // namespace rainseries
