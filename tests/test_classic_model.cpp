#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "generation/classic_model.h"
#include "generation/stations.h"
#include "support/scripted_stream.h"
#include "support/test_support.h"

using namespace rainseries;

namespace {

void setAll(MonthlyParams& p, MonthParams v) {
    for (auto& m : p) m = v;
}

// Parameters of a plausible summer-rain station.
void plausible(MonthlyParams& p) {
    const float pWet[12] = {0.3f,  0.32f, 0.3f,  0.15f, 0.04f, 0.01f,
                            0.01f, 0.01f, 0.02f, 0.06f, 0.15f, 0.22f};
    for (int m = 0; m < 12; ++m) p[static_cast<std::size_t>(m)] = {pWet[m], 0.12f, 0.05f, 90.0f};
}

TEST(Year, AllDryMonthsGiveZerosAndDrawOncePerDay) {
    MonthlyParams p{};
    setAll(p, {0.0f, 0.1f, 0.03f, 50.0f});
    std::vector<float> row(365, -1.0f);
    ScriptedStream st{std::vector<std::uint32_t>(365, 0)};
    EXPECT_EQ(generateYear(p, 1.0f, row.data(), st), 0.0f);
    EXPECT_EQ(st.drawn(), 365u);
    EXPECT_FALSE(st.overrun);
    for (float v : row) ASSERT_EQ(v, 0.0f);
}

TEST(Year, FebruaryHas28Days) {
    // Only February is wet, and every wet day hits rainMax.
    MonthlyParams p{};
    setAll(p, {0.0f, 1e-30f, 0.0f, 2.0f});
    p[1].pWet = 1.0f;
    std::vector<float> row(365, -1.0f);
    RandomStream st;
    st.seed(7);
    EXPECT_EQ(generateYear(p, 1.5f, row.data(), st), 28 * 3.0f);
    EXPECT_EQ(row[30], 0.0f);  // 31 January
    EXPECT_EQ(row[31], 3.0f);  // 1 February
    EXPECT_EQ(row[58], 3.0f);  // 28 February
    EXPECT_EQ(row[59], 0.0f);  // 1 March
}

TEST(Year, OccurrenceIsPWetAboveTheUniformDraw) {
    // pWet = 0.5: integer 16383 (u just below 0.5) is wet, 16384 (u = 0.5) is dry.
    EXPECT_EQ(wetThreshold(0.5f), 16384u);
    EXPECT_EQ(wetThreshold(0.3f), 9831u);  // 9830 / 32768 < 0.3 < 9831 / 32768
    EXPECT_EQ(wetThreshold(0.0f), 0u);
    EXPECT_EQ(wetThreshold(-1.0f), 0u);
    EXPECT_EQ(wetThreshold(std::nanf("")), 0u);
    EXPECT_EQ(wetThreshold(1.0f), 32768u);
    EXPECT_EQ(wetThreshold(3.0f), 32768u);
    EXPECT_EQ(wetThreshold(1.0f / 32768.0f), 1u);
}

TEST(Year, WetDayDrawsOccurrenceExponentialThenNormalPair) {
    // Only integer 0 makes a day wet. Day 0 is wet: E from 16384 (ln 2), then
    // the pair gives y = +0.5 or -0.5 with s = 0.5, a rate of +-0.83255 with
    // mean 0 and sd 1. A negative rate gives 0 mm, not negative rain.
    MonthlyParams p{};
    setAll(p, {1.0f / 32768.0f, 0.0f, 1.0f, 100.0f});
    const struct {
        std::uint32_t x, y;
        float expected;
    } cases[] = {
        {8192, 24576, 2.0f * 0.6931472f / 0.8325546f},
        {24576, 8192, 0.0f},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> ints = {0, 16384, c.x, c.y};
        ints.resize(ints.size() + 364, 1);
        ScriptedStream st{ints};
        std::vector<float> row(365, -1.0f);
        const float total = generateYear(p, 2.0f, row.data(), st);
        EXPECT_FALSE(st.overrun);
        EXPECT_EQ(st.drawn(), ints.size());
        EXPECT_NEAR(row[0], c.expected, 1e-5);
        EXPECT_EQ(total, row[0]);
        EXPECT_GE(row[0], 0.0f);
    }
}

TEST(Year, AlwaysWetWithoutSpreadGivesScaledExponential) {
    MonthlyParams p{};
    setAll(p, {1.0f, 0.25f, 0.0f, 1e30f});
    std::vector<std::uint32_t> ints;
    for (std::uint32_t k = 0; k < 365; ++k) {
        ints.insert(ints.end(), {32767, 1 + 89 * k, 16484, 16584});
    }
    ScriptedStream st{ints};
    std::vector<float> row(365);
    generateYear(p, 1.3f, row.data(), st);
    EXPECT_FALSE(st.overrun);
    for (std::uint32_t k = 0; k < 365; ++k) {
        const double expected = 1.3 * -std::log((1 + 89 * k) / 32768.0) / 0.25;
        ASSERT_NEAR(row[k], expected, expected * 1e-6) << k;
    }
}

TEST(Year, BoundAppliesBeforeScaleAndCatchesInfiniteAmounts) {
    // rainMax 0: every wet day is 0 though its draws are made. Integer 0 for E
    // gives an infinite amount, which the bound turns into rainMax.
    MonthlyParams p{};
    setAll(p, {1.0f, 0.5f, 0.0f, 0.0f});
    ScriptedStream zeros{std::vector<std::uint32_t>(std::size_t{365} * 4, 16000)};
    std::vector<float> row(365, -1.0f);
    EXPECT_EQ(generateYear(p, 1.3f, row.data(), zeros), 0.0f);
    EXPECT_EQ(zeros.drawn(), 365u * 4);
    setAll(p, {1.0f, 0.5f, 0.0f, 10.0f});
    std::vector<std::uint32_t> ints(std::size_t{365} * 4, 16000);
    ints[1] = 0;  // E = +inf on 1 January
    ScriptedStream inf{ints};
    generateYear(p, 1.3f, row.data(), inf);
    EXPECT_EQ(row[0], 1.3f * 10.0f);
    for (std::size_t k = 1; k < 365; ++k) ASSERT_LT(row[k], 13.0f);
}

TEST(Year, TotalIsTheFloatSumOfTheRowInDayOrder) {
    MonthlyParams p{};
    plausible(p);
    RandomStream st;
    st.seed(11);
    std::vector<float> row(365);
    for (int i = 0; i < 200; ++i) {
        const float total = generateYear(p, 1.3f, row.data(), st);
        float sum = 0.0f;
        for (float v : row) {
            ASSERT_GE(v, 0.0f);
            sum += v;
        }
        ASSERT_EQ(total, sum);
    }
}

TEST(Year, CutoffConsumesTheSameStreamAndKeepsEveryYearBelowIt) {
    MonthlyParams p{};
    plausible(p);
    p[0].pWet = 1.0f;  // a wet January, with rates near 0 now and then
    p[0].rateSd = 0.15f;
    RandomStream full, cut;
    full.seed(5);
    cut.seed(5);
    std::vector<float> rowFull(365), rowCut(365);
    // The median total of these years as the cutoff.
    std::vector<float> totals;
    totals.reserve(301);
    RandomStream probe = full;
    for (int i = 0; i < 301; ++i) totals.push_back(generateYear(p, 1.0f, rowFull.data(), probe));
    std::nth_element(totals.begin(), totals.begin() + 150, totals.end());
    const float cutoff = totals[150];
    int below = 0, above = 0;
    for (int i = 0; i < 3000; ++i) {
        const float a = generateYear(p, 1.0f, rowFull.data(), full);
        const float b = generateYear(p, 1.0f, rowCut.data(), cut, cutoff);
        ASSERT_EQ(std::memcmp(full.s, cut.s, sizeof full.s), 0) << "candidate " << i;
        if (a < cutoff) {
            ++below;
            ASSERT_EQ(a, b);
            ASSERT_EQ(rowFull, rowCut);
        } else {
            ++above;
            ASSERT_GE(b, cutoff);
        }
    }
    EXPECT_GT(below, 100);
    EXPECT_GT(above, 100);
}


}  // namespace
