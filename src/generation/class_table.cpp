#include "generation/class_table.h"

#include "rainseries/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/text.h"

namespace rainseries {

bool ClassTable::checksNothing() const {
    return std::all_of(shares.begin(), shares.end(), [](float v) { return v == 1.0f; });
}

double ClassTable::mean() const {
    double sum = 0.0, weight = 0.0;
    for (int c = 0; c < kClassCount; ++c) {
        const auto share = static_cast<double>(shares[static_cast<std::size_t>(c)]);
        sum += (100.0 * c + 50.0) * share;
        weight += share;
    }
    return weight > 0.0 ? sum / weight : 0.0;
}

double ClassTable::sum() const {
    double s = 0.0;
    for (const float v : shares) s += static_cast<double>(v);
    return s;
}

bool parseClassTable(std::string_view text, ClassTable& table, std::string& problem) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    if (parts.size() != 10) {
        problem = "ten comma-separated class shares expected, got " + std::to_string(parts.size());
        return false;
    }
    ClassTable parsed;
    for (std::size_t c = 0; c < kClassCount; ++c) {
        std::string_view part = parts[c];
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        float v = 0.0f;
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, v);
        const std::string which = "share " + std::to_string(c + 1) + " (" + quoted(parts[c]) + ")";
        if (part.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) {
            problem = which + " is not a number";
            return false;
        }
        if (!(v >= 0.0f && v <= 1.0f)) {
            problem = which + " is not between 0 and 1";
            return false;
        }
        parsed.shares[c] = v;
    }
    table = parsed;
    return true;
}

ClassTable classTableFromText(std::string_view text) {
    ClassTable table;
    std::string problem;
    if (!parseClassTable(text, table, problem)) throw Error(ErrorKind::invalid, problem);
    return table;
}

}  // namespace rainseries
