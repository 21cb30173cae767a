// The observed record of rainseries-check --observed and rainseries-fit
// observed: a CSV of date,value lines or a series file, read as the fit reads it.
#pragma once

#include <string>

#include "common/command_line.h"
#include "rainseries/core/files.h"
#include "rainseries/fitting/record.h"

namespace rainseries::tools {

// Reads the record at `path` in `format` ("auto", "csv" or "series"; auto takes
// the series format when the first line holds a tab). Throws a usage error
// naming the file (and line) and the reason when it cannot be read or parsed.
inline DailyRecord readObservedRecord(const std::string& path, const std::string& format) {
    std::string text, reason;
    if (!readWholeFile(path, text, reason)) throw usageError(path + ": cannot read: " + reason);
    DailyRecord record;
    RecordProblem problem;
    const bool series = format == "series" || (format == "auto" && looksLikeSeriesText(text));
    if (!(series ? parseSeriesRecord(text, record, problem) : parseCsvRecord(text, record, problem)))
        throw usageError((problem.line > 0 ? path + ":" + std::to_string(problem.line) : path) +
                         ": " + problem.reason);
    return record;
}

}  // namespace rainseries::tools
