// The text of a daily value in a series file: "%.6g" of the value widened to
// double, exactly as the C library prints it, but much faster; and the line of
// a year's values.
#pragma once

#include <cstddef>

#include "core/calendar.h"

namespace rainseries {

// Room that formatValue needs at its output; the text itself is at most 12
// characters.
constexpr std::size_t kValueRoom = 32;

// Writes a float as the series file shows it: the value widened to double in
// general notation with 6 significant digits ("%.6g" in the classic locale).
// Needs room for kValueRoom characters at `out`; returns the end of the text.
char* formatValue(char* out, float value);

// Writes `value` to a tenth in fixed notation ("-3.5", "12.0"; a value that
// rounds to zero is "0.0", never "-0.0"). Needs room for kValueRoom
// characters at `out`; returns the end of the text.
char* formatTenths(char* out, float value);

// Room that formatSeriesLine needs at its output; a line itself is at most
// 365 values of 12 characters and their separators.
constexpr std::size_t kSeriesLineRoom = std::size_t{kDaysPerYear} * (kValueRoom + 1);

// Writes the line of one year's `row` (365 floats) as a series file holds it:
// the values (formatValue) separated by tabs, then a line feed. Needs
// kSeriesLineRoom characters at `out`; returns the end of the line.
char* formatSeriesLine(char* out, const float* row);

}  // namespace rainseries
