// Month parameters that meet the normals for given spread, bound and wet-day
// factors.
#pragma once

#include "fitting/target_fit.h"
#include "formats/parameter_file.h"

namespace rainseries {

// Month parameters for a given rate spread (rateSd / rateMean), bound factor
// (rainMax / the month's mean amount per wet day) and wet-day factor: pWet and
// rateMean are set so that the month's expected wet days (amount >= threshold)
// equal the normals' times `wetFactor` and its expected total the normals'
// times `level` (amounts before the scale factor target.scale). Where no
// rateMean gives the month's amount per wet day with that bound, the bound is
// lowered until one does. A month without rain gets pWet 0. Returns false when
// some month cannot be met (pWet would exceed 1).
bool monthParamsFor(const DeriveTarget& target, double level, double spread, double capFactor,
                    double wetFactor, MonthlyParams& params);

}  // namespace rainseries
