/*
 * Builds parameter file text in the field order the reader takes and shortens names to fit the
 * first line. formatParamFile has the header checked before it writes anything, then appends one
 * line per month. paramFileTitle keeps to the same length limit that checkParamFileHeader
 * enforces.
 */
#include "formats/parameter_file_text.h"

#include <algorithm>

#include "core/text.h"

namespace rainseries {

bool checkParamFileHeader(const std::string& header, std::string& problem) {
    if (header.find('\n') != std::string::npos || header.find('\r') != std::string::npos) {
        problem = "the first line of a parameter file cannot hold a line break";
        return false;
    }
    // The added 1 is the line feed: 99 characters pass, 100 are refused.
    if (header.size() + 1 > kHeaderLimit) {
        problem = "the first line of a parameter file may have at most " +
                  std::to_string(kHeaderLimit - 1) + " characters, this one has " +
                  std::to_string(header.size());
        return false;
    }
    return true;
}

std::string paramFileTitle(const std::string& before, const std::string& name,
                           const std::string& after) {
    constexpr std::size_t kMost = kHeaderLimit - 1;
    const std::size_t fixed = before.size() + after.size();
    if (fixed + 5 > kMost) {
        std::string line = before + name + after;
        std::size_t cut = std::min(line.size(), kMost);
        // Backs up while the first byte dropped is a UTF-8 continuation byte; a line that needs no
        // cut stays whole.
        while (cut > 0 && cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        return line.substr(0, cut);
    }
    const std::size_t room = kMost - fixed;
    if (name.size() <= room) return before + name + after;
    // shortenMiddle's cut, moved off the continuation bytes of UTF-8 characters.
    const auto continuation = [&](std::size_t i) {
        return i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80;
    };
    // The dots take three bytes. With room for 10, keep is 7: 4 bytes from the front and 3 from
    // the end. The moves below only shrink these parts, so the limit holds.
    const std::size_t keep = room - 3;
    std::size_t head = keep - keep / 2;
    std::size_t tail = name.size() - keep / 2;
    while (head > 0 && continuation(head)) --head;
    while (continuation(tail)) ++tail;
    return before + name.substr(0, head) + "..." + name.substr(tail) + after;
}

bool formatParamFile(const std::string& header, const std::array<double, kMonths>& monthlyTotals,
                     const MonthlyParams& params, std::string& text, std::string& problem) {
    // A refused header leaves `text` as it was.
    if (!checkParamFileHeader(header, problem)) return false;
    text = header + "\n";
    for (int m = 0; m < 12; ++m) {
        text += std::to_string(m + 1) + ' ';
        text += formatFixed(monthlyTotals[static_cast<std::size_t>(m)], 1);
        const MonthParams& month = params[static_cast<std::size_t>(m)];
        for (const float v : {month.pWet, month.rateMean, month.rateSd, month.rainMax}) {
            text += ' ' + shortestText(v);
        }
        text += '\n';
    }
    return true;
}

std::string shortenMiddle(const std::string& s, std::size_t limit) {
    if (s.size() <= limit) return s;
    // From 5 on, at least one character fits on each side of the dots.
    if (limit < 5) return s.substr(0, limit);
    const std::size_t keep = limit - 3;
    return s.substr(0, keep - keep / 2) + "..." + s.substr(s.size() - keep / 2);
}

}  // namespace rainseries
