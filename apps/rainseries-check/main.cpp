// rainseries-check: reports generated series against the parameters that made
// them, as text and, on request, as pictures (SVG or HTML).
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/interrupts.h"
#include "common/observed_record.h"
#include "checking/check.h"
#include "checking/check_input.h"
#include "checking/observed_comparison.h"
#include "checking/observed_report_text.h"
#include "checking/report_pictures.h"
#include "checking/report_text.h"
#include "core/files.h"
#include "core/text.h"
#include "generation/parameter_checks.h"
#include "generation/station_file.h"
#include "generation/stations.h"

namespace rainseries::tools {
namespace {

// The station of the check: from --station-file, --station or, unless
// --no-station, the catalogue code of the series files' names. Sets the
// parameter file to read with a station file.
void chooseStation(const std::string& stationFile, const CLI::Option& stationOption, int number,
                   bool noStation, std::string& params, CheckInput& input,
                   const std::vector<std::string>& files, Diagnostics& diagnostics) {
    if (!stationFile.empty()) {
        if (!params.empty() || stationOption.count() > 0 || noStation)
            throw usageError("--station-file gives the parameter file, scale factor and class "
                             "table: give it without --params, --station and --no-station");
        try {
            StationFile file = readStationFile(stationFile, diagnostics);
            if (file.model == "markov") {
                input.markov = file.markov;
                input.paramsName = "the markov model of station file " + quoted(stationFile, 200);
            } else {
                params = file.paramsPath.string();
            }
            input.station = std::move(file.station);
        } catch (const StationFileError& e) {
            throw usageError(e.what());
        }
        input.hasStation = true;
        input.stationOrigin = StationOrigin::stationFile;
        input.stationFileName = stationFile;
        return;
    }
    if (params.empty())
        throw usageError("give the parameters: --params FILE (with --station N for a catalogue "
                         "station) or --station-file FILE");
    if (stationOption.count() > 0) {
        if (noStation) throw usageError("--station and --no-station cannot both be given");
        input.hasStation = true;
        input.station = catalogueStation(number);
        input.stationOrigin = StationOrigin::menuNumber;
    } else if (const Station* named = noStation ? nullptr : catalogueStationOfSeriesNames(files)) {
        input.hasStation = true;
        input.station = *named;
        input.stationOrigin = StationOrigin::seriesNames;
    }
}

int checkMain(int argc, char** argv, Diagnostics& diagnostics) {
    CLI::App app{
        "Compares series files with the model of the parameter file that made them: "
        "monthly, annual and spell statistics with a verdict for each; with --observed, "
        "also with an observed record, statistic by statistic. Exit status 0 when every "
        "verdict passes, 1 when one is off, 2 on an error.",
        "rainseries-check"};
    std::string params, report, stationFile;
    int station = 0;
    bool noStation = false;
    std::vector<std::string> files;
    app.add_option("--params", params, "the parameter file the series were made from");
    CLI::Option* stationOption = app.add_option(
        "--station", station,
        "menu number of the station: its scale factor and class table (without it: the "
        "catalogue station whose code the series files' names carry, else scale factor 1.0 "
        "and no class table)");
    app.add_option("--station-file", stationFile,
                   "station file (TOML) of a station of your own, instead of --params and "
                   "--station: its parameter file, scale factor and class table");
    app.add_flag("--no-station", noStation,
                 "with --params: do not take the station from the series files' names (scale "
                 "factor 1.0, no class table)");
    app.add_option("--report", report,
                   "also write the report as pictures to FILE.svg or "
                   "FILE.html (inline SVG)");
    std::string observedPath, observedFormat = "auto";
    double threshold = 0.1;
    app.add_option("--observed", observedPath,
                   "also compare the series with this observed record (CSV of date,value "
                   "lines or a series file, as rainseries-fit observed reads)");
    app.add_option("--threshold", threshold, "wet-day threshold of --observed, mm")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--observed-format", observedFormat, "format of the --observed record")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "csv", "series"}));
    app.add_option("series", files, "series files (<code>_<index>_rain.txt)")->required();
    if (!parseCommandLine(app, argc, argv)) return 0;
    // An interrupted check ends with 130 or 143 and leaves no report file behind.
    InterruptCleanup cleanup;
    installInterruptCleanup(cleanup);

    const bool html = report.size() >= 5 && report.compare(report.size() - 5, 5, ".html") == 0;
    const bool svg = report.size() >= 4 && report.compare(report.size() - 4, 4, ".svg") == 0;
    if (!report.empty() && !html && !svg)
        throw usageError("--report: '" + report + "' must end in .svg or .html");

    CheckInput input;
    chooseStation(stationFile, *stationOption, station, noStation, params, input, files,
                  diagnostics);
    std::string problem;
    if (!loadCheckInput(params, files, input, problem)) throw usageError(problem);
    if (!input.markov) {
        warnImplausibleParams(input.months, params, diagnostics);
        warnYearsBeyondClasses(input.months, input.hasStation ? input.station.scale : 1.0f,
                               input.hasStation ? input.station.code : std::string(), params,
                               diagnostics);
    }

    ObservedComparison comparison;
    if (!observedPath.empty()) {
        const DailyRecord record = readObservedRecord(observedPath, observedFormat);
        std::vector<float> generated;
        for (const auto& f : input.files) generated.insert(generated.end(), f.begin(), f.end());
        if (!compareWithObserved(record, generated, threshold, comparison, problem))
            throw usageError("--observed " + observedPath + ": " + problem);
    }
    const CheckResult result = runCheck(input);
    std::string text = checkReportText(input, result);
    if (!observedPath.empty()) text += observedReportText(comparison, observedPath);
    if (!report.empty()) {
        ObservedPictures observed;
        if (!observedPath.empty()) observed = observedPictures(comparison, observedPath);
        const ObservedPictures* more = observedPath.empty() ? nullptr : &observed;
        const std::string pictures =
            html ? reportHtml(input, result, text, more) : reportSvg(input, result, more);
        if (!writeFileAtomically(report, pictures, problem, &cleanup))
            throw workError("report '" + report + "' not written: " + problem);
    }
    std::cout << text;
    return result.offList.empty() && comparison.offList.empty() ? 0 : 1;
}

}  // namespace
}  // namespace rainseries::tools

int main(int argc, char** argv) {
    return rainseries::tools::guardedMain("rainseries-check", [&](rainseries::Diagnostics& d) {
        return rainseries::tools::checkMain(argc, argv, d);
    });
}
