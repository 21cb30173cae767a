// The sun's part in a day's radiation, by the formulas of FAO Irrigation and
// Drainage Paper 56 (Allen et al. 1998, eqs. 21-25 and 37): the
// extraterrestrial radiation of a latitude and a day, the clear-sky bound
// below it, and the temperature-range estimate of Hargreaves and Samani
// (eq. 50) where a record has no radiation. Written here: a dozen lines of
// published formulas, which no packaged library offers.
#pragma once

namespace rainseries {

// Extraterrestrial radiation (MJ m-2 day-1) at `latitude` (degrees, north
// positive) on day `day` of a 365-day year (0: 1 January). Never fails.
double extraterrestrialRadiation(double latitude, int day);

// Clear-sky radiation (MJ m-2 day-1): (0.75 + 2e-5 `elevation` m) times the
// extraterrestrial radiation. Never fails.
double clearSkyRadiation(double latitude, double elevation, int day);

// The Hargreaves-Samani estimate of a day's radiation (MJ m-2 day-1):
// kHargreaves x sqrt(tmax - tmin) x the extraterrestrial radiation, at most
// the clear-sky radiation; not a number when a temperature is missing.
inline constexpr double kHargreaves = 0.16;  // an interior site's coefficient
double hargreavesRadiation(double tmax, double tmin, double latitude, double elevation, int day);

}  // namespace rainseries
