#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace rainseries {

std::string quoted(std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (text.size() > limit) out += "...";
    return out + "'";
}

void appendGeneral(std::string& out, double v, int digits, int width) {
    char buf[64];
    const char* end =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits).ptr;
    for (auto n = end - buf; n < width; ++n) out += ' ';
    out.append(buf, static_cast<std::size_t>(end - buf));
}

std::string formatGeneral(double v, int digits) {
    if (std::isnan(v)) return "-";
    std::string out;
    appendGeneral(out, v, digits);
    return out;
}

std::string decimalSize(double bytes) {
    char text[64];
    if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else if (bytes >= 1e6)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1e3)
        std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f bytes", bytes);
    return text;
}

std::string numberInMessage(double v, int digits) {
    return std::isnan(v) ? "nan" : formatGeneral(v, digits);
}

std::string shortestText(float v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return {buf, r.ptr};
}

std::string formatFixed(double v, int decimals) {
    if (std::isnan(v)) return "-";
    if (v == 0.0) v = 0.0;  // no "-0"
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return {buf, res.ptr};
}

std::string padLeft(std::string_view text, std::size_t width) {
    std::string out;
    if (text.size() < width) out.assign(width - text.size(), ' ');
    out.append(text);
    return out;
}

std::string classLabel(int c, bool withUnit) {
    std::string label = std::to_string(100 * c) + "-" + std::to_string(100 * (c + 1));
    return withUnit ? label + " mm" : label;
}

std::string_view nearestWord(std::string_view word, std::span<const std::string_view> words) {
    // Optimal string alignment distance, rows of the dynamic programme kept three at a time.
    const auto distance = [](std::string_view a, std::string_view b) {
        std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
        for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            row[0] = i;
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    row[j] = std::min(row[j], before[j - 2] + 1);
            }
            std::swap(before, previous);
            std::swap(previous, row);
        }
        return previous[b.size()];
    };
    const std::size_t limit = std::max<std::size_t>(2, word.size() / 3);
    std::string_view best;
    std::size_t bestDistance = limit + 1;
    for (const std::string_view candidate : words) {
        const std::size_t d = distance(word, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace rainseries
