#include "checking/observed_weather.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "checking/observed_statistics.h"
#include "core/calendar.h"
#include "weather/weather_statistics.h"

namespace rainseries {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool measured(const DailyRecord& record, WeatherColumns needs) {
    switch (needs) {
        case WeatherColumns::tmax:
            return !record.tmax.empty();
        case WeatherColumns::tmin:
            return !record.tmin.empty();
        case WeatherColumns::temperature:
            return !record.tmax.empty() && !record.tmin.empty();
        case WeatherColumns::radiation:
            return !record.srad.empty();
    }
    return false;
}

// A column of the record, not-a-number throughout where it has none.
std::vector<double> columnOrMissing(const std::vector<double>& column, std::size_t days) {
    return column.empty() ? std::vector<double>(days, kNaN) : column;
}

// The lines saying which rows the record's columns leave out.
std::vector<std::string> leftOut(const DailyRecord& record) {
    std::vector<std::string> notes;
    if (record.tmax.empty() && record.tmin.empty())
        notes.emplace_back("no temperature rows: the record has no Tmax or Tmin column");
    else if (record.tmax.empty())
        notes.emplace_back(
            "no Tmax rows (nor the Tmax-Tmin correlation): the record has no Tmax column");
    else if (record.tmin.empty())
        notes.emplace_back("no Tmin rows (nor the Tmax-Tmin correlation, the frost days): the "
                           "record has no Tmin column");
    if (record.srad.empty())
        notes.emplace_back("no radiation rows: the record has no radiation column");
    return notes;
}

}  // namespace

bool recordHasWeather(const DailyRecord& record) {
    return !record.tmax.empty() || !record.tmin.empty() || !record.srad.empty();
}

WeatherDays generatedWeather(const Station& station, const std::vector<std::vector<float>>& series,
                             const std::vector<int>& indices, std::uint64_t seed) {
    WeatherDays all;
    const WeatherGenerator generator(station);  // the station's year worked out once
    WeatherDays days;
    for (std::size_t s = 0; s < series.size(); ++s) {
        // The years as written: the file's order is the order of its lines.
        std::vector<int> order(series[s].size() / kDaysPerYear);
        std::iota(order.begin(), order.end(), 0);
        generator.generate(series[s].data(), order, seed, indices[s], days);
        all.tmax.insert(all.tmax.end(), days.tmax.begin(), days.tmax.end());
        all.tmin.insert(all.tmin.end(), days.tmin.begin(), days.tmin.end());
        all.srad.insert(all.srad.end(), days.srad.begin(), days.srad.end());
    }
    return all;
}

ObservedWeather compareWeatherWithObserved(const DailyRecord& record,
                                           const std::vector<float>& rain,
                                           const WeatherDays& weather, double threshold,
                                           const std::vector<long>& seriesYears) {
    ObservedWeather out;
    out.notes = leftOut(record);
    const std::size_t years = record.yearCount();
    const std::size_t length = years * kDaysPerYear;
    const std::size_t blocks = length > 0 ? rain.size() / length : 0;

    const std::vector<double> tmax = columnOrMissing(record.tmax, length);
    const std::vector<double> tmin = columnOrMissing(record.tmin, length);
    const std::vector<double> srad = columnOrMissing(record.srad, length);
    const WeatherSample own{record.values, tmax, tmin, srad, threshold};
    const std::vector<WeatherStatistic> observed = weatherStatistics(own, 0, length);
    const double frost = frostLine(tmin);

    // Each block with the record's missing days of each variable.
    std::vector<std::vector<double>> values(observed.size(), std::vector<double>(blocks));
    std::vector<double> blockRain(length), blockTmax(length), blockTmin(length), blockSrad(length);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t at = b * length;
        const auto masked = [&](const auto& from, const std::vector<double>& mask,
                                std::vector<double>& to) {
            for (std::size_t i = 0; i < length; ++i)
                to[i] = std::isnan(mask[i]) ? kNaN : static_cast<double>(from[at + i]);
        };
        masked(rain, record.values, blockRain);
        masked(weather.tmax, tmax, blockTmax);
        masked(weather.tmin, tmin, blockTmin);
        masked(weather.srad, srad, blockSrad);
        const WeatherSample block{blockRain, blockTmax, blockTmin, blockSrad, threshold, frost};
        const std::vector<WeatherStatistic> stats =
            weatherStatistics(block, 0, length, blockSeriesStarts(seriesYears, b, years));
        for (std::size_t r = 0; r < stats.size(); ++r) values[r][b] = stats[r].value;
    }

    // Statistic by statistic, each January to December.
    for (std::size_t k = 0; k < kWeatherStatisticsPerMonth; ++k)
        for (std::size_t m = 0; m < 12; ++m) {
            const std::size_t r = m * kWeatherStatisticsPerMonth + k;
            const WeatherStatistic& s = observed[r];
            if (!measured(record, s.needs)) continue;
            ObservedWeatherRow row;
            row.statistic = s.name;
            row.name = monthAbbreviation(s.month) + " " + s.name;
            row.unit = s.unit;
            row.group = s.needs == WeatherColumns::radiation ? "radiation" : "temperature";
            row.month = s.month;
            row.row = observedRow(s.value, values[r]);
            if (row.row.verdict == ObservedVerdict::off) out.offList.push_back(row.name);
            if (row.row.verdict == ObservedVerdict::weak) out.weakList.push_back(row.name);
            out.rows.push_back(std::move(row));
        }
    return out;
}

}  // namespace rainseries
