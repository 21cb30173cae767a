// Monthly parameter file: a first line that is skipped, then 72 numbers, six per
// calendar month (month number, mean monthly total, pWet, rateMean, rateSd,
// rainMax; the first two are read and ignored).
#pragma once

#include "core/calendar.h"
#include "rainseries/models.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace rainseries {

// Names of the six numbers of a month row.
inline constexpr char kParamFieldNames[6][14] = {"month number", "monthly total", "pWet",
                                                "rateMean",     "rateSd",        "rainMax"};

// Longest first line that the reader skips, line feed included.
constexpr std::size_t kHeaderLimit = 100;

// Reads one number as formatted extraction of a float in the classic locale
// reads it: leading white space is skipped, the longest text of the form
// [+-]digits[.digits][(e|E)[+-]digits] is taken, converted in double precision
// and rounded to float (a value beyond the float range becomes infinity).
// On success returns NumberRead::ok, stores the value and moves `pos` past the
// text. On failure returns why (nothing but white space left, no number there,
// a number beyond the range of a double) and leaves `pos` at the start of the
// offending text; `value` is then unchanged.
enum class NumberRead { ok, end, notNumber, outOfRange };
NumberRead readParamNumber(std::string_view text, std::size_t& pos, float& value);

// Parses the contents of a parameter file into twelve month records.
// Returns true when all 72 numbers could be read. Otherwise returns false and
// sets `problem` to a description of the first number that could not be read:
// its position, month and field, and the text found there or that the file ends.
bool parseMonthParams(std::string_view text, MonthlyParams& months, std::string& problem);

enum class ParamStatus { ok, notOpened, malformed };

// Reads the parameter file at `path`. Returns ok with `months` set; notOpened
// when the file cannot be opened or read (missing, unreadable, a folder), with
// the system's reason in `problem`; malformed when it does not hold 72 readable
// numbers, with `problem` naming the file and the first bad number.
ParamStatus readMonthParams(const std::filesystem::path& path, MonthlyParams& months,
                            std::string& problem);

}  // namespace rainseries
