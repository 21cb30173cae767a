// Observed records as the calls that read them take them: their reading
// options from a call's keywords, the record read, the wet-day threshold.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rainseries/rainseries.h"

namespace rainseries::python {

// The reading options of a record, from the keywords of a call. `prefix` names
// the keywords in messages (check() names them observed_...).
RecordOptions recordOptionsOf(const std::string& format,
                              const std::optional<std::string>& dateColumn,
                              const std::optional<std::string>& valueColumn,
                              const std::vector<std::string>& missing,
                              const std::optional<std::string>& units,
                              const std::optional<std::string>& temperatureUnits = std::nullopt,
                              const char* prefix = "");

// Reads the record at `path` without the interpreter lock; its warnings come
// as UserWarning.
DailyRecord readRecordFile(const std::filesystem::path& path, const RecordOptions& options);

// Raises ValueError unless `threshold` is a positive number of mm.
void checkThreshold(double threshold);

}  // namespace rainseries::python
