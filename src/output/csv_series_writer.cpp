#include "output/csv_series_writer.h"

#include <charconv>
#include <cstddef>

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

std::string csvSeriesText(const float* rows, const std::vector<int>& order) {
    std::string text = "year,month,day,day_of_year,rain_mm\n";
    // A line is at most "<year>,12,31,365," and a value: reserve about 24 bytes a day.
    text.reserve(text.size() + order.size() * kDaysPerYear * 24);
    char value[kValueRoom];
    for (std::size_t p = 0; p < order.size(); ++p) {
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
            text += '\n';
        }
    }
    return text;
}

std::filesystem::path CsvSeriesWriter::target(const Station& station, int index) const {
    const std::string name = csvFileName(station.code, index);
    return dir_.empty() ? std::filesystem::path(name) : dir_ / name;
}

bool CsvSeriesWriter::write(const Station& station, int index, const float* rows,
                            const std::vector<int>& order, std::string& reason) {
    return writeFileAtomically(target(station, index), csvSeriesText(rows, order), reason, hook_);
}

}  // namespace rainseries
