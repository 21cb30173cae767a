// The part of a fit's report on the weather beside the rain: how it was
// fitted, and the record against the model's 90 % band for a record of its
// length, per month and statistic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rainseries/record.h"
#include "rainseries/station.h"
#include "weather/weather_fit.h"
#include "weather/weather_statistics.h"

namespace rainseries {

// Blocks of the record's length that the comparison simulates, and their seed.
inline constexpr int kWeatherComparisonBlocks = 20;
inline constexpr std::uint64_t kWeatherComparisonSeed = 1;

// `station` (with its rain model and weather fitted to `record`) simulated for
// kWeatherComparisonBlocks times the record's years from `seed`, and compared
// with the record (its radiation estimated as the fit did where it has none).
std::vector<WeatherComparisonRow> weatherComparison(const DailyRecord& record,
                                                    const Station& station, double threshold,
                                                    std::uint64_t seed);

// The report's part: the fit and the comparison's table.
std::string weatherFitText(const WeatherFitResult& fit,
                           const std::vector<WeatherComparisonRow>& rows);

}  // namespace rainseries
