// The text of a parameter file: its first line and its twelve month lines.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "formats/parameter_file.h"
#include "rainseries/models.h"

namespace rainseries {

// Text of a parameter file: `header` as the first line, then twelve lines
// "month total pWet rateMean rateSd rainMax" (total with one decimal, the
// parameters in the shortest form that reads back to the same float).
// Returns false with `problem` set when the header has a line feed or does not
// fit the reader's first line (at most 99 characters before its line feed).
bool formatParamFile(const std::string& header, const std::array<double, kMonths>& monthlyTotals,
                     const MonthlyParams& params, std::string& text, std::string& problem);

// Checks that `header` can be the first line of a parameter file: no line
// break and at most kHeaderLimit - 1 characters. Returns false with `problem`
// saying why not.
bool checkParamFileHeader(const std::string& header, std::string& problem);

// A first line for a parameter file: `before`, then `name` shortened in its
// middle (shortenMiddle, not within a UTF-8 character) so that the whole has at
// most kHeaderLimit - 1 characters, then `after`. When `before` and `after`
// leave no room for five characters of the name, the line is cut at the end
// instead. Never fails.
std::string paramFileTitle(const std::string& before, const std::string& name,
                           const std::string& after);

// Shortens `s` to at most `limit` characters, replacing its middle by "...".
std::string shortenMiddle(const std::string& s, std::size_t limit);

}  // namespace rainseries
