#include "weather/solar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/calendar.h"

namespace rainseries {

double extraterrestrialRadiation(double latitude, int day) {
    constexpr double kSolarConstant = 0.0820;  // MJ m-2 min-1
    const double pi = std::numbers::pi;
    const double j = day + 1;  // the day of the year, 1 ... 365
    const double phi = latitude * pi / 180.0;
    const double inverseDistance = 1.0 + 0.033 * std::cos(2.0 * pi * j / kDaysPerYear);
    const double declination = 0.409 * std::sin(2.0 * pi * j / kDaysPerYear - 1.39);
    const double sunset =
        std::acos(std::clamp(-std::tan(phi) * std::tan(declination), -1.0, 1.0));
    const double ra = 24.0 * 60.0 / pi * kSolarConstant * inverseDistance *
                      (sunset * std::sin(phi) * std::sin(declination) +
                       std::cos(phi) * std::cos(declination) * std::sin(sunset));
    return std::max(ra, 0.0);
}

double clearSkyRadiation(double latitude, double elevation, int day) {
    return (0.75 + 2e-5 * elevation) * extraterrestrialRadiation(latitude, day);
}

double hargreavesRadiation(double tmax, double tmin, double latitude, double elevation, int day) {
    if (std::isnan(tmax) || std::isnan(tmin)) return std::nan("");
    const double estimate = kHargreaves * std::sqrt(std::max(tmax - tmin, 0.0)) *
                            extraterrestrialRadiation(latitude, day);
    return std::min(estimate, clearSkyRadiation(latitude, elevation, day));
}

}  // namespace rainseries
