// rainseries-check: reports generated series against the parameters that made
// them, as text and, on request, as pictures (SVG or HTML).
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/interrupts.h"
#include "common/observed_record.h"
#include "rainseries/rainseries.h"

namespace rainseries::tools {
namespace {

// The station of the check and how the report describes it: from
// --station-file, --station or, unless --no-station, the catalogue code of
// the series files' names; its model from the station file or --params.
Station chooseStation(const std::string& stationFile, const CLI::Option& stationOption,
                      int number, bool noStation, const std::string& params,
                      CheckOptions& options, const std::vector<std::filesystem::path>& files,
                      Diagnostics& diagnostics) {
    if (!stationFile.empty()) {
        if (!params.empty() || stationOption.count() > 0 || noStation)
            throw usageError("--station-file gives the parameter file, scale factor and class "
                             "table: give it without --params, --station and --no-station");
        Station station = loadStation(stationFile, &diagnostics);
        options.origin = StationOrigin::stationFile;
        options.stationFile = stationFile;
        return station;
    }
    if (params.empty())
        throw usageError("give the parameters: --params FILE (with --station N for a catalogue "
                         "station) or --station-file FILE");
    Station station;
    if (stationOption.count() > 0) {
        if (noStation) throw usageError("--station and --no-station cannot both be given");
        station = Station::menuChoice(number);
        options.origin = StationOrigin::menuNumber;
    } else if (const std::optional<Station> named =
                   noStation ? std::nullopt : catalogueStationOfSeriesNames(files)) {
        station = *named;
        options.origin = StationOrigin::seriesNames;
    }
    station.model = ClassicModel{{}, params, {}, {}};
    return station;
}

int checkMain(int argc, char** argv, Diagnostics& diagnostics) {
    // An interrupted run leaves no temporary file behind; the handlers are in
    // place before any file exists.
    InterruptCleanup cleanup("rainseries-check");
    installInterruptCleanup(cleanup);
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
    std::string observedPath;
    RecordCommandLine observedReading;
    double threshold = 0.1;
    app.add_option("--observed", observedPath,
                   "also compare the series with this observed record (a date and a value "
                   "per line, or a series file, as rainseries-fit observed reads it)");
    app.add_option("--threshold", threshold, "wet-day threshold of --observed, mm")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    observedReading.add(app, "--observed-format", " of the --observed record");
    bool dropFlagged = false;
    app.add_flag("--drop-flagged", dropFlagged,
                 "compare with the --observed record without the months and temperatures that "
                 "its quality control flags (as rainseries-fit observed --drop-flagged fits)");
    std::string seed;
    app.add_option("--seed", seed,
                   "with --observed and a station file with temperature and radiation: the "
                   "seed of the run that made the series, so that their weather is made again "
                   "as the run wrote it and compared with the record's columns");
    std::string scenarioFile;
    long scenarioYears = 20000;
    app.add_option("--scenario", scenarioFile,
                   "check series of a changed station against the station of --station-file "
                   "changed by this scenario file: per month the target, the value reached, its "
                   "spread and a verdict");
    app.add_option("--scenario-years", scenarioYears,
                   "with --scenario: simulated years of the station, and of each solving round")
        ->capture_default_str()
        ->check(CLI::Range(200L, 1000000L));
    app.add_option("series", files, "series files (<code>_<index>_rain.txt)")->required();
    if (!parseCommandLine(app, argc, argv)) return 0;

    if (!scenarioFile.empty()) {
        if (stationFile.empty())
            throw usageError("--scenario: give the station the scenario changes as --station-file");
        if (!params.empty() || stationOption->count() > 0 || noStation || !observedPath.empty() ||
            !report.empty())
            throw usageError("--scenario checks against the station of --station-file alone: "
                             "leave out --params, --station, --no-station, --observed and --report");
        const Station base = loadStation(stationFile, &diagnostics);
        const Scenario scenario = loadScenario(scenarioFile);
        CheckSeries series;
        series.files.assign(files.begin(), files.end());
        ScenarioOptions options;
        options.years = scenarioYears;
        ScenarioResult result;
        try {
            result = checkScenario(series, base, scenario, options);
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::invalid || !e.problem().file.empty()) throw;
            throw usageError(scenarioFile + ": " + e.problem().reason);
        }
        std::cout << result.report;
        return result.met ? kExitSuccess : kExitFailed;
    }

    if (!report.empty() && !report.ends_with(".html") && !report.ends_with(".svg"))
        throw usageError("--report: '" + report + "' must end in .svg or .html");

    const RecordOptions reading = observedReading.options();
    if (observedPath.empty() && (reading.format != RecordFormat::automatic ||
                                 !reading.dateColumn.empty() || !reading.valueColumn.empty() ||
                                 !reading.missing.empty() || reading.units))
        throw usageError("--observed-format, --date-column, --value-column, --missing and --units "
                         "describe the --observed record: give --observed RECORD");

    // check() refuses dropFlagged without a record too, but in the library's
    // words and only once the station is loaded: refused here first, by the
    // option's name.
    if (observedPath.empty() && dropFlagged)
        throw usageError("--drop-flagged describes the --observed record: give --observed RECORD");
    if (observedPath.empty() && !seed.empty())
        throw usageError("--seed gives the run's seed for the weather compared with the "
                         "--observed record: give --observed RECORD");

    if (!report.empty()) {
        std::vector<std::filesystem::path> inputs(files.begin(), files.end());
        inputs.insert(inputs.end(), {stationFile, params, observedPath});
        refuseOverwritingInput(report, inputs);
    }
    CheckOptions options;
    CheckSeries series;
    series.files.assign(files.begin(), files.end());
    const Station checked = chooseStation(stationFile, *stationOption, station, noStation, params,
                                          options, series.files, diagnostics);
    options.warnings = &diagnostics;
    if (!observedPath.empty()) {
        options.observedFile = observedPath;
        options.observedReading = reading;
        options.threshold = threshold;
        options.dropFlagged = dropFlagged;
        if (!seed.empty()) options.seed = seedOption("--seed", seed);
    }
    const CheckReport result = [&] {
        try {
            return check(series, checked, options);
        } catch (const Error& e) {
            // A record too short for the series: named by its option.
            if (e.problem().key != "observed") throw;
            throw usageError("--observed " + e.problem().file + ": " + e.problem().reason);
        }
    }();
    const std::string text = reportText(result);
    if (!report.empty()) saveReport(result, report, &cleanup);
    std::cout << text;
    return result.passed() ? kExitSuccess : kExitFailed;
}

}  // namespace
}  // namespace rainseries::tools

int main(int argc, char** argv) {
    return rainseries::tools::guardedMain("rainseries-check", [&](rainseries::Diagnostics& d) {
        return rainseries::tools::checkMain(argc, argv, d);
    });
}
