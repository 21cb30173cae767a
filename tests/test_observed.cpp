// Calibration on real data: the observed daily record of Grand Junction,
// Colorado (124 years), kept in tests/data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "fitting/record_fit.h"
#include "fitting/simulated_years.h"
#include "core/files.h"
#include "generation/classic_model.h"
#include "records/record.h"

using namespace rainseries;

namespace {

// Built from the source folder, so the working directory of the test run doesn't matter.
const std::filesystem::path kRecord =
    std::filesystem::path(RAINSERIES_SOURCE_DIR) / "tests" / "data" / "grand-junction.csv";

// Takes the record through the whole chain: parse, fit, write the parameters as text, read them
// back, simulate, and compare each month with what was observed. The ASSERTs stop at the first
// step that fails, since the later ones need its result.
TEST(Observed, GrandJunctionFitReproducesMonthlyTotalsAndWetDays) {
    ASSERT_TRUE(std::filesystem::exists(kRecord))
        << "the observed record " << kRecord << " is missing";
    std::string text, reason;
    ASSERT_TRUE(readWholeFile(kRecord, text, reason, kMaxRecordBytes)) << reason;
    DailyRecord record;
    RecordProblem problem;
    ASSERT_TRUE(parseCsvRecord(text, record, problem)) << problem.line << ": " << problem.reason;
    EXPECT_EQ(record.missingValues, 7);  // as the record's README says
    EXPECT_GT(record.leapDaysDropped, 25);

    const ClassicFitOptions options;  // wet day: 0.1 mm
    RecordFit fit;
    std::string why;
    ASSERT_TRUE(fitRecord(record, options, fit, why)) << why;
    EXPECT_TRUE(fit.warnings.empty());

    // The report prints the observed annual class shares of the complete years.
    const std::string report = fitReport(record, fit, options, "grand-junction.csv");
    EXPECT_NE(report.find("observed annual class shares"), std::string::npos);
    EXPECT_NE(report.find("  <100| <200| <300| <400| <500| <600| <700| <800| <900|<1000|"),
              std::string::npos);
    EXPECT_GT(fit.annual.completeYears, 100);
    // The class counts must add up to the complete years: none left out, none counted twice.
    int classed = 0;
    for (const int n : fit.annual.classCounts) classed += n;
    EXPECT_EQ(classed, fit.annual.completeYears);
    EXPECT_NEAR(fit.annual.mean, 224.0, 10.0);  // "about 224 mm a year"
    EXPECT_NEAR(fit.annual.cv, 0.25, 0.03);

    // 1000 years from the fitted file as the program reads it, scale factor 1.
    std::array<double, kMonths> totals{};
    // The parameters go through the text of the file and back, so the simulation runs on the
    // values as written there, not on those held in memory by the fit.
    MonthlyParams written{};
    for (int m = 0; m < 12; ++m) {
        totals[static_cast<std::size_t>(m)] = fit.months[m].meanTotal;
        written[static_cast<std::size_t>(m)] = fit.months[m].params;
    }
    std::string file, fileProblem;
    ASSERT_TRUE(formatParamFile("Grand Junction", totals, written, file, fileProblem));
    MonthlyParams params{};
    ASSERT_TRUE(parseMonthParams(file, params, fileProblem)) << fileProblem;
    // Uses the fit's own threshold, so that a wet day means the same in the simulated and the
    // observed counts.
    const SimulatedYears sim = simulateYears(params, 1.0f, 1000, 2024, options.threshold);
    for (int m = 0; m < 12; ++m) {
        SCOPED_TRACE(kMonthNames[m]);
        const MonthFit& mf = fit.months[m];
        // The wet share of the record's days, scaled to a full month, so days absent from the
        // record don't lower the count: 900 wet of 3600 days in a month of 30 give 7.5.
        const double observedWet =
            static_cast<double>(mf.fit.wetDays) / static_cast<double>(mf.fit.days) * kMonthLength[m];
        // Ratios make the tolerance relative: 10% for dry and wet months alike.
        EXPECT_NEAR(sim.monthlyMean[m] / mf.meanTotal, 1.0, 0.10);
        EXPECT_NEAR(sim.monthlyWet[m] / observedWet, 1.0, 0.10);
    }
}

}  // namespace
