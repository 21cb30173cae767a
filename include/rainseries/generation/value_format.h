// The text of a daily value in a series file: "%.6g" of the value widened to
// double, exactly as the C library prints it, but much faster.
#pragma once

#include <cstddef>

namespace rainseries {

// Room that formatValue needs at its output; the text itself is at most 12
// characters.
constexpr std::size_t kValueRoom = 32;

// Writes a float as the series file shows it: the value widened to double in
// general notation with 6 significant digits ("%.6g" in the classic locale).
// Needs room for kValueRoom characters at `out`; returns the end of the text.
char* formatValue(char* out, float value);

}  // namespace rainseries
