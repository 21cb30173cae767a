#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rainseries/fitting/target_fit.h"
#include "rainseries/generation/year_model.h"
#include "rainseries/generation/stations.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

const char* const kWindhoekNormals =
    "# Windhoek-like normals\n"
    "1 75 9.4\n2 80 10\n3 79 9.9\n4 38 6.9\n5 7 2.1\n6 1 0.3\n"
    "7 1 0.3\n8 1 0.3\n9 3 0.9\n10 11 3\n11 26 5.5\n\n12 37 6.6\n";

TEST(Derivation, NormalsFileAndItsErrors) {
    MonthNormal n[12];
    long line = -1;
    std::string reason;
    ASSERT_TRUE(parseNormals(kWindhoekNormals, n, line, reason)) << reason;
    EXPECT_EQ(n[0].total, 75.0);
    EXPECT_EQ(n[11].wetDays, 6.6);
    const struct {
        std::string text;
        long line;
        const char* reason;
    } cases[] = {
        {"1 75 9\n3 80 9\n", 2, "month 2 expected"},
        {"1 75 x\n", 1, "expected three numbers"},
        {"1 75 9 4\n", 1, "more than three numbers"},
        {"1 75 32\n", 1, "wet days between 0 and 31"},
        {"1 -1 0\n", 1, "total must be at least 0"},
        {"1 5 0\n", 1, "a month with rain needs wet days"},
        {"# only a comment\n1 5 1\n", 0, "only 1 of twelve"},
        {std::string(kWindhoekNormals) + "1 1 1\n", 15, "more than twelve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parseNormals(c.text, n, line, reason));
        EXPECT_EQ(line, c.line);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

DeriveTarget windhoekTarget() {
    DeriveTarget t;
    long line = 0;
    std::string reason;
    EXPECT_TRUE(parseNormals(kWindhoekNormals, t.normals, line, reason));
    t.hasTable = true;
    t.table = catalogueStation(4).classes;
    t.scale = 1.2;
    t.threshold = 1.0;
    return t;
}

TEST(Derivation, MonthParametersMeetWetDaysAndTotals) {
    const DeriveTarget t = windhoekTarget();
    const struct {
        double spread, cap, wet;
    } cases[] = {{0.0, 5.0, 1.0}, {0.8, 20.0, 1.0}, {2.0, 40.0, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.spread << " " << c.cap << " " << c.wet);
        MonthParams p[12];
        ASSERT_TRUE(monthParamsFor(t, 1.1, c.spread, c.cap, c.wet, p));
        const SimulatedYears sim = simulateYears(p, static_cast<float>(t.scale), 20000, 3, 1.0);
        for (const int m : {0, 2, 4, 10}) {
            SCOPED_TRACE(m);
            EXPECT_NEAR(sim.monthlyWet[m] / (c.wet * t.normals[m].wetDays), 1.0, 0.03);
            EXPECT_NEAR(sim.monthlyMean[m] / (1.1 * t.normals[m].total), 1.0, 0.05);
            EXPECT_NEAR(p[m].rateSd / p[m].rateMean, c.spread, 1e-6);
        }
    }
    // More wet days than days in the month cannot be had.
    DeriveTarget wet = t;
    wet.normals[1] = {200.0, 28.0};
    MonthParams p[12];
    EXPECT_FALSE(monthParamsFor(wet, 1.0, 2.5, 10.0, 1.0, p));
}

TEST(Derivation, ComputedAnnualDistributionMatchesTheGenerator) {
    MonthParams p[12];
    const DeriveTarget t = windhoekTarget();
    ASSERT_TRUE(monthParamsFor(t, 1.0, 1.2, 25.0, 0.6, p));
    double mean = 0.0, cv = 0.0;
    const ClassShares computed = annualDistribution(p, 1.2, mean, cv);
    const long n = 100000;
    const SimulatedYears sim = simulateYears(p, 1.2f, n, 17);
    for (std::size_t c = 0; c < 11; ++c) {
        SCOPED_TRACE(c);
        const double se = std::sqrt(computed[c] * (1.0 - computed[c]) / n);
        EXPECT_NEAR(sim.shares[c], computed[c], 4.5 * se + 1e-4);
    }
    EXPECT_NEAR(sim.mean / mean, 1.0, 0.01);
    EXPECT_NEAR(sim.cv / cv, 1.0, 0.03);
}

TEST(Derivation, DerivedParametersFollowTheTable) {
    const DeriveTarget t = windhoekTarget();
    DeriveResult r;
    std::string problem;
    ASSERT_TRUE(deriveParams(t, r, problem)) << problem;
    EXPECT_NEAR(r.predictedMean, 378.0, 378.0 * 0.02);
    // Every class of the table is reached, none far below its share.
    EXPECT_LT(longRunCandidates(t.table, r.predicted), 3.0);
    for (int c = 0; c < 10; ++c)
        EXPECT_NEAR(r.predicted[static_cast<std::size_t>(c)], t.table.shares[static_cast<std::size_t>(c)], 0.06);

    // Failures: shares that do not add up, and a month whose rain is all below the threshold.
    DeriveTarget bad = t;
    bad.table.shares[3] = 0.9f;
    EXPECT_FALSE(deriveParams(bad, r, problem));
    EXPECT_NE(problem.find("add up to"), std::string::npos) << problem;
    bad = t;
    bad.threshold = 20.0;
    EXPECT_FALSE(deriveParams(bad, r, problem));
    EXPECT_NE(problem.find("not above the wet-day threshold"), std::string::npos) << problem;
}

TEST(Derivation, SeriesCandidatesCountUntilTheSeriesFills) {
    MonthParams p[12];
    for (auto& m : p) m = {0.2f, 0.5f, 0.0f, 20.0f};  // about 150 mm a year, never 1000
    EXPECT_EQ(seriesCandidates(p, 1.0f, ClassTable::noCheck(), 30, 1, 1000), 30u);
    // ErichsfeldeX takes only 300-400 mm, which these parameters never reach.
    const ClassTable& only300 = catalogueStation(14).classes;
    EXPECT_EQ(seriesCandidates(p, 1.0f, only300, 30, 1, 500), 0u);
    const ClassShares shares = {0, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::isinf(longRunCandidates(only300, shares)));
    // The slowest class sets the pace: 0.04 wanted, 0.02 offered.
    EXPECT_NEAR(longRunCandidates(catalogueStation(8).classes, {0.2, 0.42, 0.24, 0.12, 0.02, 0, 0, 0, 0, 0, 0}),
                2.0, 1e-6);
}

}  // namespace
