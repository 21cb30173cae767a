// Checks of parameter values that cannot be meant, and of years beyond the classes.
#include "generation/parameter_checks.h"

#include "generation/annual_total_tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/text.h"
#include "support/test_support.h"

namespace {

void plausible(MonthlyParams& months) {
    for (MonthParams& m : months) m = {0.2f, 0.08f, 0.02f, 120.0f};
}

TEST(ParameterChecks, WarnsOfValuesThatCannotBeMeant) {
    // field set, text the warning must hold, month, value
    struct Case {
        float MonthParams::*field;
        const char* text;
        int month;
        float value;
    };
    const Case cases[] = {
        {&MonthParams::pWet, "'p.txt', March, pWet 1.5: a probability lies from 0 to 1", 2, 1.5f},
        {&MonthParams::pWet, "'p.txt', January, pWet -0.1: ", 0, -0.1f},
        {&MonthParams::rainMax, "'p.txt', December, rainMax 0: not above 0", 11, 0.0f},
        {&MonthParams::rateMean, "'p.txt', June, rateMean -0.01: the normal distribution", 5, -0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MonthlyParams months{};
        plausible(months);
        months[static_cast<std::size_t>(c.month)].*c.field = c.value;
        CollectingDiagnostics warnings;
        EXPECT_EQ(warnImplausibleParams(months, "p.txt", warnings), 1);
        const auto w = warnings.of(Severity::warning);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_NE(w[0].find(c.text), std::string::npos) << w[0];
    }
    MonthlyParams months{};
    plausible(months);
    CollectingDiagnostics none;
    EXPECT_EQ(warnImplausibleParams(months, "p.txt", none), 0);
    EXPECT_TRUE(none.messages.empty());
}

TEST(ParameterChecks, ShareOfYearsBeyondTheClasses) {
    MonthlyParams dry{};
    plausible(dry);  // about 0.2 * 30 * 12.5 mm a month: some 900 mm a year
    MonthlyParams wet{};
    plausible(wet);
    for (MonthParams& m : wet) m.pWet = 0.6f;
    EXPECT_LT(shareOfYearsBeyondClasses(dry, 0.5f, 2000, 1), 0.01);
    EXPECT_GT(shareOfYearsBeyondClasses(wet, 1.0f, 2000, 1), 0.9);
    EXPECT_EQ(shareOfYearsBeyondClasses(wet, 1.0f, 0, 1), 0.0);
    // The same seed gives the same share.
    EXPECT_EQ(shareOfYearsBeyondClasses(dry, 1.0f, 500, 7), shareOfYearsBeyondClasses(dry, 1.0f, 500, 7));
}

}  // namespace

TEST(ParameterChecks, YearsBeyondTheClassesAreWarnedOfWithTheShare) {
    MonthlyParams dry{};
    plausible(dry);
    MonthlyParams wet{};
    plausible(wet);
    for (MonthParams& m : wet) m.pWet = 0.6f;
    CollectingDiagnostics quiet;
    EXPECT_LT(warnYearsBeyondClasses(dry, 0.5f, "GrandJ", "GrandJ.txt", quiet), kBeyondWarning);
    EXPECT_TRUE(quiet.messages.empty());

    struct Case {
        const char* code;
        const char* start;
    };
    for (const Case c : {Case{"GrandJ", "station GrandJ: the model sends "},
                         Case{"", "the model sends "}}) {
        CollectingDiagnostics d;
        const double share = warnYearsBeyondClasses(wet, 1.0f, c.code, "wet.txt", d);
        EXPECT_EQ(share, shareOfYearsAtLeast(wet, 1.0f, 1000.0).value());
        ASSERT_EQ(d.of(Severity::warning).size(), 1u);
        EXPECT_EQ(d.of(Severity::warning)[0],
                  std::string(c.start) + formatGeneral(100.0 * share, 3) +
                      "% of years to 1000 mm or more, which no class holds and the generator "
                      "never accepts; the series' mean annual totals will be lower than the "
                      "model's (parameter file 'wet.txt')");
    }
}

TEST(ParameterChecks, WithoutAComputedShareTheWarningSimulatesYears) {
    // A rate that is not a number gives every wet day of its month rainMax.
    MonthlyParams months{};
    plausible(months);
    for (MonthParams& m : months) m.pWet = 0.6f;
    months[0].rateMean = std::numeric_limits<float>::quiet_NaN();
    ASSERT_FALSE(shareOfYearsAtLeast(months, 1.0f, 1000.0).has_value());
    CollectingDiagnostics d;
    EXPECT_EQ(warnYearsBeyondClasses(months, 1.0f, "", "nan.txt", d),
              shareOfYearsBeyondClasses(months, 1.0f, kBeyondSamples, 1));
    EXPECT_EQ(d.of(Severity::warning).size(), 1u);
}

// The computed chance of a year of 1000 mm or more against 20,000 simulated
// years, from a chance of a few in ten thousand to nearly every year: the
// rate's spread, rainMax's cap and rates below 0 (dry wet days) each weigh.
TEST(AnnualTotalTail, ComputedShareMatchesSimulatedYears) {
    struct Case {
        float pWet, rateMean, rateSd, rainMax, scale;
    };
    const Case cases[] = {
        {0.25f, 0.08f, 0.02f, 120.0f, 0.5f},  {0.3f, 0.08f, 0.02f, 120.0f, 0.5f},
        {0.35f, 0.08f, 0.02f, 120.0f, 0.5f},  {0.2f, 0.08f, 0.02f, 120.0f, 1.0f},
        {0.25f, 0.08f, 0.02f, 120.0f, 1.0f},  {0.25f, 0.08f, 0.0f, 300.0f, 1.0f},
        {0.3f, 0.08f, 0.04f, 25.0f, 1.0f},    {0.35f, 0.05f, 0.06f, 80.0f, 1.0f},
        {0.25f, 0.08f, 0.08f, 300.0f, 1.0f},
    };
    const long years = 20000;
    for (const Case& c : cases) {
        MonthlyParams months{};
        for (MonthParams& m : months) m = {c.pWet, c.rateMean, c.rateSd, c.rainMax};
        // Summer twice as wet as winter, as at the stations.
        for (int m = 4; m < 9; ++m) months[static_cast<std::size_t>(m)].pWet = c.pWet / 2.0f;
        const double simulated = shareOfYearsBeyondClasses(months, c.scale, years, 3);
        const double computed = shareOfYearsAtLeast(months, c.scale, 1000.0).value();
        const double se = std::sqrt(std::max(simulated, 1e-4) * (1.0 - simulated) / years);
        EXPECT_NEAR(computed, simulated, 4.0 * se + 0.03 * simulated)
            << "pWet " << c.pWet << ", rate " << c.rateMean << " sd " << c.rateSd << ", rainMax "
            << c.rainMax << ", scale " << c.scale;
    }
}

TEST(AnnualTotalTail, SharesKnownWithoutSimulation) {
    MonthlyParams months{};
    plausible(months);
    // No rain: no scale, no wet day, or a total beyond 365 days of rainMax.
    EXPECT_EQ(shareOfYearsAtLeast(months, 0.0f, 1000.0), 0.0);
    EXPECT_EQ(shareOfYearsAtLeast(months, 1.0f, 365.0 * 120.0 + 1.0), 0.0);
    MonthlyParams dry = months;
    for (MonthParams& m : dry) m.pWet = 0.0f;
    EXPECT_EQ(shareOfYearsAtLeast(dry, 1.0f, 1000.0), 0.0);
    // Every day wet with the largest amount: every year reaches 365 * 120 * 0.99.
    MonthlyParams capped = months;
    for (MonthParams& m : capped) m = {1.0f, 1e-6f, 0.0f, 120.0f};
    EXPECT_NEAR(shareOfYearsAtLeast(capped, 1.0f, 365.0 * 120.0 * 0.99).value(), 1.0, 1e-9);
    // Parameters it cannot take.
    EXPECT_FALSE(shareOfYearsAtLeast(months, -1.0f, 1000.0).has_value());
    MonthlyParams endless = months;
    endless[3].rainMax = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(shareOfYearsAtLeast(endless, 1.0f, 1000.0).has_value());
}
