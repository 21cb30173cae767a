#include "output/dated_series.h"

#include <algorithm>

#include "core/calendar.h"
#include "generation/daily_model.h"
#include "generation/leap_day.h"

namespace rainseries {

namespace {

// 28 February's day of the model's year: the leap day takes its harmonics.
constexpr std::uint16_t kLastOfFebruary = monthStart(2) - 1;

}  // namespace

int yearLength(const SeriesDates& dates, std::size_t p) {
    return dates.calendar == SeriesCalendar::standard &&
                   isLeapYear(dates.startYear + static_cast<int>(p))
               ? kDaysPerYear + 1
               : kDaysPerYear;
}

std::size_t calendarDays(const SeriesDates& dates, std::size_t years) {
    std::size_t days = 0;
    for (std::size_t p = 0; p < years; ++p) days += static_cast<std::size_t>(yearLength(dates, p));
    return days;
}

DayDate DatedSeries::dateOf(int year, bool leap, int j) {
    DayDate date;
    date.year = year;
    date.dayOfYear = j + 1;
    if (leap && j == kLastOfFebruary + 1) {
        date.month = 2;
        date.day = 29;
        return date;
    }
    const int d = leap && j > kLastOfFebruary ? j - 1 : j;
    const int m = kMonthOfDay[static_cast<std::size_t>(d)];
    date.month = m + 1;
    date.day = d - monthStart(m) + 1;
    return date;
}

std::optional<DatedSeries> datedSeries(const Station& station, const float* rows,
                                       const std::vector<int>& order, std::uint64_t seed,
                                       int index, const SeriesDates& dates, std::string& reason,
                                       const WeatherGenerator* weather) {
    DatedSeries s;
    s.dates = dates;
    s.years = order.size();
    const bool standard = dates.calendar == SeriesCalendar::standard;
    DailyModel model = station.model;
    if (standard && loadParameters(model, reason) != ParamStatus::ok) return std::nullopt;
    RandomStream leapDays(leapDayStreamSeed(seed, index));
    const std::size_t days = calendarDays(dates, s.years);
    s.rain.reserve(days);
    s.modelDay.reserve(days);
    const int years = static_cast<int>(s.years);
    for (std::size_t p = 0; p < s.years; ++p) {
        const float* row = rows + static_cast<std::size_t>(order[p]) * kDaysPerYear;
        const bool leap = s.yearLength(p) > kDaysPerYear;
        for (std::uint16_t d = 0; d < kDaysPerYear; ++d) {
            s.rain.push_back(row[d]);
            s.modelDay.push_back(d);
            if (leap && d == kLastOfFebruary) {
                s.rain.push_back(leapDayRain(model, station.scale, row[d - 1], row[d],
                                             static_cast<int>(p), years, leapDays));
                s.modelDay.push_back(d);
            }
        }
    }
    if (weather != nullptr)
        s.weather = weather->generate(s.rain, s.modelDay, seed, index);
    else if (station.weather)
        s.weather = generateWeather(station, s.rain, s.modelDay, seed, index);
    return s;
}

}  // namespace rainseries
