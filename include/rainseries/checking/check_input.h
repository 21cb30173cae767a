// What rainseries-check compares: a parameter file, the station it belongs to
// and the series files made from it.
#pragma once

#include <string>
#include <vector>

#include "rainseries/generation/parameter_file.h"

namespace rainseries {

struct CheckInput {
    std::string paramsName;  // as given, for the report
    MonthParams months[12];
    bool hasStation = false;
    int station = 0;                        // menu number given with --station
    std::vector<std::string> fileNames;     // series files, as given
    std::vector<std::vector<float>> files;  // their values, 365 per year
};

// Reads the parameter file `paramsPath` and the series files into `input`
// (paramsName and fileNames as given). Every file is read and checked before
// anything else happens. Returns false with `problem` naming the file (and the
// line and value, or the number of the parameter file) on the first failure,
// or saying that no series file was given.
bool loadCheckInput(const std::string& paramsPath, const std::vector<std::string>& seriesPaths,
                    CheckInput& input, std::string& problem);

}  // namespace rainseries
