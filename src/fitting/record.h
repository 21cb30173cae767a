// Observed daily rainfall records for calibration: a CSV of date,value lines or
// a file in the series format (one year per line, 365 tab-separated values).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/problem.h"
#include "rainseries/record.h"

namespace rainseries {

// A problem found while reading a record: the 1-based line (0 when the problem
// concerns the whole file) and the reason.
using RecordProblem = Problem;

// Parses CSV text of `date,value` lines: ISO dates (YYYY-MM-DD), values in
// millimetres. A first line that does not start with a date is a header and
// skipped; blank lines are skipped; a carriage return before the line feed is
// allowed. An empty value, NA or a negative number is a missing day (counted);
// 29 February is dropped (counted). Dates may come in any order but not twice.
// Returns true and fills `record` on success; on failure returns false and sets
// `problem` to the line and reason.
bool parseCsvRecord(std::string_view text, DailyRecord& record, RecordProblem& problem);

// Parses text in the series format (as parseSeriesText reads it); every line is
// one record year. Negative values count as missing days. Same contract as
// parseCsvRecord.
bool parseSeriesRecord(std::string_view text, DailyRecord& record, RecordProblem& problem);

// True when the text looks like the series format: its first line holds a tab.
bool looksLikeSeriesText(std::string_view text);

enum class RecordRead { ok, notRead, malformed };
// Reads the record file at `path` in `format` ("auto", "csv" or "series"; auto
// takes the series format when looksLikeSeriesText). Returns ok and fills
// `record` on success; notRead when the file cannot be read, with `problem`
// "<path>: cannot read: <reason>"; malformed when it does not parse, with
// `problem` "<path>[:<line>]: <reason>".
RecordRead readRecordFile(const std::filesystem::path& path, std::string_view format,
                          DailyRecord& record, std::string& problem);

}  // namespace rainseries
