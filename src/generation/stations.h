// Stations: what the generator needs to know of a weather station besides its
// monthly parameters, and the catalogue of the seventeen built-in stations.
#pragma once

#include "generation/class_table.h"
#include "rainseries/station.h"

namespace rainseries {

// The catalogue station of a menu number; the fallback station (code Somewh,
// scale 1, no check) for 0, negative numbers and numbers above 17. Its
// parameters come from <code>.txt in the working folder. Never fails.
const Station& catalogueStation(int number);

}  // namespace rainseries
