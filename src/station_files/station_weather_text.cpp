#include "station_files/station_weather_text.h"

#include <charconv>
#include <utility>

namespace rainseries {

namespace {

std::string shortest(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return {buf, res.ptr};
}

template <std::size_t N>
std::string listText(const std::array<double, N>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) text += ", ";
        text += shortest(values[i]);
    }
    return text + "]";
}

}  // namespace

std::string stationPlaceText(const Station& station) {
    std::string text;
    if (station.latitude) text += "latitude = " + shortest(*station.latitude) + "\n";
    if (station.longitude) text += "longitude = " + shortest(*station.longitude) + "\n";
    if (station.elevation) text += "elevation = " + shortest(*station.elevation) + "\n";
    return text;
}

std::string stationWeatherText(const Station& station) {
    if (!station.weather) return {};
    const WeatherModel& m = *station.weather;
    std::string text =
        "\n# Tmax and Tmin (degrees C) through the year, on dry and on wet days: each list "
        "is c0, then the\n# cosine and sine terms of 2 pi k d / 365 for k = 1 ... 5 (d = 0 on "
        "1 January)\n[temperature]\n";
    // The lists of a variable with `prefix`: the required ones, or the
    // optional ones when they are not all 0.
    const auto lists = [&text](const WeatherVariable& v, const char* prefix, bool optional) {
        if (optional && !hasWeatherDayShifts(v)) return;
        for (const WeatherPart& part : kWeatherParts)
            if (part.optional == optional)
                text += std::string(prefix) + part.key + " = " + listText(v.*part.member) + "\n";
    };
    for (const bool optional : {false, true}) {
        lists(m.variables[0], "tmax_", optional);
        lists(m.variables[1], "tmin_", optional);
    }
    // One A and B for all pairs of states are written as files written
    // before the pairs were told apart have them.
    bool onePair = true;
    for (std::size_t month = 0; month < m.a.size(); ++month)
        for (std::size_t p = 1; p < kWeatherStatePairs; ++p)
            onePair = onePair && m.a[month][p] == m.a[month][0] && m.b[month][p] == m.b[month][0];
    text += "# standardised residuals of Tmax, Tmin and radiation: z(t) = A z(t-1) + B e(t), "
            "A and B of\n# the day's month, January first, each row by row";
    text += onePair ? "\n"
                    : ", and of the states of the day before\n# and the day (residual_a_dry_wet: "
                      "a wet day after a dry one)\n";
    for (const auto& [key, matrices] : {std::pair{"residual_a", &m.a}, std::pair{"residual_b", &m.b}})
        for (std::size_t p = 0; p < (onePair ? 1 : kWeatherStatePairs); ++p) {
            text += key;
            if (!onePair) text += std::string("_") + kWeatherStatePairNames[p];
            text += " = [\n";
            for (const auto& month : *matrices) text += "    " + listText(month[p]) + ",\n";
            text += "]\n";
        }
    bool anomalies = false;
    for (const WeatherMatrix& month : m.monthlyAnomaly)
        for (const double l : month) anomalies = anomalies || l != 0.0;
    if (anomalies) {
        text += "# each month of each year adds L u to its days' residuals (u three standard "
                "normal draws,\n# L the month's, row by row), whose own spread is scaled by "
                "sqrt(1 - (L L')(v, v))\nmonthly_anomaly = [\n";
        for (const WeatherMatrix& month : m.monthlyAnomaly) text += "    " + listText(month) + ",\n";
        text += "]\n";
    }
    text += "\n# radiation as a share of the day's extraterrestrial radiation, as Tmax and Tmin\n"
            "[radiation]\n";
    text += std::string("source = \"") + (m.radiationEstimated ? "estimated" : "measured") + "\"\n";
    lists(m.variables[2], "", false);
    lists(m.variables[2], "", true);
    return text;
}

}  // namespace rainseries
