#include "output/csv_series_writer.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <cstddef>
#include <optional>

#include "core/files.h"
#include "generation/calendar.h"
#include "generation/series_file.h"

namespace rainseries {

namespace {

void appendInt(std::string& text, long value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    text.append(buf, r.ptr);
}

}  // namespace

std::string csvFileName(std::string_view code, int index) {
    std::string name(code);
    name += '_';
    appendInt(name, index);
    name += "_rain.csv";
    return name;
}

namespace {

constexpr char kHeader[] = "year,month,day,day_of_year,rain_mm\n";
constexpr char kWeatherHeader[] = "year,month,day,day_of_year,rain_mm,tmax_c,tmin_c,srad_mj\n";

// Appends `value` to a tenth ("-3.5", "0.0").
void appendTenths(std::string& text, float value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                 std::chars_format::fixed, 1);
    std::string_view shown(buf, static_cast<std::size_t>(r.ptr - buf));
    if (shown == "-0.0") shown = "0.0";
    text += shown;
}

// Years formatted at a time: a file is written in pieces of this many years,
// so that a long series takes little memory beside its matrix.
constexpr std::size_t kYearsPerPiece = 256;

// Appends the lines of years `first` ... `last` - 1 of the written order.
void appendYears(std::string& text, const float* rows, const std::vector<int>& order,
                 const WeatherDays* weather, std::size_t first, std::size_t last) {
    // A line is at most "<year>,12,31,365," and a value: reserve about 24 bytes a day.
    text.reserve(text.size() + (last - first) * kDaysPerYear * 24);
    char value[kValueRoom];
    for (std::size_t p = first; p < last; ++p) {
        const float* row = rows + static_cast<std::size_t>(order[p]) * kDaysPerYear;
        for (int d = 0; d < kDaysPerYear; ++d) {
            const int m = kMonthOfDay[static_cast<std::size_t>(d)];
            appendInt(text, static_cast<long>(p) + 1);
            text += ',';
            appendInt(text, m + 1);
            text += ',';
            appendInt(text, d - monthStart(m) + 1);
            text += ',';
            appendInt(text, d + 1);
            text += ',';
            text.append(value, formatValue(value, row[d]));
            if (weather != nullptr) {
                const std::size_t k = p * kDaysPerYear + static_cast<std::size_t>(d);
                text += ',';
                appendTenths(text, weather->tmax[k]);
                text += ',';
                appendTenths(text, weather->tmin[k]);
                text += ',';
                appendTenths(text, weather->srad[k]);
            }
            text += '\n';
        }
    }
}

}  // namespace

std::string csvSeriesText(const float* rows, const std::vector<int>& order,
                          const WeatherDays* weather) {
    std::string text(weather != nullptr ? kWeatherHeader : kHeader);
    appendYears(text, rows, order, weather, 0, order.size());
    return text;
}

std::filesystem::path CsvSeriesWriter::target(const Station& station, int index) const {
    const std::string name = csvFileName(station.code, index);
    return dir_.empty() ? std::filesystem::path(name) : dir_ / name;
}

bool CsvSeriesWriter::write(const Station& station, int index, const float* rows,
                            const std::vector<int>& order, std::string& reason) {
    AtomicFile file(hook_);
    if (!file.open(target(station, index), reason)) return false;
    std::optional<WeatherDays> weather;
    if (station.weather) {
        if (!weather_) weather_.emplace(station);
        weather = weather_->generate(rows, order, seed_, index);
    }
    const WeatherDays* days = weather ? &*weather : nullptr;
    std::string text(days != nullptr ? kWeatherHeader : kHeader);
    for (std::size_t first = 0; first < order.size(); first += kYearsPerPiece) {
        appendYears(text, rows, order, days, first,
                    std::min(order.size(), first + kYearsPerPiece));
        if (!file.write(text.data(), text.size())) break;
        text.clear();
    }
    return file.commit(reason);
}

}  // namespace rainseries
