// What rainseries-check compares: a parameter file, the station it belongs to
// and the series files made from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "generation/markov_model.h"
#include "generation/parameter_file.h"
#include "generation/stations.h"

namespace rainseries {

// Where the station of a check comes from, for the report's header.
enum class StationOrigin {
    menuNumber,   // a catalogue menu number (--station N)
    stationFile,  // a station file (--station-file FILE)
    seriesNames,  // the catalogue code that the series files' names carry
};

struct CheckInput {
    std::string paramsName;  // as given, for the report
    MonthParams months[12];  // the program's own model (without `markov`)
    // The markov model of a station file, when the series came from it (then
    // `months` is not used and no parameter file is read).
    std::optional<MarkovParams> markov;
    bool hasStation = false;
    Station station;  // with hasStation: its scale factor and class table
    StationOrigin stationOrigin = StationOrigin::menuNumber;
    std::string stationFileName;            // with StationOrigin::stationFile, as given
    std::vector<std::string> fileNames;     // series files, as given
    std::vector<std::vector<float>> files;  // their values, 365 per year
};

// Reads the parameter file `paramsPath` (not with input.markov set: then
// paramsName is left as it is) and the series files into `input` (paramsName and
// fileNames as given). Every file is read and checked before
// anything else happens. Returns false with `problem` naming the file (and the
// line and value, or the number of the parameter file) on the first failure,
// or saying that no series file was given.
bool loadCheckInput(const std::string& paramsPath, const std::vector<std::string>& seriesPaths,
                    CheckInput& input, std::string& problem);

// The catalogue station whose code every one of `seriesPaths` carries in its
// file name (<code>_<index>_rain.txt, the folder aside), or null when there is no
// path, when a name has another form, when the names carry different codes or
// when the code is none of the catalogue's seventeen. Never fails.
const Station* catalogueStationOfSeriesNames(const std::vector<std::string>& seriesPaths);

}  // namespace rainseries
