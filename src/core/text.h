// Text pieces shared by every message and report: quoting of outside text,
// numbers in the notations the reports use, and the label of an annual class.
// All of it is independent of the locale.
#pragma once

#include <cstddef>
#include <string>
#include <span>
#include <string_view>

namespace rainseries {

// Quotes outside text for a message: in single quotes, printable ASCII as it
// stands and other bytes as \xNN, at most `limit` characters of it, then "..."
// when longer. Never fails.
std::string quoted(std::string_view text, std::size_t limit = 40);

// Text of `v` in general notation with `digits` significant digits ("%.<d>g"
// without trailing zeros); "-" for not-a-number. Never fails.
std::string formatGeneral(double v, int digits = 4);

// A size in bytes as a message gives it, in the unit that shows it: "512
// bytes", "146.0 kB", "3.2 MB", "73000.0 GB" (decimal units, one decimal).
// Never fails.
std::string decimalSize(double bytes);

// The same for a value a message names ("not nan"): "nan" for not-a-number,
// where a table's "-" would say nothing. Never fails.
std::string numberInMessage(double v, int digits = 6);

// Text of `v` in fixed notation with `decimals` decimals; "-" for
// not-a-number, and never "-0". Never fails.
std::string formatFixed(double v, int decimals);

// The shortest text that reads back to `v` as a float. Never fails.
std::string shortestText(float v);

// Appends `v` in general notation with `digits` significant digits, padded on
// the left with spaces to at least `width` characters.
void appendGeneral(std::string& out, double v, int digits, int width = 0);

// `text` padded on the left with spaces to at least `width` characters (right
// aligned in a column). Never fails.
std::string padLeft(std::string_view text, std::size_t width);

// Label of annual class `c` (0 ... 9): "0-100 mm", "100-200 mm", ... Without
// the unit when `withUnit` is false.
std::string classLabel(int c, bool withUnit = true);

// The word of `words` nearest to `word` by edit distance (insertions,
// deletions, substitutions and swaps of neighbours, each one edit), for "did
// you mean" hints; an empty view when none is within two edits, or within a
// third of the length of `word` when that is more. Never fails.
std::string_view nearestWord(std::string_view word, std::span<const std::string_view> words);

}  // namespace rainseries
