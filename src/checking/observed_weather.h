// The temperature and radiation rows of the observed comparison: the weather
// statistics of the fit's comparison (weatherStatistics) for the record and
// for the same blocks of generated years as the rain rows, with the record's
// missing days masked into each block and the same verdicts (observedRow).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checking/observed_comparison.h"
#include "rainseries/record.h"
#include "rainseries/station.h"
#include "weather/weather_generator.h"

namespace rainseries {

// One row: a statistic of one month.
struct ObservedWeatherRow {
    std::string statistic;  // "Tmax mean, dry days"
    std::string name;       // with its month: "Jan Tmax mean, dry days"
    std::string unit;       // "C", "MJ/m2", "" for a correlation or share
    std::string group;      // "temperature" or "radiation"
    int month = 0;          // 0 ... 11
    ObservedRow row;
};

struct ObservedWeather {
    // Lines that say why rows are left out (a variable the record lacks).
    std::vector<std::string> notes;
    std::vector<ObservedWeatherRow> rows;  // statistic by statistic, each January to December
    std::vector<std::string> offList, weakList;  // names of the OFF and weak rows
};

// Whether the record has a column of temperature or radiation at all.
bool recordHasWeather(const DailyRecord& record);

// The weather of each of `series` (kDaysPerYear rain values a year, in the
// order written) as the series files of a run seeded `seed` hold it:
// generateWeather with the series' index `indices[i]`, one after another.
// `station` has a weather model. Never fails.
WeatherDays generatedWeather(const Station& station, const std::vector<std::vector<float>>& series,
                             const std::vector<int>& indices, std::uint64_t seed);

// Compares the record's temperature and radiation with `weather` beside the
// generated `rain` (the years of series one after another, `seriesYears` each),
// cut into the blocks of `rain` (record.yearCount() years each, in order, a
// last partial block left out). A day is wet at `threshold` mm or more, on
// both sides. Each block gets the record's missing days of each variable (and
// of the rain, for the wet and dry days); lag-1 pairs are not made across the
// start of a series. Statistics of a variable the record has no column for are
// left out, with a note. The record holds at least one year, and `rain` at
// least two blocks (compareWithObserved succeeded). Never fails.
ObservedWeather compareWeatherWithObserved(const DailyRecord& record,
                                           const std::vector<float>& rain,
                                           const WeatherDays& weather, double threshold,
                                           const std::vector<long>& seriesYears);

}  // namespace rainseries
