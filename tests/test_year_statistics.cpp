// The per-year statistics that the check sums.
#include <gtest/gtest.h>

#include <vector>

#include "checking/year_statistics.h"
#include "core/calendar.h"

using namespace rainseries;

TEST(SummariseYear, CountsDaysTotalsAndSpells) {
    // Rain on 1 and 2 January (5 and 3 mm) and on 1 March (2 mm).
    std::vector<float> row(kDaysPerYear, 0.0f);
    row[0] = 5.0f;
    row[1] = 3.0f;
    row[59] = 2.0f;
    YearStatistics v;
    v.negative = true;  // reset by summariseYear
    summariseYear(row.data(), v);
    EXPECT_EQ(v.x[qWet(0)], 2.0);
    EXPECT_EQ(v.x[qPos(0)], 8.0);
    EXPECT_EQ(v.x[qSum(2)], 2.0);
    EXPECT_EQ(v.x[qWet(1)], 0.0);
    EXPECT_EQ(v.x[kQTotal], 10.0);
    EXPECT_EQ(v.totalF, 10.0f);
    EXPECT_EQ(v.largest[0], 5.0f);
    EXPECT_EQ(v.largest[1], 0.0f);
    EXPECT_FALSE(v.negative);
    // Wet: 2 days from 1 January (Dec-Feb), 1 day from 1 March (Mar-May).
    EXPECT_EQ(v.x[qCnt(0, 0)], 1.0);
    EXPECT_EQ(v.x[qLen(0, 0)], 2.0);
    EXPECT_EQ(v.x[qCnt(0, 1)], 1.0);
    EXPECT_EQ(v.longest[0][0], 2);
    // Dry: 57 days from 3 January, 305 days from 2 March to the end of the year.
    EXPECT_EQ(v.longest[1][0], 57);
    EXPECT_EQ(v.longest[1][1], 305);
    EXPECT_EQ(v.x[qBin(0, 1)], 1.0);   // the 2-day wet spell
    EXPECT_EQ(v.x[qBin(0, 0)], 1.0);   // the 1-day wet spell
    EXPECT_EQ(v.x[qBin(1, 12)], 1.0);  // 57 days: 31-60
    EXPECT_EQ(v.x[qBin(1, 13)], 1.0);  // 305 days: 61+
}

TEST(SummariseYear, NegativeValuesAreMarkedAndNotWet) {
    std::vector<float> row(kDaysPerYear, 0.0f);
    row[100] = -1.0f;
    YearStatistics v;
    summariseYear(row.data(), v);
    EXPECT_TRUE(v.negative);
    EXPECT_EQ(v.x[qWet(3)], 0.0);
    EXPECT_EQ(v.longest[1][0], kDaysPerYear);  // one dry spell from 1 January
}
