// The markov model fitted to the Grand Junction record, then 2,000 generated
// years without a class table on a fixed seed, against the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/files.h"
#include "fitting/daily_statistics.h"
#include "fitting/markov_fit.h"
#include "fitting/record.h"
#include "generation/random.h"

namespace rainseries {
namespace {

const MarkovFit& grandJunctionFit() {
    static const MarkovFit fit = [] {
        std::string text, reason;
        EXPECT_TRUE(readWholeFile(std::string(RAINSERIES_SOURCE_DIR) +
                                      "/tests/data/grand-junction.csv",
                                  text, reason))
            << reason;
        DailyRecord record;
        RecordProblem problem;
        EXPECT_TRUE(parseCsvRecord(text, record, problem)) << problem.reason;
        MarkovFit result;
        std::string why;
        EXPECT_TRUE(fitMarkov(record, MarkovFitOptions{}, result, why)) << why;
        return result;
    }();
    return fit;
}

struct Generated {
    std::vector<double> values;
    DailyStatistics stats;
};

const Generated& generatedYears() {
    static const Generated g = [] {
        Generated r;
        r.values = simulateMarkov(grandJunctionFit().params, 2000, 20261215);
        r.stats = dailyStatistics(r.values, 2000, grandJunctionFit().params.threshold);
        return r;
    }();
    return g;
}

struct Row {
    const char* name;
    double DailyStatistics::*field;
    double tolerance;  // relative
};

TEST(MarkovAcceptance, GeneratedYearsMatchTheRecord) {
    const Row rows[] = {
        {"P(wet after wet)", &DailyStatistics::pWetWet, 0.05},
        {"P(wet after dry)", &DailyStatistics::pWetDry, 0.05},
        {"mean dry spell", &DailyStatistics::meanDrySpell, 0.05},
        {"mean wet spell", &DailyStatistics::meanWetSpell, 0.05},
        {"longest dry spell per year", &DailyStatistics::longestDrySpell, 0.10},
        {"SD of wet days per year", &DailyStatistics::wetDaysSd, 0.15},
        {"CV of annual totals", &DailyStatistics::totalCv, 0.10},
        {"share above the wet-day P95", &DailyStatistics::shareAboveP95, 0.08},
        {"20-year return level (Gumbel)", &DailyStatistics::returnLevel20, 0.15},
    };
    const DailyStatistics& o = grandJunctionFit().observed;
    const DailyStatistics& g = generatedYears().stats;
    for (const Row& row : rows) {
        const double observed = o.*row.field;
        const double generated = g.*row.field;
        ASSERT_GT(observed, 0.0) << row.name;
        EXPECT_NEAR(generated / observed, 1.0, row.tolerance)
            << row.name << ": observed " << observed << ", generated " << generated;
    }
}

TEST(MarkovAcceptance, NoValuePilesUpAmongTheLargest) {
    std::vector<double> wet;
    for (const double v : generatedYears().values)
        if (v >= grandJunctionFit().params.threshold) wet.push_back(v);
    std::sort(wet.begin(), wet.end());
    const std::size_t top = wet.size() / 100;
    ASSERT_GT(top, 100u);
    std::map<double, int> counts;
    for (std::size_t i = wet.size() - top; i < wet.size(); ++i) ++counts[wet[i]];
    int most = 0;
    double at = 0.0;
    for (const auto& [value, n] : counts)
        if (n > most) {
            most = n;
            at = value;
        }
    EXPECT_LE(most, 2) << "value " << at << " occurs " << most << " times";
}

TEST(MarkovFit, GammaAndMixtureFitsFindTheirParameters) {
    RandomStream st;
    st.seed(17);
    std::vector<double> g, x;
    for (int i = 0; i < 20000; ++i) g.push_back(3.0 * gammaDraw(st, 0.7));
    for (int i = 0; i < 20000; ++i)
        x.push_back(-(uniform30(st) < 0.4 ? 0.8 : 5.0) * std::log(uniform30(st)));
    const GammaFit gf = fitGamma(g);
    EXPECT_NEAR(gf.shape, 0.7, 0.02);
    EXPECT_NEAR(gf.scale, 3.0, 0.1);
    const MixtureFit mf = fitMixture(x);
    EXPECT_NEAR(mf.weight, 0.4, 0.04);
    EXPECT_NEAR(mf.mean1, 0.8, 0.1);
    EXPECT_NEAR(mf.mean2, 5.0, 0.2);
    // Each is the better fit of its own sample.
    EXPECT_GT(gf.logLikelihood, fitMixture(g).logLikelihood - 2.0);
    EXPECT_GT(mf.logLikelihood, fitGamma(x).logLikelihood + 10.0);
    // Degenerate samples: the mean.
    const GammaFit same = fitGamma({2.0, 2.0, 2.0});
    EXPECT_EQ(same.shape, 1.0);
    EXPECT_EQ(same.scale, 2.0);
}

TEST(MarkovFit, TheReportNamesTheFamilyAndBothLikelihoods) {
    const MarkovFit& fit = grandJunctionFit();
    const std::string report = markovFitReport(fit);
    const char* family = fit.params.family == AmountFamily::gamma ? "gamma" : "mixture";
    EXPECT_NE(report.find(std::string("amount family: ") + family + " (log-likelihood gamma "),
              std::string::npos)
        << report;
    EXPECT_GE(fit.params.family == AmountFamily::gamma ? fit.gammaLogLikelihood
                                                       : fit.mixtureLogLikelihood,
              fit.params.family == AmountFamily::gamma ? fit.mixtureLogLikelihood
                                                       : fit.gammaLogLikelihood);
    EXPECT_GT(fit.params.yearCv, 0.0);
    EXPECT_GT(fit.params.monthSd, 0.0);
    EXPECT_NE(report.find("month factor: SD of its log "), std::string::npos);
}

TEST(MarkovFit, MonthsWithFewWetDaysKeepTheirMeanAndLargestValue) {
    // Ten years: January has 5 wet days of 1 mm in all; July one of 30 mm
    // every fourth day; the rest of the year wet every third day, 2 to 9 mm.
    DailyRecord record;
    for (int y = 0; y < 10; ++y) {
        record.yearLabels.push_back(2000 + y);
        for (int k = 0; k < 365; ++k) {
            double v = 0.0;
            if (k < 31)
                v = (y % 2 == 0 && k == 5) ? 1.0 : 0.0;
            else if (k % 3 == 0)
                v = 2.0 + (k * 7 + y) % 8;
            record.values.push_back(v);
        }
    }
    MarkovFitOptions options;
    options.simulatedYears = 200;
    MarkovFit fit;
    std::string problem;
    ASSERT_TRUE(fitMarkov(record, options, fit, problem)) << problem;
    const MarkovMonth& jan = fit.params.months[0];
    EXPECT_FALSE(fit.months[0].ownAmounts);
    EXPECT_EQ(fit.months[0].wetDays, 5);
    EXPECT_DOUBLE_EQ(jan.limit, 1.0);
    const double expected = 1.0 - 0.1;
    const double mean = fit.params.family == AmountFamily::gamma
                            ? jan.shape * jan.scale
                            : jan.weight * jan.mean1 + (1.0 - jan.weight) * jan.mean2;
    EXPECT_NEAR(mean, expected, 1e-9);
    EXPECT_TRUE(fit.months[3].ownAmounts);
    EXPECT_EQ(fit.params.months[3].limit, 0.0);

    // Too short a record cannot be fitted.
    DailyRecord one;
    one.yearLabels = {2000};
    one.values.assign(365, 1.0);
    EXPECT_FALSE(fitMarkov(one, options, fit, problem));
    EXPECT_EQ(problem, "the record has fewer than two complete years");
}

}  // namespace
}  // namespace rainseries
