// Observed daily rainfall records for calibration: delimited text of a date
// and a value per line (comma, semicolon or tab between them; more columns
// allowed), or a file in the series format (one year per line, 365
// tab-separated values).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/problem.h"
#include "rainseries/record.h"

namespace rainseries {

// A problem found while reading a record: the 1-based line (0 when the problem
// concerns the whole file) and the reason, which names the field (its number
// and, with a header line, its name) and what was expected.
using RecordProblem = Problem;

// Parses delimited text. A UTF-8 byte-order mark is skipped. The separator is
// the first of tab, semicolon and comma that each of the first ten non-blank
// lines holds outside double quotes; a field may be in double quotes. The
// first non-blank line is a header (the columns' names) unless one of its
// fields is a date; every line then has as many fields as it. The columns are
// chosen as RecordOptions says. Dates: YYYY-MM-DD, YYYY/MM/DD or DD.MM.YYYY,
// the form of the first dated line throughout. Values: numbers in the given
// units (a decimal comma allowed unless the comma separates the fields);
// missing: an empty field, NA, NaN, -99, -999, -9999 and options.missing; any
// other negative number is a missing day too, noted in negativeValues. Blank
// lines (and lines of empty fields) are skipped; a carriage return before the
// line feed is allowed. 29 February is dropped (counted). Dates may come in
// any order (noted in datesOutOfOrder); a date given again with the same value
// is noted (repeatedDates) and left out, with another value it is refused.
// Returns true and fills `record` on success; on failure returns false and
// sets `problem`.
bool parseDelimitedRecord(std::string_view text, const RecordOptions& options, DailyRecord& record,
                          RecordProblem& problem);

// parseDelimitedRecord with the default options.
bool parseCsvRecord(std::string_view text, DailyRecord& record, RecordProblem& problem);

// Parses text in the series format (as parseSeriesText reads it); every line
// is one record year. A value that is a missing code of `options`, or another
// negative number (noted), is a missing day; values are converted from the
// options' units. Same contract as parseDelimitedRecord.
bool parseSeriesRecord(std::string_view text, const RecordOptions& options, DailyRecord& record,
                       RecordProblem& problem);
bool parseSeriesRecord(std::string_view text, DailyRecord& record, RecordProblem& problem);

// True when the text looks like the series format: its first line (after a
// byte-order mark) holds ten or more tab-separated fields, the first a number.
bool looksLikeSeriesText(std::string_view text);

// Parses record text in options.format (automatic: looksLikeSeriesText
// decides). Warnings (values that look like inches when no units were given)
// are added to `warnings`. Same contract as parseDelimitedRecord.
bool parseRecordText(std::string_view text, const RecordOptions& options, DailyRecord& record,
                     RecordProblem& problem, std::vector<std::string>& warnings);

enum class RecordRead { ok, notRead, malformed };
// Reads the record file at `path` as parseRecordText does. Returns ok and
// fills `record` on success (warnings, led by the path, added to `warnings`);
// notRead when the file cannot be read, with `problem` "<path>: cannot read:
// <reason>"; malformed when it does not parse, with `problem`
// "<path>[:<line>]: <reason>".
RecordRead readRecordFile(const std::filesystem::path& path, const RecordOptions& options,
                          DailyRecord& record, std::string& problem,
                          std::vector<std::string>& warnings);
// The same in `format` ("auto", "csv" or "series"), without warnings.
RecordRead readRecordFile(const std::filesystem::path& path, std::string_view format,
                          DailyRecord& record, std::string& problem);

}  // namespace rainseries
