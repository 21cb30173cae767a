#include "output/crop_weather_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "formats/value_format.h"

namespace rainseries {

MonthlyTemperature monthlyTemperature(const DatedSeries& series) {
    std::array<double, kMonths> sum{};
    std::array<long, kMonths> days{};
    const WeatherDays& w = *series.weather;
    series.forEachDay([&](std::size_t k, const DayDate& date) {
        const auto m = static_cast<std::size_t>(date.month - 1);
        sum[m] += 0.5 * (static_cast<double>(w.tmax[k]) + static_cast<double>(w.tmin[k]));
        ++days[m];
    });
    MonthlyTemperature t;
    double low = 0.0, high = 0.0;
    for (std::size_t m = 0; m < kMonths; ++m) {
        const double mean = days[m] > 0 ? sum[m] / static_cast<double>(days[m]) : 0.0;
        t.tav += mean / kMonths;
        low = m == 0 ? mean : std::min(low, mean);
        high = m == 0 ? mean : std::max(high, mean);
    }
    t.amp = high - low;
    return t;
}

std::string cropWeatherFileName(CropWeatherFormat format, std::string_view code, int index) {
    std::string name(code);
    name += '_';
    name += std::to_string(index);
    name += format == CropWeatherFormat::apsim ? "_weather.met" : "_weather.WTH";
    return name;
}

namespace {

// Appends `value` to a tenth, right-aligned in `width` characters.
void appendField(std::string& text, float value, std::size_t width) {
    char buf[kValueRoom];
    const auto length = static_cast<std::size_t>(formatTenths(buf, value) - buf);
    if (length < width) text.append(width - length, ' ');
    text.append(buf, length);
}

// printf into a string (lines of a few numbers).
template <class... A>
std::string formatted(const char* format, A... values) {
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, format, values...);
    return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, 255)));
}

// Appends a line a day: the date as `dateText` writes it, then radiation,
// Tmax, Tmin and rain, right-aligned in `widths`.
template <class DateText>
void appendDays(std::string& text, const DatedSeries& series,
                const std::array<std::size_t, 4>& widths, DateText&& dateText) {
    const WeatherDays& w = *series.weather;
    series.forEachDay([&](std::size_t k, const DayDate& date) {
        text += dateText(date);
        appendField(text, w.srad[k], widths[0]);
        appendField(text, w.tmax[k], widths[1]);
        appendField(text, w.tmin[k], widths[2]);
        appendField(text, series.rain[k], widths[3]);
        text += '\n';
    });
}

std::string apsimText(const Station& station, const DatedSeries& series, std::string_view note) {
    const MonthlyTemperature t = monthlyTemperature(series);
    std::string text = "[weather.met.weather]\n!station = ";
    text += station.code;
    text += ' ';
    text += station.name;
    text += "\n!";
    text += note;
    text += '\n';
    text += formatted("latitude = %.4f (DECIMAL DEGREES)\n", station.latitude.value_or(0.0));
    if (station.longitude)
        text += formatted("longitude = %.4f (DECIMAL DEGREES)\n", *station.longitude);
    text += formatted("tav = %.2f (oC) ! annual average ambient temperature\n", t.tav);
    text += formatted("amp = %.2f (oC) ! annual amplitude in mean monthly temperature\n", t.amp);
    text += "\nyear   day     radn    maxt    mint    rain\n";
    text += "  ()    ()  (MJ/m^2)   (oC)    (oC)    (mm)\n";
    appendDays(text, series, {9, 8, 8, 8}, [](const DayDate& date) {
        return formatted("%4d %5d", date.year, date.dayOfYear);
    });
    return text;
}

// The four letters of a DSSAT site code (INSI): the station code's letters
// and digits, upper case, filled up with X.
std::string siteCode(const std::string& code) {
    std::string insi;
    for (const char c : code)
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && insi.size() < 4)
            insi += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    insi.resize(4, 'X');
    return insi;
}

std::string dssatText(const Station& station, const DatedSeries& series, std::string_view note) {
    const MonthlyTemperature t = monthlyTemperature(series);
    // Two-digit years name a day unambiguously over 100 years at most.
    const bool longDates = series.years > 100;
    std::string text = longDates ? "$WEATHER DATA : " : "*WEATHER DATA : ";
    text += station.name.empty() ? station.code : station.name;
    text += "\n! ";
    text += note;
    text += "\n\n@ INSI      LAT     LONG  ELEV   TAV   AMP REFHT WNDHT\n";
    text += formatted("  %4s %8.3f %8.3f %5.0f %5.1f %5.1f %5.1f %5.1f\n",
                      siteCode(station.code).c_str(), station.latitude.value_or(-99.0),
                      station.longitude.value_or(-99.0), station.elevation.value_or(-99.0),
                      t.tav, t.amp, -99.0, -99.0);
    text += longDates ? "@  DATE  SRAD  TMAX  TMIN  RAIN\n" : "@DATE  SRAD  TMAX  TMIN  RAIN\n";
    appendDays(text, series, {6, 6, 6, 6}, [longDates](const DayDate& date) {
        return longDates ? formatted("%4d%03d", date.year, date.dayOfYear)
                         : formatted("%02d%03d", date.year % 100, date.dayOfYear);
    });
    return text;
}

}  // namespace

std::string cropWeatherText(CropWeatherFormat format, const Station& station,
                            const DatedSeries& series, std::string_view note) {
    return format == CropWeatherFormat::apsim ? apsimText(station, series, note)
                                              : dssatText(station, series, note);
}

std::filesystem::path CropWeatherWriter::target(const Station& station, int index) const {
    const std::string name = cropWeatherFileName(format_, station.code, index);
    return dir_.empty() ? std::filesystem::path(name) : dir_ / name;
}

bool CropWeatherWriter::write(const Station& station, int index, const float* rows,
                              const std::vector<int>& order, std::string& reason) {
    if (!station.weather) {
        reason = "station " + station.code + " has no temperature and radiation";
        return false;
    }
    const std::optional<DatedSeries> series =
        datedSeries(station, rows, order, seed_, index, dates_, reason);
    if (!series) return false;
    std::string note = "series ";
    note += std::to_string(index);
    note += " of station ";
    note += station.code;
    note += ", seed ";
    note += std::to_string(seed_);
    note += ", written by ";
    note += program_;
    note += ' ';
    note += RAINSERIES_VERSION;
    const std::string text = cropWeatherText(format_, station, *series, note);
    AtomicFile file(hook_);
    if (!file.open(target(station, index), reason)) return false;
    file.write(text.data(), text.size());
    return file.commit(reason);
}

}  // namespace rainseries
