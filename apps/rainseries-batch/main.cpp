// rainseries-batch: the interactive program's generation without the dialogue,
// for scripts and reproducible runs, from a catalogue station or a station file.
#include <glob.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/interrupts.h"
#include "common/output_format.h"
#include "common/progress_line.h"
#include "common/series_printer.h"
#include "core/text.h"
#include "rainseries/rainseries.h"

namespace rainseries::tools {
namespace {

// "300-1000 mm": from the lowest to the top of the highest class with a share;
// "no check" for a table that checks nothing.
std::string classRange(const ClassTable& table) {
    if (table.checksNothing()) return "no check";
    int low = -1;
    int high = -1;
    for (int c = 0; c < kClassCount; ++c) {
        if (table.shares[static_cast<std::size_t>(c)] > 0.0f) {
            if (low < 0) low = c;
            high = c;
        }
    }
    if (low < 0) return "none";
    return std::to_string(100 * low) + "-" + std::to_string(100 * (high + 1)) + " mm";
}

void listStations(std::ostream& out) {
    std::string text = "station  code    scale  classes        name\n";
    for (const Station& s : catalogue()) {
        std::string line = std::to_string(s.number);
        line.insert(0, 7 - line.size(), ' ');
        line += "  " + s.code;
        line.append(16 - line.size(), ' ');
        line += formatGeneral(s.scale, 6);
        line.append(23 - std::min<std::size_t>(line.size(), 22), ' ');
        line += classRange(s.classes);
        line.append(38 - std::min<std::size_t>(line.size(), 37), ' ');
        text += line + s.name + '\n';
    }
    text += "Any other number selects the fallback station Somewh (scale 1, no check).\n";
    out << text;
}

// Catalogue entry `number` as a station file, its description as the source.
std::string catalogueStationFile(int number) {
    Station s = Station::builtin(number);
    s.source = "catalogue station " + std::to_string(number) + ": " + s.description;
    return stationFileText(s);
}

// The station files of --station-file, in the order given: a value that names
// no file but holds a pattern (* ? [) stands for the files it matches, sorted
// (expanded here, not by a shell, so that a quoted pattern works anywhere).
std::vector<std::filesystem::path> stationFilePaths(const std::vector<std::string>& values) {
    std::vector<std::filesystem::path> paths;
    for (const std::string& value : values) {
        std::error_code ignored;
        if (value.find_first_of("*?[") == std::string::npos ||
            std::filesystem::exists(value, ignored)) {
            paths.emplace_back(value);
            continue;
        }
        glob_t matches{};
        const int status = ::glob(value.c_str(), GLOB_ERR, nullptr, &matches);
        if (status == 0)
            for (std::size_t i = 0; i < matches.gl_pathc; ++i)
                paths.emplace_back(matches.gl_pathv[i]);
        ::globfree(&matches);
        if (status == GLOB_NOMATCH)
            throw usageError("--station-file '" + value + "' matches no file");
        if (status != 0)
            throw usageError("--station-file '" + value + "': its folder cannot be read");
    }
    return paths;
}

int batchMain(int argc, char** argv, Diagnostics& diagnostics) {
    // An interrupted run leaves no temporary file behind; the handlers are in
    // place before any file exists.
    InterruptCleanup cleanup("rainseries-batch");
    installInterruptCleanup(cleanup);
    CLI::App app{
        "Generates daily rainfall series as the interactive program rainseries does, "
        "without its dialogue, for a catalogue station (--station) or a station of your "
        "own (--station-file). Prints the seed it used first, then the program's "
        "messages and summaries.",
        "rainseries-batch"};
    std::string station, years, series, seed, firstIndex, printStation;
    std::vector<std::string> stationFiles;
    std::string dir;
    bool list = false;
    app.add_option("--station", station,
                   "menu number of a catalogue station (numbers without an entry select the "
                   "fallback station Somewh); see --list-stations");
    app.add_option("--station-file", stationFiles,
                   "station file (TOML) describing a station of your own; its parameter file is "
                   "found relative to it. Repeated, or a pattern such as 'grid/*.toml', it runs "
                   "each station in turn from the same seed (a stress test's scenarios), with "
                   "--format netcdf into one file scenarios_rain.nc with a scenario dimension");
    app.add_option("--years", years, "years in each series (at least 1)");
    app.add_option("--series", series, "number of series (files), 0 or more");
    app.add_option("--seed", seed,
                   "seed of the random stream, 0 to 2^64-1 (default: a random seed, printed); a "
                   "run with seed S writes what the interactive program writes when it starts "
                   "in second S of the Unix time");
    app.add_option("--first-index", firstIndex,
                   "index of the first series file, 0 or more (default 0): <code>_<K>_rain.txt; "
                   "lets the tasks of a job array split one ensemble");
    app.add_option("--dir", dir,
                   "folder of the series files (default: the current folder); with --station "
                   "also of the parameter files (<code>.txt)")
        ->check(CLI::ExistingDirectory);
    app.add_flag("--list-stations", list,
                 "print the catalogue (number, code, scale factor, class range, name) and end");
    app.add_option("--print-station", printStation,
                   "print catalogue station N as a station file, to start one of your own from, "
                   "and end");
    std::string format = seriesFormatName(SeriesFormat::tsv);
    app.add_option("--format", format,
                   "output: tsv (series files <code>_<i>_rain.txt), csv (<code>_<i>_rain.csv, a "
                   "dated row a day), netcdf (<code>_rain.nc, CF-1.8, every series; "
                   "<code>_K-L_rain.nc from --first-index K), or the crop "
                   "models' weather files apsim (<code>_<i>_weather.met) and dssat "
                   "(<code>_<i>_weather.WTH), which need a station with temperature and "
                   "radiation and --calendar standard")
        ->check(CLI::IsMember(seriesFormatNames()));
    std::string calendar = "noleap";
    app.add_option("--calendar", calendar,
                   "calendar of csv, netcdf, apsim and dssat files: noleap (the model's 365 days "
                   "a year, years numbered from 1; the default) or standard (dated years from "
                   "--start-year, 29 February in leap years drawn from February's parameters)")
        ->check(CLI::IsMember({"noleap", "standard"}));
    std::string startYear;
    app.add_option("--start-year", startYear,
                   "first year of a --calendar standard series, 1583 to 9999");
    std::string streams = seriesStreamsName(SeriesStreams::sequential);
    app.add_option("--streams", streams,
                   "random streams: sequential (one for the run, series i + 1 going on where "
                   "series i ended; the default, as the interactive program) or independent "
                   "(each series its own stream, seeded from --seed and its index, so that "
                   "--first-index K --series N writes exactly series K ... K + N - 1 of the "
                   "whole ensemble, in any task of a job array)")
        ->check(CLI::IsMember(seriesStreamsNames()));
    std::string threads;
    app.add_option("--threads", threads,
                   "threads of the run, with the same files and output whatever the count: "
                   "with --streams independent, N generate N series at once (default: the "
                   "cores available); with sequential streams 1 generates a series, then "
                   "writes it, and 2 writes one series while it generates the next "
                   "(default: the cores available, at most 2)");
    if (!parseCommandLine(app, argc, argv)) return 0;

    if (list) {
        listStations(std::cout);
        return 0;
    }
    if (!printStation.empty()) {
        const int number = wholeNumberOption("--print-station", printStation, 1);
        if (number > static_cast<int>(catalogue().size()))
            throw usageError("--print-station must be a menu number from 1 to " +
                             std::to_string(catalogue().size()) + ", not " +
                             std::to_string(number));
        std::cout << catalogueStationFile(number);
        return 0;
    }

    if (station.empty() == stationFiles.empty())
        throw usageError(station.empty()
                             ? "give the station: --station N (see --list-stations) or "
                               "--station-file FILE"
                             : "--station and --station-file cannot both be given");
    if (years.empty()) throw usageError("--years is required: the years in each series");
    if (series.empty()) throw usageError("--series is required: the number of series");
    RunOptions options;
    options.years = wholeNumberOption("--years", years, 1);
    options.series = wholeNumberOption("--series", series, 0);
    if (!firstIndex.empty()) options.firstIndex = wholeNumberOption("--first-index", firstIndex, 0);
    if (options.series > 0 &&
        options.firstIndex > std::numeric_limits<int>::max() - (options.series - 1))
        throw usageError("--first-index " + std::to_string(options.firstIndex) + " with --series " +
                         std::to_string(options.series) + " numbers files beyond " +
                         std::to_string(std::numeric_limits<int>::max()));
    options.dir = dir;
    if (!threads.empty()) options.threads = wholeNumberOption("--threads", threads, 1);
    // Any whole number selects a station, as in the dialogue: those without an
    // entry select the fallback. Its parameter file is read from --dir.
    std::vector<Station> stations;
    if (!station.empty())
        stations.push_back(Station::menuChoice(
            wholeNumberOption("--station", station, std::numeric_limits<int>::min()), dir));
    for (const std::filesystem::path& file : stationFilePaths(stationFiles))
        stations.push_back(loadStation(file, &diagnostics));
    const Station& chosen = stations.front();
    options.seed = seed.empty() ? randomSeed() : seedOption("--seed", seed);
    // The seed is out before anything is generated, so that an interrupted run
    // can be repeated.
    std::cout << "seed " << options.seed << '\n' << std::flush;
    // The warnings come before the run's first message; on two threads their
    // simulation runs beside the first series' generation.
    options.warnAboutParameters = true;
    options.format = seriesFormat(format);
    options.streams = seriesStreamsFromName(streams).value();  // --streams takes no other
    if (calendar == "standard") {
        if (startYear.empty())
            throw usageError("--calendar standard needs --start-year: the first year's number");
        options.dates.calendar = SeriesCalendar::standard;
        options.dates.startYear = wholeNumberOption("--start-year", startYear, 1583);
    } else if (!startYear.empty()) {
        throw usageError("--start-year dates the years of --calendar standard only");
    }
    options.program = "rainseries-batch";
    options.commandLine = commandLineText(argc, argv);

    options.temporaryFiles = &cleanup;

    const auto run = [&](RunObserver& printer) {
        return stations.size() == 1 ? runSeries(chosen, options, printer)
                                    : runSeries(std::span<const Station>(stations), options,
                                                printer);
    };
    if (::isatty(2) != 1) {
        SeriesPrinter printer(chosen, std::cout, diagnostics, nullptr, &cleanup);
        return run(printer);
    }
    ProgressLine progress(std::cerr, options.series, options.years, options.firstIndex,
                          static_cast<int>(stations.size()));
    ProgressGuardedOutput guarded(std::cout.rdbuf(), progress);
    std::ostream out(&guarded);
    StreamDiagnostics guardedDiagnostics("rainseries-batch", out, std::cerr);
    SeriesPrinter printer(chosen, out, guardedDiagnostics, &progress, &cleanup);
    const int status = run(printer);
    out.flush();
    return status;
}

}  // namespace
}  // namespace rainseries::tools

int main(int argc, char** argv) {
    return rainseries::tools::guardedMain("rainseries-batch", [&](rainseries::Diagnostics& d) {
        return rainseries::tools::batchMain(argc, argv, d);
    });
}
