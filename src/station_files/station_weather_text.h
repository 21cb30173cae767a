// The text of a station file's parts beside its rain model: where the station
// is, and its [temperature] and [radiation] tables.
#pragma once

#include <array>
#include <string>

#include "rainseries/station.h"

namespace rainseries {

// What a station's place may be, as its station file gives it: the key and
// the range of the latitude (degrees north), the longitude (degrees east)
// and the elevation (metres).
struct PlaceRange {
    const char* key;
    double low, high;
};
inline constexpr PlaceRange kLatitudeRange{"latitude", -90.0, 90.0};
inline constexpr PlaceRange kLongitudeRange{"longitude", -180.0, 360.0};
inline constexpr PlaceRange kElevationRange{"elevation", -500.0, 9000.0};

// One list of a weather variable in a station file: its key (prefixed tmax_
// and tmin_ in [temperature]), its member, and whether a table may leave it
// out. The optional lists are the shifts by a wet day just before and just
// after: a table without them has shifts of 0, and shifts all 0 are not
// written.
struct WeatherPart {
    const char* key;
    Harmonics WeatherVariable::*member;
    bool optional;
};

// The lists in the order the tables write them: the required ones, then the
// optional ones.
inline constexpr WeatherPart kWeatherParts[] = {
    {"mean_dry", &WeatherVariable::meanDry, false},
    {"mean_wet", &WeatherVariable::meanWet, false},
    {"after_wet_dry", &WeatherVariable::afterWetDry, false},
    {"after_wet_wet", &WeatherVariable::afterWetWet, false},
    {"before_wet_dry", &WeatherVariable::beforeWetDry, false},
    {"before_wet_wet", &WeatherVariable::beforeWetWet, false},
    {"sd_dry", &WeatherVariable::sdDry, false},
    {"sd_wet", &WeatherVariable::sdWet, false},
    {"after_wet_day_dry", &WeatherVariable::afterWetDayDry, true},
    {"after_wet_day_wet", &WeatherVariable::afterWetDayWet, true},
    {"before_wet_day_dry", &WeatherVariable::beforeWetDayDry, true},
    {"before_wet_day_wet", &WeatherVariable::beforeWetDayWet, true},
};

// The pairs of states in the keys of the residuals' A and B, the day
// before's first: residual_a_dry_wet is A for a wet day after a dry one.
inline constexpr const char* kWeatherStatePairNames[kWeatherStatePairs] = {"dry_dry", "dry_wet",
                                                                           "wet_dry", "wet_wet"};

// Whether `v` has a shift by a wet day just before or after that is not 0.
inline bool hasWeatherDayShifts(const WeatherVariable& v) {
    for (const WeatherPart& part : kWeatherParts)
        if (part.optional)
            for (const double c : v.*part.member)
                if (c != 0.0) return true;
    return false;
}

// The coordinates' lines (those known), for the head of a station file.
std::string stationPlaceText(const Station& station);

// The [temperature] and [radiation] tables of a station with a weather
// model; empty for one without.
std::string stationWeatherText(const Station& station);

}  // namespace rainseries
