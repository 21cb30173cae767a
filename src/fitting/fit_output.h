// The files a fit to an observed record writes: the parameter file of the
// program's own model, the station file (either model) and what they are named
// and titled. rainseries-fit and the Python module write through here.
#pragma once

#include <filesystem>
#include <string>

#include "core/files.h"
#include "records/record.h"
#include "generation/markov_model.h"
#include "formats/parameter_file.h"
#include "generation/stations.h"

namespace rainseries {

// The name of a station fitted to the record at `recordPath`: `name` when it is
// not empty, else the record file's stem (its file name when the stem is
// empty). Never fails.
std::string fittedStationName(const std::string& name, const std::filesystem::path& recordPath);

// The first line of the parameter file fitted to `record`, whose file name is
// `recordName`, with wet days at or above `threshold` mm: "Fitted by
// rainseries-fit from <name>[ <first>..<last>], wet >= <threshold> mm", the
// name shortened to fit (paramFileTitle). Never fails.
std::string fittedParamsTitle(const DailyRecord& record, const std::string& recordName,
                              double threshold);

// The parameter file that goes beside the station file NAME.toml: NAME.txt.
// Never fails.
std::filesystem::path paramsBesideStationFile(const std::filesystem::path& stationFile);

// Writes the parameter file `path` (formatParamFile of `header`, the monthly
// totals and the parameters) whole or not at all, the temporary file told to
// `hook` (may be null). Returns false with `problem` "<path>: <reason>" when
// the header cannot be a first line or the file cannot be written.
bool writeParamFile(const std::filesystem::path& path, const std::string& header,
                    const std::array<double, kMonths>& totals, const MonthlyParams& params,
                    TemporaryFileHook* hook, std::string& problem);

// Writes the station file `path` of the program's own model for `station`,
// naming `paramsName` (relative to the station file), whole or not at all.
// Returns false with `problem` "<path>: cannot write: <reason>" on failure.
bool writeClassicStationFile(const std::filesystem::path& path, const Station& station,
                             const std::string& paramsName, TemporaryFileHook* hook,
                             std::string& problem);

// Writes the station file `path` of the markov model with `params` for
// `station`, whole or not at all. Returns false with `problem` "<path>: cannot
// write: <reason>" on failure.
bool writeMarkovStationFile(const std::filesystem::path& path, const Station& station,
                            const MarkovModel& params, TemporaryFileHook* hook,
                            std::string& problem);

}  // namespace rainseries
