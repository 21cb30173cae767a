// The statistics of the observed comparison on tiny hand-made records.
#include "checking/observed_statistics.h"
#include "core/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace rainseries;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One year: days 0-9 dry, dry, 2, 2, 2, missing, 2, dry, 0.05 (dry, below the
// threshold), dry; every other day missing.
std::vector<double> gappedYear() {
    std::vector<double> v(365, kNaN);
    const double days[10] = {0, 0, 2, 2, 2, kNaN, 2, 0, 0.05, 0};
    for (int d = 0; d < 10; ++d) v[static_cast<std::size_t>(d)] = days[d];
    return v;
}

// Complete years whose only rain is day 0 with the given amount.
std::vector<double> oneRainDayYears(const std::vector<double>& amounts) {
    std::vector<double> v(365 * amounts.size(), 0.0);
    for (std::size_t y = 0; y < amounts.size(); ++y) v[y * 365] = amounts[y];
    return v;
}

}  // namespace

TEST(ObservedStatistics, SpellsAreBrokenByAMissingDay) {
    const std::vector<double> v = gappedYear();
    const SampleStatistics s = sampleStatistics(v.data(), 1, 0.1, 0);
    // Dry spells: days 0-1 (2 days) and 7-9 (3 days); wet: 2-4 (3) and 6 (1). The 90th
    // percentile: 1.8 of 2 spells, 0.8 into the day of the longer (lengthQuantile).
    struct Case {
        std::size_t index;
        double expected;
    };
    const Case cases[] = {
        {obsSpell(0, 0, 0), 2.5},  {obsSpell(0, 0, 1), 3.3}, {obsSpell(0, 0, 2), 3.0},
        {obsSpell(0, 0, 3), 3.0},  {obsSpell(1, 0, 0), 2.0}, {obsSpell(1, 0, 1), 3.3},
        {obsSpell(1, 0, 2), 3.0},  {obsSpell(1, 0, 3), 3.0},
        // The season Jan-Apr holds them all.
        {obsSpell(0, 1, 0), 2.5},  {obsSpell(1, 1, 3), 3.0},
        // Pairs of observed days: after a wet day 2 of 3 wet, after a dry day 1 of 4.
        {kObsWetAfterWet, 2.0 / 3.0}, {kObsWetAfterDry, 0.25},
        // January: 9 observed days, 8.05 mm, 4 wet days of 2 mm.
        {kObsMonthTotal, 8.05 / 9.0 * 31.0}, {kObsMonthWet, 4.0 / 9.0 * 31.0},
        {kObsMonthAmount, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(s.value[c.index], c.expected, 1e-12) << observedStatistics()[c.index].name;
    // Shares per length bin: dry spells of 2 and 3 days, wet of 1 and 3.
    EXPECT_DOUBLE_EQ(s.spellShare[0][1], 0.5);
    EXPECT_DOUBLE_EQ(s.spellShare[0][2], 0.5);
    EXPECT_DOUBLE_EQ(s.spellShare[1][0], 0.5);
    EXPECT_DOUBLE_EQ(s.spellShare[1][2], 0.5);
}

TEST(ObservedStatistics, UndefinedWithoutData) {
    const std::vector<double> v = gappedYear();
    // Season Jun-Sep: no observed day; no complete year; February unobserved.
    const SampleStatistics s = sampleStatistics(v.data(), 1, 0.1, 5);
    for (std::size_t i : {obsSpell(0, 1, 0), obsSpell(0, 1, 2), obsSpell(1, 1, 3),
                          kObsAnnualMean, kObsAnnualSd, kObsAnnualLag1, kObsMaxMedian,
                          kObsReturn20, kObsMonthTotal + 1, kObsMonthAmount + 1})
        EXPECT_TRUE(std::isnan(s.value[i])) << observedStatistics()[i].name;
    EXPECT_TRUE(s.sortedTotals.empty());
    EXPECT_FALSE(std::isnan(s.value[obsSpell(0, 0, 0)]));
}

TEST(ObservedStatistics, AnnualStatisticsOfCompleteYears) {
    std::vector<double> v = oneRainDayYears({100, 300, 200});
    const SampleStatistics s = sampleStatistics(v.data(), 3, 0.1, 0);
    struct Case {
        std::size_t index;
        double expected;
    };
    // Deviations -100, 100, 0: lag-1 = mean(-10000, 0) / (20000 / 3) = -0.75.
    // Gumbel by moments: scale 100 sqrt(6) / pi = 77.9697, location 200 - 0.577216
    // x 77.9697 = 154.9947; 20 years: + 77.9697 x 2.970195 = 386.5799.
    const Case cases[] = {
        {kObsAnnualMean, 200.0}, {kObsAnnualSd, 100.0}, {kObsAnnualCv, 0.5},
        {kObsAnnualLag1, -0.75}, {kObsDryYears, 1.0 / 3.0}, {kObsWetDaysSd, 0.0},
        {kObsMaxMedian, 200.0},  {kObsReturn20, 386.5799}, {kObsWetP95, 290.0},
        {kObsShareAboveP95, 0.5},
        // Dry spells run on across the end of a year: 364, 364 and 364 days.
        {obsSpell(0, 0, 3), 364.0}, {obsSpell(0, 0, 0), 364.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(s.value[c.index], c.expected, 1e-4) << observedStatistics()[c.index].name;
    EXPECT_EQ(s.sortedTotals, (std::vector<double>{100, 200, 300}));

    // A missing day takes the year out of the annual statistics, not out of the spells'.
    v[365 + 200] = kNaN;
    const SampleStatistics gapped = sampleStatistics(v.data(), 3, 0.1, 0);
    EXPECT_EQ(gapped.sortedTotals, (std::vector<double>{100, 200}));
    EXPECT_NEAR(gapped.value[kObsAnnualMean], 150.0, 1e-12);
    EXPECT_TRUE(std::isnan(gapped.value[kObsAnnualLag1]));  // no two consecutive complete years
    // Dry spells 364, 199 (before the gap), 164 (after it) and 364 days.
    EXPECT_NEAR(gapped.value[obsSpell(0, 0, 0)], (364.0 + 199.0 + 164.0 + 364.0) / 4.0, 1e-12);
}

// A year that begins a series of its own: nothing runs on into it from the
// year before, as at a missing day - but the year stays complete.
TEST(ObservedStatistics, NothingRunsOnIntoAYearThatBeginsASeries) {
    const std::vector<double> v = oneRainDayYears({100, 300, 200, 400});
    const std::vector<bool> starts = {false, false, true, false};  // years 0-1, then 2-3
    const SampleStatistics s = sampleStatistics(v.data(), 4, 0.1, 0, starts);
    const SampleStatistics joined = sampleStatistics(v.data(), 4, 0.1, 0);
    // Deviations from the mean 250: -150, 50, -50, 150; variance 12500. Pairs of
    // years (0, 1) and (2, 3): -7500 each, -0.6; joined, (1, 2) too: -0.4667.
    EXPECT_NEAR(s.value[kObsAnnualLag1], -0.6, 1e-12);
    EXPECT_NEAR(joined.value[kObsAnnualLag1], -17500.0 / 3.0 / 12500.0, 1e-12);
    EXPECT_EQ(s.sortedTotals, (std::vector<double>{100, 200, 300, 400}));
    // Persistence: 31 Dec of year 1 and 1 Jan of year 2 make no pair.
    EXPECT_NEAR(joined.value[kObsWetAfterDry], 3.0 / 1455.0, 1e-15);
    EXPECT_NEAR(s.value[kObsWetAfterDry], 2.0 / 1454.0, 1e-15);
    // A wet spell across the start of the series: two of them.
    std::vector<double> w(std::size_t{2} * 365, 0.0);
    for (int d = 360; d < 370; ++d) w[static_cast<std::size_t>(d)] = 2.0;
    const std::vector<bool> second = {false, true};
    EXPECT_EQ(sampleStatistics(w.data(), 2, 0.1, 0).value[obsSpell(1, 0, 3)], 10.0);
    EXPECT_EQ(sampleStatistics(w.data(), 2, 0.1, 0, second).value[obsSpell(1, 0, 3)], 5.0);
}

TEST(ObservedStatistics, WettestSeasonWrapsRoundTheYear) {
    struct Case {
        std::array<double, 12> totals;
        int start;
    };
    const Case cases[] = {
        {{50, 40, 10, 10, 10, 10, 10, 10, 10, 10, 30, 45}, 10},  // Nov-Feb
        {{1, 1, 1, 1, 9, 9, 9, 9, 1, 1, 1, 1}, 4},               // May-Aug
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},               // a tie: the earliest
    };
    for (const Case& c : cases) EXPECT_EQ(wettestSeasonStart(c.totals), c.start);
    EXPECT_EQ(seasonLabel(10), "Nov-Feb");
}

TEST(ObservedStatistics, QuantileIsLinearBetweenOrderStatistics) {
    EXPECT_DOUBLE_EQ(quantileSorted({1, 2, 3, 4, 5}, 0.9), 4.6);
    EXPECT_DOUBLE_EQ(quantileSorted({7}, 0.5), 7.0);
    EXPECT_TRUE(std::isnan(quantileSorted({}, 0.5)));
}

TEST(ObservedStatistics, LengthQuantileSpreadsEachLengthOverItsDay) {
    struct Case {
        std::vector<double> lengths;
        double p, expected;
    };
    const Case cases[] = {
        {{2, 3}, 0.9, 3.3},             // 1.8 of 2: the second length, 0.8 into its day
        {{1, 1, 1, 2}, 0.5, 0.5 + 2.0 / 3.0},  // 2 of 4 within the three spells of 1 day
        {{1, 1, 1, 2}, 0.75, 1.5},      // exactly the three of 1 day: their upper edge
        {{4}, 0.9, 4.4},
    };
    for (const Case& c : cases) EXPECT_NEAR(lengthQuantile(c.lengths, c.p), c.expected, 1e-12);
    EXPECT_TRUE(std::isnan(lengthQuantile({}, 0.9)));
}

TEST(ObservedStatistics, YearRelatingRowsStayWithinASeries) {
    // Years 0-11 of 100 mm, years 12-23 of 300 mm: the median is 200, the
    // longest run below it 12 years; the means of ten years in a row are 100
    // (three times), 120, 140, ..., 280 and 300 (three times).
    std::vector<double> totals(24, 100.0);
    for (std::size_t y = 12; y < 24; ++y) totals[y] = 300.0;
    const std::vector<double> v = oneRainDayYears(totals);
    const auto sd = [](const std::vector<double>& x) {
        double m = 0.0, ss = 0.0;
        for (const double a : x) m += a / static_cast<double>(x.size());
        for (const double a : x) ss += (a - m) * (a - m);
        return std::sqrt(ss / static_cast<double>(x.size() - 1));
    };
    const SampleStatistics one = sampleStatistics(v.data(), 24, 0.1, 0);
    EXPECT_EQ(one.value[kObsBelowMedianRun], 12.0);
    EXPECT_NEAR(one.value[kObsDecadeSd],
                sd({100, 100, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300, 300, 300}), 1e-9);
    // Within Jan-Apr every year is one dry spell of 119 days after 1 January's rain.
    EXPECT_NEAR(one.value[kObsSeasonDryMean], 119.0, 1e-12);
    EXPECT_NEAR(one.value[kObsSeasonDryLongest], 119.0, 1e-12);
    // A second series from year 6: runs and decades stop at its start.
    std::vector<bool> starts(24, false);
    starts[6] = true;
    const SampleStatistics two = sampleStatistics(v.data(), 24, 0.1, 0, starts);
    EXPECT_EQ(two.value[kObsBelowMedianRun], 6.0);
    EXPECT_NEAR(two.value[kObsDecadeSd], sd({180, 200, 220, 240, 260, 280, 300, 300, 300}), 1e-9);
}

TEST(ObservedStatistics, SeasonRowsCutAtItsEdgesAndAcrossTheNewYear) {
    // Season Nov-Feb over three years: the whole seasons are Nov of year 0 to
    // Feb of year 1 (wet days per month 0, 2, 0, 2) and Nov of year 1 to Feb
    // of year 2 (2, 0, 2, 0).
    std::vector<double> v(std::size_t{3} * 365, 0.0);
    const auto wet = [&](int year, int day) {
        v[static_cast<std::size_t>(year) * 365 + static_cast<std::size_t>(day)] = 5.0;
    };
    wet(0, monthStart(11));
    wet(0, monthStart(11) + 1);
    wet(1, monthStart(1));
    wet(1, monthStart(1) + 1);
    wet(1, monthStart(10));
    wet(1, monthStart(10) + 1);
    wet(2, 0);
    wet(2, 1);
    const SampleStatistics s = sampleStatistics(v.data(), 3, 0.1, 10);
    // Standardised per month over the two seasons, consecutive months always
    // opposite: the correlation is -1/2 (products of +-1/sqrt(2)).
    EXPECT_NEAR(s.value[kObsSeasonWetCorrelation], -0.5, 1e-12);
    // Dry spells cut at the season's edges: 59 (Jan-Feb of year 0), 30, 60
    // (3 Dec to 31 Jan), 26, 59, 57 and 61 (Nov-Dec of year 2); the longest of
    // the whole seasons 60 and 59.
    EXPECT_NEAR(s.value[kObsSeasonDryMean], (59.0 + 30 + 60 + 26 + 59 + 57 + 61) / 7.0, 1e-12);
    EXPECT_NEAR(s.value[kObsSeasonDryLongest], 59.5, 1e-12);
    // A series starting with year 1 cuts the first season: one whole season
    // is left, and no correlation.
    const SampleStatistics cut = sampleStatistics(v.data(), 3, 0.1, 10, {false, true, false});
    EXPECT_NEAR(cut.value[kObsSeasonDryLongest], 59.0, 1e-12);
    EXPECT_TRUE(std::isnan(cut.value[kObsSeasonWetCorrelation]));
    EXPECT_NEAR(cut.value[kObsSeasonDryMean], (59.0 + 30 + 29 + 31 + 26 + 59 + 57 + 61) / 8.0, 1e-12);
}
