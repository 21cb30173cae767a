#include "rainseries/core/text.h"

#include <iostream>

namespace rainseries {

const char* programName = "rainseries";

namespace {
void report(std::string_view kind, std::string_view message) {
    std::cout.flush();
    std::cerr << programName << ": " << kind << ": " << message << '\n';
    std::cerr.flush();
}
}  // namespace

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

void reportError(std::string_view message) { report("error", message); }
void reportWarning(std::string_view message) { report("warning", message); }

}  // namespace rainseries
