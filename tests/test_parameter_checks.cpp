// Checks of parameter values that cannot be meant, and of years beyond the classes.
#include "generation/parameter_checks.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(share, shareOfYearsBeyondClasses(wet, 1.0f, kBeyondSamples, 1));
        ASSERT_EQ(d.of(Severity::warning).size(), 1u);
        EXPECT_EQ(d.of(Severity::warning)[0],
                  std::string(c.start) + formatGeneral(100.0 * share, 3) +
                      "% of years to 1000 mm or more, which no class holds and the generator "
                      "never accepts; the series' mean annual totals will be lower than the "
                      "model's (parameter file 'wet.txt')");
    }
}
