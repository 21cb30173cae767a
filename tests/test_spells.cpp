// Spells under the daily model: the distribution of the longest spell.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "rainseries/checking/spells.h"
#include "rainseries/generation/calendar.h"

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
        for (int d = 0; d < monthLength[m]; ++d)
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
                for (int first = 0; first + monthLength[m] <= start; first += monthLength[m]) ++m;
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
