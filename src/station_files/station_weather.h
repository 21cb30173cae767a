// The parts of a station file beside its rain model: where the station is
// (latitude, longitude, elevation) and its temperature and radiation
// ([temperature] and [radiation] tables).
#pragma once

#include <filesystem>
#include <string>

#include <toml++/toml.h>

#include "rainseries/station.h"

namespace rainseries {

// The station file keys of this part.
inline constexpr std::string_view kStationWeatherKeys[] = {"latitude", "longitude", "elevation",
                                                           "temperature", "radiation"};

// Reads the keys above from `table` (the station file's, `file` naming it)
// into `station`. Throws StationFileError naming line, key and reason for a
// coordinate out of range, an unknown key, a list not of its length, a
// [temperature] table without [radiation] or a latitude, or the reverse.
void readStationWeather(const toml::table& table, const std::filesystem::path& file,
                        Station& station);

}  // namespace rainseries
