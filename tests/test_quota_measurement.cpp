#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fitting/quota_measurement.h"
#include "generation/stations.h"

using namespace rainseries;

namespace {

TEST(QuotaMeasurement, SeriesCandidatesCountUntilTheSeriesFills) {
    MonthlyParams p{};
    for (auto& m : p) m = {0.2f, 0.5f, 0.0f, 20.0f};  // about 150 mm a year, never 1000
    EXPECT_EQ(seriesCandidates(p, 1.0f, ClassTable::noCheck(), 30, 1, 1000), 30u);
    // ErichsfeldeX takes only 300-400 mm, which these parameters never reach.
    const ClassTable& only300 = catalogueStation(14).classes;
    EXPECT_EQ(seriesCandidates(p, 1.0f, only300, 30, 1, 500), 0u);
    const ClassShares shares = {0, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::isinf(longRunCandidates(only300, shares)));
    // The slowest class sets the pace: 0.04 wanted, 0.02 offered.
    EXPECT_NEAR(longRunCandidates(catalogueStation(8).classes,
                                  {0.2, 0.42, 0.24, 0.12, 0.02, 0, 0, 0, 0, 0, 0}),
                2.0, 1e-6);
}

TEST(QuotaMeasurement, MeasuresSeriesOfThirtyAndAThousandYears) {
    MonthlyParams p{};
    for (auto& m : p) m = {0.2f, 0.5f, 0.0f, 20.0f};  // about 150 mm a year, never 1000
    // Without a check every candidate is accepted: one candidate per year.
    const ClassShares below100 = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const CandidateMeasurement all = measureCandidates(p, 1.0f, ClassTable::noCheck(), below100, 7);
    EXPECT_EQ(all.lengths, (std::vector<int>{30, 1000}));
    EXPECT_EQ(all.perYear, (std::vector<double>{1.0, 1.0}));
    // A table with a class the shares never reach is not measured at all.
    const CandidateMeasurement none =
        measureCandidates(p, 1.0f, catalogueStation(14).classes, below100, 7);
    EXPECT_TRUE(none.lengths.empty());
    EXPECT_TRUE(none.perYear.empty());
}

}  // namespace
