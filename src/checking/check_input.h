// What rainseries-check compares: a parameter file, the station it belongs to
// and the series files made from it.
#pragma once

#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "formats/parameter_file.h"
#include "generation/stations.h"
#include "rainseries/check.h"

namespace rainseries {

struct CheckInput {
    std::string paramsName;  // how the report names the model's parameters
    // The station: its scale factor, class table and model (its parameters
    // ready: a classic model's months held). Without a station (origin none)
    // its scale factor is 1 and it has no class table; its model is still the
    // model checked.
    Station station;
    StationOrigin stationOrigin = StationOrigin::none;
    std::string stationFileName;            // with StationOrigin::stationFile, as given
    std::vector<std::string> fileNames;     // series files, as given
    std::vector<std::vector<float>> files;  // their values, 365 per year
    // Asked now and then while model years are simulated (may be empty); a
    // yes ends the check with Error (stopped).
    std::function<bool()> stop{};
};

// Makes the model of input.station ready (a classic model without months held
// reads its parameter file) and reads the series files into `input` (their
// names as given). Every file is read and checked before anything else
// happens. Returns false with `problem` naming the file (and the line and
// value, or the number of the parameter file) on the first failure;
// `missing` then tells whether the file at fault is not there at all.
bool loadCheckInput(const std::vector<std::string>& seriesPaths, CheckInput& input,
                    std::string& problem, bool& missing);

// loadCheckInput for the files of `series` in the order of their paths
// (whatever the order given: what a check sums and lists does not depend on
// it), then its arrays ("series 0", ...). Throws Error: notFound for a file
// that is not there, invalid naming the file (line, value) or array at fault.
void readCheckSeries(const CheckSeries& series, CheckInput& input);

// The series index that `seriesPath`'s file name carries
// (<code>_<index>_rain.txt, the folder aside), or none for another form. Never
// fails.
std::optional<int> seriesIndexOfName(const std::string& seriesPath);

// The catalogue station whose code every one of `seriesPaths` carries in its
// file name (<code>_<index>_rain.txt, the folder aside), or null when there is no
// path, when a name has another form, when the names carry different codes or
// when the code is none of the catalogue's seventeen. Never fails.
const Station* catalogueStationOfSeriesNames(const std::vector<std::string>& seriesPaths);

}  // namespace rainseries
