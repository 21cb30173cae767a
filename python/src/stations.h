// Stations as Python sees them, and what the other subjects do with them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "rainseries/rainseries.h"

namespace rainseries::python {

// A station as Python sees it: the library's station, and where it came
// from: the station file read or last saved, or the record it was fitted to
// and the fit's report.
struct PyStation {
    Station station;
    std::optional<std::filesystem::path> file;
    std::string fitReport;
    std::string fittedTo;
};

// The station that generate() and check() use: its parameter file replaced by
// `params`, or for a catalogue station looked for in `paramsDir`. Throws
// Error for a station without a parameter file when either is given.
Station withParams(const Station& s, const std::optional<std::filesystem::path>& params,
                   const std::optional<std::filesystem::path>& paramsDir);

// Writes `s` to the station file `path` (NAME.toml; a classic model's months
// go to NAME.txt beside it first); afterwards the station knows its files.
void saveStationFile(PyStation& s, const std::filesystem::path& path);

}  // namespace rainseries::python
