// The observed record of rainseries-check --observed and rainseries-fit
// observed: a CSV of date,value lines or a series file, read as the fit reads it.
#pragma once

#include <string>

#include "common/command_line.h"
#include "fitting/record.h"

namespace rainseries::tools {

// Reads the record at `path` in `format` ("auto", "csv" or "series"; auto takes
// the series format when the first line holds a tab). Throws a usage error
// naming the file (and line) and the reason when it cannot be read or parsed.
inline DailyRecord readObservedRecord(const std::string& path, const std::string& format) {
    DailyRecord record;
    std::string problem;
    if (readRecordFile(path, format, record, problem) != RecordRead::ok) throw usageError(problem);
    return record;
}

}  // namespace rainseries::tools
