// Observed daily rainfall records for calibration: a CSV of date,value lines or
// a file in the series format (one year per line, 365 tab-separated values).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/problem.h"

namespace rainseries {

// A daily record on the model's calendar of 365 days (29 February dropped).
struct DailyRecord {
    // Calendar year of each record year (for a series file: 1, 2, ... by line).
    std::vector<int> yearLabels;
    // 365 values per record year in day order, millimetres; not-a-number where
    // the day is missing or not in the record.
    std::vector<double> values;
    long missingValues = 0;    // days given as empty, NA or a negative number
    long leapDaysDropped = 0;  // 29 February lines, dropped
    long absentDays = 0;       // days between the first and last date without a line
    std::string firstDate;     // first and last date of the record (CSV only)
    std::string lastDate;
    bool fromCsv = false;

    std::size_t yearCount() const { return yearLabels.size(); }
    double at(std::size_t year, int day) const {
        return values[year * 365 + static_cast<std::size_t>(day)];
    }
};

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
