// The text of a station file's parts beside its rain model: where the station
// is, and its [temperature] and [radiation] tables.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string>

#include "rainseries/station.h"

namespace rainseries {

// The lists of one weather variable, in the order the tables write them
// (prefixed tmax_ and tmin_ in [temperature]).
inline constexpr const char* kWeatherParts[] = {
    "mean_dry",        "mean_wet",        "after_wet_dry", "after_wet_wet",
    "before_wet_dry",  "before_wet_wet",  "sd_dry",        "sd_wet"};
inline constexpr std::size_t kWeatherPartCount = std::size(kWeatherParts);

// The part `i` of kWeatherParts of `v`.
inline Harmonics& weatherPart(WeatherVariable& v, std::size_t i) {
    switch (i) {
        case 0: return v.meanDry;
        case 1: return v.meanWet;
        case 2: return v.afterWetDry;
        case 3: return v.afterWetWet;
        case 4: return v.beforeWetDry;
        case 5: return v.beforeWetWet;
        case 6: return v.sdDry;
        default: return v.sdWet;
    }
}
inline const Harmonics& weatherPart(const WeatherVariable& v, std::size_t i) {
    return weatherPart(const_cast<WeatherVariable&>(v), i);  // NOLINT: the same parts, read
}

// The optional lists of one weather variable, after those above: the shifts by
// a wet day just before and just after. A table without them has shifts of 0;
// shifts all 0 are not written.
inline constexpr const char* kWeatherDayParts[] = {"after_wet_day_dry", "after_wet_day_wet",
                                                   "before_wet_day_dry", "before_wet_day_wet"};
inline constexpr std::size_t kWeatherDayPartCount = std::size(kWeatherDayParts);

// The part `i` of kWeatherDayParts of `v`.
inline Harmonics& weatherDayPart(WeatherVariable& v, std::size_t i) {
    switch (i) {
        case 0: return v.afterWetDayDry;
        case 1: return v.afterWetDayWet;
        case 2: return v.beforeWetDayDry;
        default: return v.beforeWetDayWet;
    }
}
inline const Harmonics& weatherDayPart(const WeatherVariable& v, std::size_t i) {
    return weatherDayPart(const_cast<WeatherVariable&>(v), i);  // NOLINT: the same parts, read
}

// Whether `v` has a shift by a wet day just before or after that is not 0.
inline bool hasWeatherDayShifts(const WeatherVariable& v) {
    for (std::size_t i = 0; i < kWeatherDayPartCount; ++i)
        for (const double c : weatherDayPart(v, i))
            if (c != 0.0) return true;
    return false;
}

// The coordinates' lines (those known), for the head of a station file.
std::string stationPlaceText(const Station& station);

// The [temperature] and [radiation] tables of a station with a weather
// model; empty for one without.
std::string stationWeatherText(const Station& station);

}  // namespace rainseries
