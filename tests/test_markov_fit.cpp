// The markov model fitted to the Grand Junction record, then 2,000 generated
// years without a class table on a fixed seed, against the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "rainseries/core/files.h"
#include "rainseries/fitting/daily_statistics.h"
#include "rainseries/fitting/markov_fit.h"
#include "rainseries/fitting/record.h"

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

}  // namespace
}  // namespace rainseries
