#include "fitting/fit_output.h"

#include "core/text.h"
#include "formats/parameter_file_text.h"
#include "station_files/station_file.h"

namespace rainseries {

std::string fittedStationName(const std::string& name, const std::filesystem::path& recordPath) {
    if (!name.empty()) return name;
    const std::string stem = recordPath.stem().string();
    return !stem.empty() ? stem : recordPath.filename().string();
}

std::string fittedParamsTitle(const DailyRecord& record, const std::string& recordName,
                              double threshold) {
    std::string after;
    if (record.fromCsv) after += " " + record.firstDate + ".." + record.lastDate;
    after += ", wet >= " + formatGeneral(threshold, 6) + " mm";
    return paramFileTitle("Fitted by rainseries-fit from ", recordName, after);
}

std::filesystem::path paramsBesideStationFile(const std::filesystem::path& stationFile) {
    return std::filesystem::path(stationFile).replace_extension(".txt");
}

namespace {

// Writes `text` to `path` whole or not at all; the message names the file.
bool writeWhole(const std::filesystem::path& path, const std::string& text,
                TemporaryFileHook* hook, std::string& problem) {
    std::string reason;
    if (writeFileAtomically(path, text, reason, hook)) return true;
    problem = path.string() + ": cannot write: " + reason;
    return false;
}

}  // namespace

bool writeParamFile(const std::filesystem::path& path, const std::string& header,
                    const std::array<double, kMonths>& totals, const MonthlyParams& params,
                    TemporaryFileHook* hook, std::string& problem) {
    std::string text, reason;
    if (!formatParamFile(header, totals, params, text, reason)) {
        problem = path.string() + ": " + reason;
        return false;
    }
    return writeWhole(path, text, hook, problem);
}

bool writeClassicStationFile(const std::filesystem::path& path, const Station& station,
                             const std::string& paramsName, TemporaryFileHook* hook,
                             std::string& problem) {
    return writeWhole(path, stationFileText(station, paramsName), hook, problem);
}

bool writeMarkovStationFile(const std::filesystem::path& path, const Station& station,
                            const MarkovModel& params, TemporaryFileHook* hook,
                            std::string& problem) {
    return writeWhole(path, stationFileText(station, params), hook, problem);
}

}  // namespace rainseries
