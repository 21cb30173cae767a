#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/calendar.h"
#include "generation/leap_day.h"
#include "output/dated_series.h"
#include "rainseries/station.h"

using namespace rainseries;

namespace {

struct DateCase {
    bool leap;
    int j;
    int month, day;
};

TEST(DatedSeries, DaysOfTheYearAreDatedWithTheLeapDayInLeapYearsOnly) {
    const DateCase cases[] = {
        {false, 0, 1, 1},   {false, 58, 2, 28}, {false, 59, 3, 1},  {false, 364, 12, 31},
        {true, 58, 2, 28},  {true, 59, 2, 29},  {true, 60, 3, 1},   {true, 365, 12, 31},
    };
    for (const DateCase& c : cases) {
        const DayDate date = DatedSeries::dateOf(2000, c.leap, c.j);
        EXPECT_EQ(date.month, c.month) << c.leap << " day " << c.j;
        EXPECT_EQ(date.day, c.day) << c.leap << " day " << c.j;
        EXPECT_EQ(date.dayOfYear, c.j + 1);
    }
    EXPECT_TRUE(isLeapYear(2000));
    EXPECT_TRUE(isLeapYear(2024));
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_FALSE(isLeapYear(2023));
}

MarkovModel februaryChain(float afterDry, float afterWet) {
    MarkovModel model;
    model.threshold = 0.5;
    for (MarkovMonth& m : model.months) {
        m.pWetDry = 0.9f;  // other months must not matter
        m.pWetWet = 0.9f;
        m.shape = 0.8;
        m.scale = 4.0;
    }
    model.months[1].pWetDry = afterDry;
    model.months[1].pWetWet = afterWet;
    return model;
}

TEST(LeapDay, FollowsFebruarysChainAfterTheDayBefore) {
    RandomStream stream(3);
    const DailyModel always(februaryChain(0.0f, 1.0f));
    int wetAfterWet = 0, wetAfterDry = 0;
    for (int i = 0; i < 200; ++i) {
        const float afterWet = leapDayRain(always, 2.0f, 0.0f, 1.2f, 0, 1, stream);
        EXPECT_GE(afterWet, 2.0f * 0.5f);  // the threshold times the scale at least
        wetAfterWet += afterWet > 0.0f;
        wetAfterDry += leapDayRain(always, 2.0f, 0.0f, 0.0f, 0, 1, stream) > 0.0f;
    }
    EXPECT_EQ(wetAfterWet, 200);
    EXPECT_EQ(wetAfterDry, 0);
    // February's chance after a dry day, not the other months'.
    const DailyModel third(februaryChain(0.3f, 0.6f));
    int wet = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) wet += leapDayRain(third, 1.0f, 0.0f, 0.0f, 0, 1, stream) > 0.0f;
    EXPECT_NEAR(static_cast<double>(wet) / draws, 0.3, 0.015);
}

TEST(LeapDay, ClassicModelDrawsFebruarysWetShare) {
    ClassicModel classic;
    MonthlyParams months{};
    for (MonthParams& m : months) m = {1.0f, 0.5f, 0.05f, 200.0f};
    months[1].pWet = 0.0f;
    classic.months = months;
    RandomStream stream(9);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(leapDayRain(DailyModel(classic), 1.0f, 5.0f, 5.0f, 0, 1, stream), 0.0f);
    months[1].pWet = 1.0f;
    classic.months = months;
    for (int i = 0; i < 100; ++i)
        EXPECT_GT(leapDayRain(DailyModel(classic), 1.0f, 0.0f, 0.0f, 0, 1, stream), 0.0f);
}

TEST(DatedSeries, StandardCalendarAddsLeapDaysAndKeepsTheModelsDays) {
    Station station;
    station.model = februaryChain(0.5f, 0.5f);
    std::vector<float> rows(std::size_t{3} * kDaysPerYear);
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = static_cast<float>(k % 7);
    const std::vector<int> order = {2, 0, 1};
    std::string reason;
    SeriesDates dates;
    const auto noLeap = datedSeries(station, rows.data(), order, 5, 0, dates, reason);
    dates = {SeriesCalendar::standard, 2023};  // 2023, 2024 (leap), 2025
    const auto dated = datedSeries(station, rows.data(), order, 5, 0, dates, reason);
    ASSERT_TRUE(noLeap && dated) << reason;
    EXPECT_EQ(noLeap->rain.size(), 3u * kDaysPerYear);
    ASSERT_EQ(dated->rain.size(), 3u * kDaysPerYear + 1);
    for (std::size_t p = 0; p < order.size(); ++p)
        for (std::size_t d = 0; d < kDaysPerYear; ++d)
            EXPECT_EQ(noLeap->rain[p * kDaysPerYear + d],
                      rows[static_cast<std::size_t>(order[p]) * kDaysPerYear + d]);
    // The leap year's days after 28 February move on by one.
    const std::size_t leapYear = kDaysPerYear;
    const std::size_t feb28 = leapYear + monthStart(2) - 1;
    EXPECT_EQ(dated->rain[feb28], noLeap->rain[feb28]);
    EXPECT_EQ(dated->rain[feb28 + 2], noLeap->rain[feb28 + 1]);
    EXPECT_EQ(dated->rain.back(), noLeap->rain.back());
    EXPECT_EQ(dated->modelDay[feb28 + 1], dated->modelDay[feb28]);
    std::vector<int> leapDays;
    dated->forEachDay([&](std::size_t, const DayDate& date) {
        if (date.month == 2 && date.day == 29) leapDays.push_back(date.year);
    });
    EXPECT_EQ(leapDays, std::vector<int>{2024});
}

}  // namespace
