// Spells under the daily model: the distribution of the longest spell.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "checking/spells.h"
#include "core/calendar.h"

using namespace rainseries;

TEST(SpellAtLeastProbability, CertainYears) {
    std::vector<double> allWet(kDaysPerYear, 1.0), allDry(kDaysPerYear, 0.0);
    // Every day wet: one spell of 365 days that starts on 1 January (Dec-Feb).
    EXPECT_EQ(spellAtLeastProbability(allWet, true, 0, 365), 1.0);
    EXPECT_EQ(spellAtLeastProbability(allWet, true, 1, 1), 0.0);
    EXPECT_EQ(spellAtLeastProbability(allWet, false, 0, 1), 0.0);
    EXPECT_EQ(spellAtLeastProbability(allDry, false, 0, 365), 1.0);
    // Only March wet: a spell of exactly 31 days in Mar-May, and a dry spell of
    // 59 days from 1 January and one of 275 days from 1 April.
    std::vector<double> march(kDaysPerYear, 0.0);
    for (int k = 59; k < 90; ++k) march[static_cast<std::size_t>(k)] = 1.0;
    EXPECT_EQ(spellAtLeastProbability(march, true, 1, 31), 1.0);
    EXPECT_EQ(spellAtLeastProbability(march, true, 1, 32), 0.0);
    EXPECT_EQ(spellAtLeastProbability(march, false, 0, 59), 1.0);
    EXPECT_EQ(spellAtLeastProbability(march, false, 0, 60), 0.0);
    EXPECT_EQ(spellAtLeastProbability(march, false, 1, 275), 1.0);
    EXPECT_EQ(spellAtLeastProbability(march, false, 1, 276), 0.0);
}

TEST(SpellAtLeastProbability, AgreesWithSimulatedYears) {
    // Wet days with a share that changes by month; simulated with a generator of
    // its own, 40000 years.
    std::vector<double> p(kDaysPerYear);
    int k = 0;
    for (int m = 0; m < 12; ++m)
        for (int d = 0; d < kMonthLength[m]; ++d)
            p[static_cast<std::size_t>(k++)] = 0.15 + 0.05 * (m % 6);
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int years = 40000;
    int hitsWet = 0, hitsDry = 0;
    for (int y = 0; y < years; ++y) {
        int run = 0, start = 0;
        bool runWet = false, hitWet = false, hitDry = false;
        for (int day = 0; day <= kDaysPerYear; ++day) {
            const bool wet = day < kDaysPerYear && u(gen) < p[static_cast<std::size_t>(day)];
            if (day < kDaysPerYear && run > 0 && wet == runWet) {
                ++run;
                continue;
            }
            if (run > 0) {
                int m = 0;
                for (int first = 0; first + kMonthLength[m] <= start; first += kMonthLength[m]) ++m;
                const bool mayMarch = m >= 2 && m <= 4;  // Mar-May
                if (runWet && mayMarch && run >= 4) hitWet = true;
                if (!runWet && mayMarch && run >= 20) hitDry = true;
            }
            run = 1;
            runWet = wet;
            start = day;
        }
        hitsWet += hitWet;
        hitsDry += hitDry;
    }
    const double wantWet = spellAtLeastProbability(p, true, 1, 4);
    const double wantDry = spellAtLeastProbability(p, false, 1, 20);
    EXPECT_NEAR(hitsWet / double(years), wantWet, 4.5 * std::sqrt(wantWet * (1 - wantWet) / years));
    EXPECT_NEAR(hitsDry / double(years), wantDry, 4.5 * std::sqrt(wantDry * (1 - wantDry) / years));
}

TEST(SpellBin, LengthsFallIntoTheReportsBins) {
    const int cases[][2] = {{1, 0}, {2, 1}, {10, 9}, {11, 10}, {15, 10}, {16, 11},
                            {30, 11}, {31, 12}, {60, 12}, {61, 13}, {365, 13}};
    for (const auto& c : cases) EXPECT_EQ(spellBin(c[0]), c[1]) << "length " << c[0];
}

TEST(LongestAtLeast, AnyOfSeveralYears) {
    EXPECT_NEAR(longestAtLeast(0.1, 2), 0.19, 1e-15);  // 1 - 0.9^2
    EXPECT_NEAR(longestAtLeast(0.5, 3), 0.875, 1e-15);
    EXPECT_EQ(longestAtLeast(0.0, 100), 0.0);
    EXPECT_EQ(longestAtLeast(1.0, 5), 1.0);
}

TEST(ExpectedSpells, CertainAndHalfWetYears) {
    const std::vector<double> allWet(kDaysPerYear, 1.0);
    const ExpectedSpells wet = expectedSpells(allWet, true);
    EXPECT_EQ(wet.count[0], 1.0);  // one spell from 1 January
    EXPECT_EQ(wet.days[0], 365.0);
    EXPECT_EQ(wet.perBin[kSpellBins - 1], 1.0);
    const ExpectedSpells dry = expectedSpells(allWet, false);
    for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(dry.count[s], 0.0) << "season " << s;

    // Every day wet with probability 1/2: a spell starts on 1 January with 1/2
    // and on any later day with 1/4; days in spells are half the year.
    const ExpectedSpells half = expectedSpells(std::vector<double>(kDaysPerYear, 0.5), true);
    const double count = half.count[0] + half.count[1] + half.count[2] + half.count[3];
    const double days = half.days[0] + half.days[1] + half.days[2] + half.days[3];
    EXPECT_NEAR(count, 0.5 + 364 * 0.25, 1e-9);
    EXPECT_NEAR(days, 182.5, 1e-9);
    double binned = 0;
    for (const double b : half.perBin) binned += b;
    EXPECT_NEAR(binned, count, 1e-9);
    // Spells of one day: 1/4 at the ends of the year, 1/8 elsewhere.
    EXPECT_NEAR(half.perBin[0], 2 * 0.25 + 363 * 0.125, 1e-9);
}

TEST(LongestSpellRange, CertainYearsHaveOneLength) {
    std::vector<double> march(kDaysPerYear, 0.0);
    for (int k = 59; k < 90; ++k) march[static_cast<std::size_t>(k)] = 1.0;
    const LongestRange r = longestSpellRange(march, true, 1, 10, 0.01);
    EXPECT_EQ(r.low, 31);
    EXPECT_EQ(r.high, 31);
}
