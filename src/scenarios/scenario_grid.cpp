// A grid of scenarios (CSV): one scenario per line, the changes in named columns.
#include <algorithm>
#include <charconv>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "rainseries/error.h"
#include "rainseries/scenario.h"
#include "rainseries/station.h"
#include "records/delimited_text.h"

namespace rainseries {

namespace {

constexpr std::string_view kColumns[] = {"name", "wet_days", "wet_day_mean", "dry_spell",
                                         "p99",  "year_cv",  "total",        "classes"};

[[noreturn]] void refuse(const std::filesystem::path& file, long line, int column,
                         const std::string& reason) {
    std::string where = file.string();
    if (line > 0) where += ":" + std::to_string(line);
    Problem why{file.string(), line, column, {}, reason};
    throw Error(ErrorKind::invalid, where + ": " + reason, why);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The cells of `line` of the grid (`lineNumber` in messages), split as the
// records' delimited text is: quoted cells (R's write.csv), semicolons.
std::vector<std::string> cells(std::string_view line, char separator,
                               const std::filesystem::path& file, long lineNumber) {
    std::vector<std::string> out;
    std::string problem;
    if (separator == 0) {
        out.emplace_back(trimmed(line));
        return out;
    }
    if (!splitFields(trimmed(line), separator, out, problem)) refuse(file, lineNumber, 0, problem);
    return out;
}

}  // namespace

std::vector<Scenario> parseScenarioGrid(std::string_view text, const std::filesystem::path& file) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (lines.empty() || trimmed(lines[0]).empty())
        refuse(file, 0, 0, "no header line: the first line names the columns (name, wet_days, ...)");
    std::vector<std::string_view> sample;
    for (const std::string_view l : lines) {
        if (sample.size() == 5) break;
        if (!trimmed(l).empty()) sample.push_back(trimmed(l));
    }
    const char separator = detectSeparator(sample);
    std::vector<std::string> header = cells(lines[0], separator, file, 1);
    // R's write.csv names no first column: the rows' names, which the grid
    // does not take.
    const bool rowNames = header.size() > 1 && header[0].empty();
    int nameColumn = -1;
    std::set<std::string_view> seen;
    for (std::size_t c = rowNames ? 1 : 0; c < header.size(); ++c) {
        const std::string_view h = header[c];
        bool known = false;
        for (const std::string_view k : kColumns) known = known || h == k;
        if (!known) {
            std::string reason = "column " + std::to_string(c + 1) + ": unknown column " + rainseries::quoted(h);
            const std::string_view near = nearestWord(h, kColumns);
            reason += near.empty() ? std::string("; the columns are name, wet_days, wet_day_mean, "
                                                 "dry_spell, p99, year_cv, total, classes")
                                   : "; did you mean '" + std::string(near) + "'?";
            refuse(file, 1, static_cast<int>(c + 1), reason);
        }
        if (!seen.insert(h).second)
            refuse(file, 1, static_cast<int>(c + 1), "column " + rainseries::quoted(h) + " comes twice");
        if (h == "name") nameColumn = static_cast<int>(c);
    }
    if (nameColumn < 0) refuse(file, 1, 0, "no column 'name': it names each scenario and its station file");
    std::vector<Scenario> grid;
    std::set<std::string> names;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const long line = static_cast<long>(i + 1);
        if (trimmed(lines[i]).empty()) continue;
        std::vector<std::string> row = cells(lines[i], separator, file, line);
        if (row.size() != header.size())
            refuse(file, line, 0,
                   std::to_string(row.size()) + " cells, the header has " + std::to_string(header.size()));
        Scenario s;
        for (std::size_t c = rowNames ? 1 : 0; c < row.size(); ++c) {
            // A semicolon-separated grid may write a decimal comma.
            if (separator == ';' && header[c] != "name" && header[c] != "classes")
                std::replace(row[c].begin(), row[c].end(), ',', '.');
            const std::string_view h = header[c], cell = row[c];
            const int column = static_cast<int>(c + 1);
            if (h == "name") {
                s.name = std::string(cell);
                if (!isStationCode(s.name))
                    refuse(file, line, column,
                           "name " + rainseries::quoted(cell) + " names a station file, so it must be 1 to 32 "
                           "letters, digits, '-' or '_'");
                if (!names.insert(s.name).second)
                    refuse(file, line, column, "name " + rainseries::quoted(cell) + " comes twice");
                continue;
            }
            if (cell.empty() || cell == "NA") continue;  // NA: what R writes for none
            if (h == "classes") {
                if (cell != "shift" && cell != "drop")
                    refuse(file, line, column, "classes: \"shift\" or \"drop\", not " + rainseries::quoted(cell));
                s.classes = cell == "shift" ? ScenarioClasses::shift : ScenarioClasses::drop;
                continue;
            }
            double v = 0.0;
            const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
            if (ec != std::errc() || end != cell.data() + cell.size() || !(v > -100.0 && v <= 1000.0))
                refuse(file, line, column,
                       std::string(h) + ": " + rainseries::quoted(cell) +
                           " is not a change in percent above -100 and at most 1000");
            if (h == "year_cv") {
                s.yearCvGiven = true;
                s.yearCvPercent = v;
                continue;
            }
            ScenarioChange& change = h == "wet_days"       ? s.wetDays
                                     : h == "wet_day_mean" ? s.wetDayMean
                                     : h == "dry_spell"    ? s.drySpell
                                     : h == "p99"          ? s.p99
                                                           : s.total;
            change.given = true;
            change.percent.fill(v);
        }
        if (s.total.given && s.wetDays.given && s.wetDayMean.given)
            refuse(file, line, 0, "total with both wet_days and wet_day_mean: give it with at most one");
        grid.push_back(s);
    }
    if (grid.empty()) refuse(file, 0, 0, "no scenario: the header is all there is");
    return grid;
}

std::vector<Scenario> loadScenarioGrid(const std::filesystem::path& path) {
    std::string text, reason;
    if (!readWholeFile(path, text, reason, kMaxSmallFileBytes)) {
        std::error_code ignored;
        Problem why{path.string(), 0, 0, {}, "cannot be read: " + reason};
        throw Error(std::filesystem::exists(path, ignored) ? ErrorKind::unreadable : ErrorKind::notFound,
                    path.string() + ": cannot read: " + reason, why);
    }
    return parseScenarioGrid(text, path);
}

}  // namespace rainseries
