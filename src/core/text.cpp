#include "rainseries/core/text.h"

#include <charconv>
#include <cmath>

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

}  // namespace rainseries
