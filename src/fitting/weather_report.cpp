/*
 * Sets a weather record against a long simulation from the model fitted to it, and words the
 * outcome for the fit's report. weatherComparison generates rain first, then temperature and
 * radiation on top of that rain, and hands both samples to compareWeather. weatherFitText turns
 * the resulting rows and the fit's own figures into text.
 */
#include "fitting/weather_report.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "core/text.h"
#include "core/calendar.h"
#include "generation/daily_model.h"
#include "weather/solar.h"
#include "weather/weather_generator.h"

namespace rainseries {

std::vector<WeatherComparisonRow> weatherComparison(const DailyRecord& record,
                                                    const Station& station, double threshold,
                                                    std::uint64_t seed) {
    const std::size_t days = record.values.size();
    std::vector<double> srad = record.srad;
    // Radiation is estimated from the day's temperature range only when the record has none at
    // all. The remainder gives the day of the year, so index 365 is day 0 again; this relies on
    // years of exactly 365 days.
    if (srad.empty()) {
        srad.resize(days);
        for (std::size_t i = 0; i < days; ++i)
            srad[i] = hargreavesRadiation(record.tmax[i], record.tmin[i],
                                          station.latitude.value_or(0.0),
                                          station.elevation.value_or(0.0),
                                          static_cast<int>(i % kDaysPerYear));
    }
    const WeatherSample own{record.values, record.tmax, record.tmin, srad, threshold};

    // A 30-year record leads to 600 simulated years, enough for 20 blocks of the record's own
    // length.
    const std::size_t years = record.yearCount() * kWeatherComparisonBlocks;
    const std::vector<float> rain =
        candidateYears(station.model, station.scale, static_cast<long>(years), seed);
    // The identity order leaves the years in the sequence in which they were generated.
    std::vector<int> order(years);
    std::iota(order.begin(), order.end(), 0);
    const WeatherDays weather = generateWeather(station, rain.data(), order, seed, 0);
    // The generated series are copied into double vectors to match the record's sample.
    const std::vector<double> simRain(rain.begin(), rain.end());
    const std::vector<double> simTmax(weather.tmax.begin(), weather.tmax.end());
    const std::vector<double> simTmin(weather.tmin.begin(), weather.tmin.end());
    const std::vector<double> simSrad(weather.srad.begin(), weather.srad.end());
    // Generated days are wet above 0; their threshold is the model's.
    const WeatherSample simulated{simRain, simTmax, simTmin, simSrad, threshold,
                                  frostLine(record.tmin)};
    return compareWeather(own, simulated);
}

std::string weatherFitText(const WeatherFitResult& fit,
                           const std::vector<WeatherComparisonRow>& rows) {
    std::string text = "\ntemperature and radiation: fitted to " + std::to_string(fit.days) +
                       " days with rain, Tmax, Tmin and radiation; radiation " +
                       fit.radiationSource + "\n";
    // The share of each variable's spread that the months' anomalies take,
    // least and most over the months.
    const char* names[kWeatherVariables] = {"Tmax", "Tmin", "radiation"};
    std::string shares;
    for (std::size_t v = 0; v < kWeatherVariables; ++v) {
        // Starting at the opposite ends of a share's range lets the first month set both. Monthly
        // shares between 0.12 and 0.35 print as "12 to 35 %".
        double least = 1.0, most = 0.0;
        for (const WeatherMatrix& l : fit.model.monthlyAnomaly) {
            const double share = anomalyShare(l, v);
            least = std::min(least, share);
            most = std::max(most, share);
        }
        shares += std::string(v == 0 ? "" : ", ") + names[v] + " " + formatFixed(100.0 * least, 0) +
                  " to " + formatFixed(100.0 * most, 0) + " %";
    }
    text += "months' anomalies from year to year (beyond the days' persistence, about the "
            "record's trend): " +
            shares + " of the spread\n";
    // The count is taken from the constant, not from the rows, so the rows must come from
    // weatherComparison for the sentence to hold.
    text += "the record against " + std::to_string(kWeatherComparisonBlocks) +
            " simulated records of its length (90 % band: their 5th to 95th percentiles)\n";
    return text + weatherComparisonText(rows);
}

}  // namespace rainseries
