#include "output/csv_series_writer.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <cstddef>
#include <optional>

#include "core/files.h"
#include "core/calendar.h"
#include "formats/series_file.h"
#include "output/dated_series.h"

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

constexpr char kHeader[] = "year,month,day,day_of_year,rain_mm";
constexpr char kWeatherColumns[] = ",tmax_c,tmin_c,srad_mj";

// Appends `value` to a tenth (formatTenths).
void appendTenths(std::string& text, float value) {
    char buf[kValueRoom];
    text.append(buf, formatTenths(buf, value));
}

// Appends `value` with at least `width` digits, zeros in front.
void appendPadded(std::string& text, int value, std::size_t width) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    const auto digits = static_cast<std::size_t>(r.ptr - buf);
    if (digits < width) text.append(width - digits, '0');
    text.append(buf, r.ptr);
}

std::string headerLine(const DatedSeries& series) {
    std::string header = series.dates.calendar == SeriesCalendar::standard ? "date," : "";
    header += kHeader;
    if (series.weather) header += kWeatherColumns;
    header += '\n';
    return header;
}

// Text formatted at a time: a file is written in pieces of about this many
// bytes, so that a long series takes little memory beside its days.
constexpr std::size_t kPieceBytes = std::size_t{1} << 22;

// Formats the lines of `series`, handing each piece to `put` (which returns
// false to stop). Returns whether every piece was taken.
template <class Put>
bool formatLines(const DatedSeries& series, Put&& put) {
    std::string text = headerLine(series);
    text.reserve(kPieceBytes + 256);
    const bool dated = series.dates.calendar == SeriesCalendar::standard;
    const WeatherDays* weather = series.weather ? &*series.weather : nullptr;
    char value[kValueRoom];
    bool taken = true;
    series.forEachDay([&](std::size_t k, const DayDate& date) {
        if (!taken) return;
        if (dated) {
            appendPadded(text, date.year, 4);
            text += '-';
            appendPadded(text, date.month, 2);
            text += '-';
            appendPadded(text, date.day, 2);
            text += ',';
        }
        appendInt(text, date.year);
        text += ',';
        appendInt(text, date.month);
        text += ',';
        appendInt(text, date.day);
        text += ',';
        appendInt(text, date.dayOfYear);
        text += ',';
        text.append(value, formatValue(value, series.rain[k]));
        if (weather != nullptr) {
            text += ',';
            appendTenths(text, weather->tmax[k]);
            text += ',';
            appendTenths(text, weather->tmin[k]);
            text += ',';
            appendTenths(text, weather->srad[k]);
        }
        text += '\n';
        if (text.size() >= kPieceBytes) {
            taken = put(text);
            text.clear();
        }
    });
    return taken && put(text);
}

}  // namespace

std::string csvSeriesText(const DatedSeries& series) {
    std::string all;
    formatLines(series, [&](const std::string& piece) {
        all += piece;
        return true;
    });
    return all;
}

std::string csvSeriesText(const float* rows, const std::vector<int>& order,
                          const WeatherDays* weather) {
    DatedSeries series;
    series.years = order.size();
    for (const int y : order) {
        const float* row = rows + static_cast<std::size_t>(y) * kDaysPerYear;
        series.rain.insert(series.rain.end(), row, row + kDaysPerYear);
    }
    if (weather != nullptr) series.weather = *weather;
    return csvSeriesText(series);
}

std::filesystem::path CsvSeriesWriter::target(const Station& station, int index) const {
    const std::string name = csvFileName(station.code, index);
    return dir_.empty() ? std::filesystem::path(name) : dir_ / name;
}

bool CsvSeriesWriter::write(const Station& station, int index, const float* rows,
                            const std::vector<int>& order, std::string& reason) {
    if (station.weather && !weather_) weather_.emplace(station);
    const std::optional<DatedSeries> series = datedSeries(
        station, rows, order, seed_, index, dates_, reason, weather_ ? &*weather_ : nullptr);
    if (!series) return false;
    AtomicFile file(hook_);
    if (!file.open(target(station, index), reason)) return false;
    formatLines(*series, [&](const std::string& piece) {
        return file.write(piece.data(), piece.size());
    });
    return file.commit(reason);
}

}  // namespace rainseries
