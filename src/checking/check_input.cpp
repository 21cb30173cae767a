#include "checking/check_input.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/calendar.h"
#include "generation/daily_model.h"
#include "formats/series_file.h"

namespace rainseries {

bool loadCheckInput(const std::vector<std::string>& seriesPaths, CheckInput& input,
                    std::string& problem, bool& missing) {
    std::error_code ignored;
    missing = false;
    const std::filesystem::path paramsPath = parameterFileToRead(input.station.model);
    switch (loadParameters(input.station.model, problem)) {
        case ParamStatus::ok:
            break;
        case ParamStatus::notOpened:
            problem.insert(0, "parameter file '" + paramsPath.string() + "': ");
            missing = !std::filesystem::exists(paramsPath, ignored);
            return false;
        case ParamStatus::malformed:
            return false;
    }
    for (const std::string& path : seriesPaths) {
        std::vector<float> values;
        if (!readSeriesFile(path, values, problem)) {
            problem.insert(0, "series file ");
            missing = !std::filesystem::exists(path, ignored);
            return false;
        }
        input.fileNames.push_back(path);
        input.files.push_back(std::move(values));
    }
    return true;
}

namespace {

// A series file name <code>_<index>_rain.txt cut into its code and index;
// both empty for another form.
std::pair<std::string_view, std::string_view> partsOfSeriesName(std::string_view name) {
    constexpr std::string_view kTail = "_rain.txt";
    if (name.size() <= kTail.size() || name.substr(name.size() - kTail.size()) != kTail)
        return {};
    name.remove_suffix(kTail.size());
    const std::size_t cut = name.rfind('_');
    if (cut == std::string_view::npos || cut == 0 || cut + 1 == name.size()) return {};
    if (name.find_first_not_of("0123456789", cut + 1) != std::string_view::npos) return {};
    return {name.substr(0, cut), name.substr(cut + 1)};
}

// The code of a series file name <code>_<index>_rain.txt, or "" for another form.
std::string_view codeOfSeriesName(std::string_view name) { return partsOfSeriesName(name).first; }

}  // namespace

void readCheckSeries(const CheckSeries& series, CheckInput& input) {
    std::vector<std::string> paths;
    paths.reserve(series.files.size());
    for (const std::filesystem::path& p : series.files) paths.push_back(p.string());
    std::sort(paths.begin(), paths.end());
    // The parameters first, then the series files, then the series in memory.
    std::string problem;
    bool missing = false;
    if (!loadCheckInput(paths, input, problem, missing)) {
        Problem why;
        why.reason = problem;
        throw Error(missing ? ErrorKind::notFound : ErrorKind::invalid, problem, why);
    }
    for (std::size_t i = 0; i < series.arrays.size(); ++i) {
        const std::vector<float>& a = series.arrays[i];
        if (a.empty() || a.size() % kDaysPerYear != 0)
            throw Error(ErrorKind::invalid, "series " + std::to_string(i) +
                                                ": whole years of 365 values are needed");
        input.fileNames.push_back("series " + std::to_string(i));
        input.files.push_back(a);
    }
}

std::optional<int> seriesIndexOfName(const std::string& seriesPath) {
    const std::string name = std::filesystem::path(seriesPath).filename().string();
    const std::string_view digits = partsOfSeriesName(name).second;
    int index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return index;
}

const Station* catalogueStationOfSeriesNames(const std::vector<std::string>& seriesPaths) {
    if (seriesPaths.empty()) return nullptr;
    std::string code;
    for (const std::string& path : seriesPaths) {
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string_view c = codeOfSeriesName(name);
        if (c.empty() || (!code.empty() && c != code)) return nullptr;
        code = c;
    }
    for (const Station& station : catalogue())
        if (station.code == code) return &station;
    return nullptr;
}

}  // namespace rainseries
