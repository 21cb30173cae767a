/*
 * Splits column names into a lower-case base and unit and answers lookups on a header line. The
 * map splits each name once, when it is built, and keeps the results parallel to the names, so one
 * index serves both lists. Exact lookups compare whole names; lookups by kind compare only the
 * bases.
 */
#include "records/record_columns.h"

#include <algorithm>

#include "core/text.h"

namespace rainseries {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names stay intact.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

ColumnName splitColumnName(std::string_view name) {
    const std::string n = lower(trim(name));
    ColumnName out;
    // "rain (mm)", "rain [mm]"
    if (!n.empty() && (n.back() == ')' || n.back() == ']')) {
        // The last opening bracket counts: "rain (daily) (mm)" gives the base "rain (daily)" and
        // the unit "mm".
        const char open = n.back() == ')' ? '(' : '[';
        const std::size_t at = n.rfind(open);
        if (at != std::string::npos) {
            out.base = std::string(trim(std::string_view(n).substr(0, at)));
            // The 2 stands for the two brackets: "rain (mm)" has 9 characters with the bracket at
            // 5, which leaves 2 for the unit.
            out.unit = std::string(trim(std::string_view(n).substr(at + 1, n.size() - at - 2)));
            return out;
        }
    }
    // "prcp_mm", "rain.mm"
    const std::size_t cut = n.find_last_of("_.");
    if (cut != std::string::npos && cut > 0 && cut + 1 < n.size()) {
        const std::string_view unit = std::string_view(n).substr(cut + 1);
        constexpr std::string_view kUnits[] = {"mm", "cm", "in", "inch", "inches", "c",
                                               "f",  "k",  "mj", "wm2",  "degc"};
        // Only a known unit is cut off, so "max_temp" stays whole and "max_temp_c" becomes
        // ("max_temp", "c").
        if (std::find(std::begin(kUnits), std::end(kUnits), unit) != std::end(kUnits)) {
            out.base = n.substr(0, cut);
            out.unit = std::string(unit);
            return out;
        }
    }
    out.base = n;
    return out;
}

ColumnMap::ColumnMap(std::vector<std::string> names) : names_(std::move(names)) {
    split_.reserve(names_.size());
    for (const std::string& n : names_) split_.push_back(splitColumnName(n));
}

std::optional<std::size_t> ColumnMap::named(std::string_view name) const {
    const std::string wanted = lower(trim(name));
    // Of columns with the same name, the first is found.
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (lower(trim(names_[i])) == wanted) return i;
    return std::nullopt;
}

std::vector<std::size_t> ColumnMap::holding(std::span<const std::string_view> bases) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < split_.size(); ++i)
        if (std::find(bases.begin(), bases.end(), split_[i].base) != bases.end())
            found.push_back(i);
    return found;
}

std::string ColumnMap::list() const {
    std::string out;
    constexpr std::size_t kShown = 8;
    for (std::size_t i = 0; i < names_.size() && i < kShown; ++i) {
        if (!out.empty()) out += ", ";
        out += rainseries::quoted(names_[i]);
    }
    // Nine names give eight quoted ones and then ", ... (9 in all)".
    if (names_.size() > kShown) out += ", ... (" + std::to_string(names_.size()) + " in all)";
    return out;
}

}  // namespace rainseries
