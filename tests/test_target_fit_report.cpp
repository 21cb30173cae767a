/*
 * Checks the text that deriveReport returns for hand-written shares. Each test starts from a fresh
 * Fixture, changes at most one share and looks for exact fragments in the string, so column
 * spacing and number of decimals are part of what is tested.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "fitting/target_fit_report.h"
#include "support/windhoek_target.h"

using namespace rainseries;

namespace {

// A derivation result and simulated years written by hand: the report only
// lays them out.
struct Fixture {
    DeriveTarget target = windhoekTarget();
    DeriveResult result;
    SimulatedYears simulated;
    Fixture() {
        // Ten entries of 0.1 already add up to 1, so the eleventh is set to 0.
        result.predicted.assign(11, 0.1);
        result.predicted[10] = 0.0;
        simulated.shares = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.05, 0.05};
    }
};

TEST(TargetFitReport, ShowsTheMeasuredSeriesOrTheirFailure) {
    Fixture f;
    // The last argument pairs series lengths with measured values by position: 30 years prints as
    // 2.50, and the 0.0 for 1000 years prints as not filled.
    const std::string measured =
        deriveReport(f.target, f.result, f.simulated, 100000, 3, {{30, 1000}, {2.5, 0.0}});
    EXPECT_NE(measured.find("simulated (100000 unconditioned years, seed 3)"), std::string::npos)
        << measured;
    EXPECT_NE(measured.find("; 30-year series 2.50; 1000-year series not filled\n"),
              std::string::npos)
        << measured;
    EXPECT_NE(measured.find("\n300-400      0.350    0.1000     0.1000\n"), std::string::npos)
        << measured;
    const std::string none = deriveReport(f.target, f.result, f.simulated, 100000, 3, {});
    EXPECT_EQ(none.find("-year series"), std::string::npos) << none;
}

TEST(TargetFitReport, AClassNeverReachedMakesTheLongRunUnbounded) {
    Fixture f;
    f.simulated.shares[3] = 0.0;  // Windhoek's table wants years of 300-400 mm
    const std::string report = deriveReport(f.target, f.result, f.simulated, 100000, 1, {});
    EXPECT_NE(report.find("long run unbounded (a class is never reached)"), std::string::npos)
        << report;
}

}  // namespace
