// The shape of a run as every part of it sees it: how many series of how many
// years, from which seed and which first index, on which streams. The public
// options stay flat (`{.years = 30, .series = 100}`); the run, its writers and
// the NetCDF file's attributes hold this one value, made once from them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "rainseries/generation.h"

namespace rainseries {

struct RunShape {
    int years = 0;           // years per series, at least 1
    int series = 0;          // number of series; none when 0 or less
    std::uint64_t seed = 0;  // seeds the run's random stream
    int firstIndex = 0;      // index of the first series: <code>_<firstIndex>_rain.txt
    // Independent: each series starts its stream (and the stratified rule's)
    // afresh from seriesStreamSeed(seed, index).
    SeriesStreams streams = SeriesStreams::sequential;

    // The index of the last series (the first when there are none).
    int lastIndex() const { return firstIndex + std::max(series, 1) - 1; }
};

}  // namespace rainseries
