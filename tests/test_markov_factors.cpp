// The factors' fit: its conditional moments against long simulations, and
// what it finds in records made with known factors.
#include "fitting/markov_factors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fitting/markov_fit.h"

namespace rainseries {
namespace {

// A model of every kind at once: second order, a tail, correlated years.
MarkovModel everyKind() {
    MarkovModel p;
    p.family = AmountFamily::mixture;
    p.tail = AmountTail::generalizedPareto;
    p.tailShape = 0.15;
    p.order = 2;
    p.yearCv = 0.2;
    p.yearRho = 0.5;
    p.monthSd = 0.3;
    p.monthRho = 0.4;
    for (std::size_t m = 0; m < 12; ++m) {
        MarkovMonth& x = p.months[m];
        const float season = 0.05f * static_cast<float>(m % 6);
        x.pWetDry = 0.12f + season;
        x.pWetWet = 0.45f;
        x.pWetDryDry = 0.11f + season;
        x.pWetDryWet = 0.16f + season;
        x.pWetWetDry = 0.5f;
        x.pWetWetWet = 0.4f;
        x.weight = 0.4;
        x.mean1 = 1.0;
        x.mean2 = 5.0 + static_cast<double>(m);
        x.tailFrom = 3.0 * x.mean2;
        x.tailScale = x.mean2;
    }
    return p;
}

DailyRecord recordOf(const MarkovModel& p, std::size_t years, std::uint64_t seed) {
    DailyRecord r;
    r.values = simulateMarkov(p, years, seed);
    for (std::size_t y = 0; y < years; ++y) r.yearLabels.push_back(1900 + static_cast<int>(y));
    return r;
}

TEST(MarkovFactors, ConditionalMomentsMatchALongSimulation) {
    for (const bool firstOrder : {false, true}) {
        SCOPED_TRACE(firstOrder ? "first order, gamma factor" : "every kind");
        MarkovModel p = everyKind();
        if (firstOrder) {
            p.order = 1;
            p.yearRho = 0.0;
            p.tail = AmountTail::none;
        }
        const FactorStatistics s = FactorDraws(2000, 1).statistics(p);
        const FactorTargets t = factorTargets(recordOf(p, 6000, 9), p.threshold, 2);
        for (std::size_t i = 0; i < kTargets; ++i)
            EXPECT_NEAR(s.value[i], t.value[i], 4.0 * t.se(i)) << i;
        const DailyStatistics d = dailyStatistics(recordOf(p, 6000, 9).values, 6000, p.threshold);
        EXPECT_NEAR(s.totalMean / d.totalMean, 1.0, 0.01);
        EXPECT_NEAR(s.wetDaysMean / d.wetDaysMean, 1.0, 0.005);
    }
}

TEST(MarkovFactors, TheFitFindsTheFactorsOfItsOwnRecord) {
    // 150 years of the model: the fit of the record finds the order, the tail
    // and the factors, each within a few standard errors. (A fit: about 3 s.)
    const MarkovModel truth = everyKind();
    const DailyRecord record = recordOf(truth, 150, 77);
    MarkovFit fit;
    std::string why;
    ASSERT_TRUE(fitMarkov(record, MarkovFitOptions{}, fit, why)) << why;
    EXPECT_EQ(fit.params.order, 2);
    EXPECT_EQ(fit.params.tail, AmountTail::generalizedPareto);
    EXPECT_NEAR(fit.params.tailShape, truth.tailShape, 3.0 * fit.se.tailShape);
    EXPECT_NEAR(fit.params.yearCv, truth.yearCv, 3.0 * fit.se.yearCv);
    EXPECT_NEAR(fit.params.monthSd, truth.monthSd, 3.0 * fit.se.monthSd);
    ASSERT_TRUE(fit.factors.fitted[kYearRho]);
    EXPECT_NEAR(fit.params.yearRho, truth.yearRho, 3.0 * fit.se.yearRho);
    // Independent years: no correlation fitted.
    MarkovModel independent = truth;
    independent.yearRho = 0.0;
    ASSERT_TRUE(fitMarkov(recordOf(independent, 150, 78), MarkovFitOptions{}, fit, why)) << why;
    EXPECT_FALSE(fit.factors.fitted[kYearRho]);
    EXPECT_EQ(fit.params.yearRho, 0.0);
    EXPECT_EQ(fit.se.yearRho, 0.0);
}

}  // namespace
}  // namespace rainseries
