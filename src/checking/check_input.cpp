#include "rainseries/checking/check_input.h"

#include <utility>

#include "rainseries/core/files.h"
#include "rainseries/generation/series_file.h"

namespace rainseries {

bool loadCheckInput(const std::string& paramsPath, const std::vector<std::string>& seriesPaths,
                    CheckInput& input, std::string& problem) {
    input.paramsName = paramsPath;
    std::string text;
    if (!readWholeFile(paramsPath, text, problem)) {
        problem = "parameter file '" + paramsPath + "': " + problem;
        return false;
    }
    if (!parseMonthParams(text, input.months, problem)) {
        problem = "parameter file '" + paramsPath + "': " + problem;
        return false;
    }
    input.fileNames.clear();
    input.files.clear();
    for (const std::string& path : seriesPaths) {
        std::vector<float> values;
        if (!readSeriesFile(path, values, problem)) {
            problem.insert(0, "series file ");
            return false;
        }
        input.fileNames.push_back(path);
        input.files.push_back(std::move(values));
    }
    if (input.files.empty()) {
        problem = "no series file given";
        return false;
    }
    return true;
}

}  // namespace rainseries
