// Networks of stations: stations whose days co-occur, each keeping its own
// model, joined by the correlations of the fields that drive their rain (and
// their weather), month by month.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rainseries/observers.h"
#include "rainseries/station.h"

namespace rainseries {

// A correlation matrix over a network's stations, in the network's order:
// size x size values, row by row.
struct Correlations {
    int size = 0;
    std::vector<double> values{};

    double operator()(int i, int j) const {
        return values[static_cast<std::size_t>(i) * static_cast<std::size_t>(size) +
                      static_cast<std::size_t>(j)];
    }
    // The correlations of `size` stations that are independent (the identity).
    static Correlations independent(int size);
};

// One station of a network.
struct NetworkStation {
    Station station{};
    std::filesystem::path file{};  // its station file, as the network file reaches it
    // Days the station's record is dated after the network's days: -1 for a
    // gauge read in the morning that dates the day before's rain to the day
    // it is read (its day d is the network's day d - 1), 0 for most. -1, 0 or 1.
    int dayShift = 0;
};

// Stations whose days co-occur. Each station keeps its own model; on each day
// the uniforms that drive the stations' wet or dry days come from one latent
// Gaussian vector with the month's `occurrence` correlations, those of their
// wet days' amounts from another with the month's `amounts` correlations, and
// the stations' year factors from one with `year`'s; the weather's
// innovations, for stations with a weather model, with the month's `weather`
// correlations.
struct Network {
    std::string name{};
    std::vector<NetworkStation> stations{};
    std::array<Correlations, 12> occurrence{};  // January first
    std::array<Correlations, 12> amounts{};
    Correlations year{};
    // Present when every station has a weather model.
    std::optional<std::array<Correlations, 12>> weather{};
};

// Reads the network file at `path` (TOML):
//
//   name = "Trentino"                       # optional
//   [[station]]
//   file = "T0129.toml"                     # its station file, relative to this file
//   day_shift = -1                          # optional, -1, 0 (default) or 1
//   [[station]]
//   file = "T0133.toml"
//   ...
//   [correlations]                          # rows and columns in the stations' order
//   occurrence = [[1, 0.72], [0.72, 1]]     # one matrix for every month, or
//   amounts = [[[1, 0.61], [0.61, 1]], ...] #   a list of twelve, January first
//   year = [[1, 0.55], [0.55, 1]]           # one matrix
//   weather = [[1, 0.8], [0.8, 1]]          # optional: stations with weather
//
// and every station file it names (loadStation). Throws Error (invalid, exit
// status 2; notFound or unreadable for a file that cannot be read) naming the
// file, line, key and reason for: text that is not TOML, an unknown key, no
// station, a station file that cannot be read or used, two stations with the
// same code, a station with a class table (quota rejection of whole years
// would break the days' co-occurrence), a matrix whose size is not the number
// of stations, that is not symmetric, whose diagonal is not 1, whose values
// lie outside -1 ... 1, or that is not positive definite; weather
// correlations where a station has no weather model. Station files' warnings
// go to `warnings` (may be null).
Network loadNetwork(const std::filesystem::path& path, Diagnostics* warnings = nullptr);

}  // namespace rainseries
