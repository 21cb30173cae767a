// A series' days on the calendar it is written on: the model's 365-day years
// as they are, or dated years from a start year with 29 February in leap
// years; with the station's temperature and radiation beside the rain. What
// every dated format (CSV, NetCDF, the crop models' files) writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rainseries/generation.h"
#include "rainseries/station.h"
#include "weather/weather_generator.h"

namespace rainseries {

// Whether `year` of the Gregorian calendar has 29 February. Never fails.
constexpr bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days in written year `p` (0 ...) on the calendar `dates`: 365, or 366 in a
// leap year of the standard calendar; and in `years` years from the first.
// Never fail.
int yearLength(const SeriesDates& dates, std::size_t p);
std::size_t calendarDays(const SeriesDates& dates, std::size_t years);

// The date of one written day.
struct DayDate {
    int year = 1;       // the calendar's year (noLeap: 1 ... Y in the written order)
    int month = 1;      // 1 ... 12
    int day = 1;        // 1 ... 31
    int dayOfYear = 1;  // 1 ... 366
};

struct DatedSeries {
    SeriesDates dates{};
    std::size_t years = 0;
    std::vector<float> rain;                // mm, day by day
    std::vector<std::uint16_t> modelDay;    // each day's day of the model's year, 0 ... 364
    std::optional<WeatherDays> weather{};   // the station's weather, day by day

    // Days in written year `p` (0 ... years - 1): 365, or 366 in a leap year
    // of the standard calendar.
    int yearLength(std::size_t p) const { return rainseries::yearLength(dates, p); }
    // Calls f(k, date) for each day k in order. Never fails.
    template <class F>
    void forEachDay(F&& f) const {
        std::size_t k = 0;
        for (std::size_t p = 0; p < years; ++p) {
            const int year = firstYear() + static_cast<int>(p);
            const int length = yearLength(p);
            for (int j = 0; j < length; ++j, ++k) f(k, dateOf(year, length == 366, j));
        }
    }
    int firstYear() const {
        return dates.calendar == SeriesCalendar::standard ? dates.startYear : 1;
    }
    // Day `j` (0 ...) of `year`, a leap year or not. Never fails.
    static DayDate dateOf(int year, bool leap, int j);
};

// Series `index` of a run seeded `seed` of `station`: the years of `rows` in
// `order` on the calendar `dates`, its leap days drawn (leapDayRain from the
// stream leapDayStreamSeed(seed, index), a classic model's parameter file
// read for February's parameters), and its weather (generateWeather over the
// written days, by `weather` when given: the station's, made once for its
// series) when the station has a weather model. Returns nothing with `reason`
// set when a classic model's parameter file cannot be read.
std::optional<DatedSeries> datedSeries(const Station& station, const float* rows,
                                       const std::vector<int>& order, std::uint64_t seed,
                                       int index, const SeriesDates& dates, std::string& reason,
                                       const WeatherGenerator* weather = nullptr);

}  // namespace rainseries
