// rainseries-batch's --format: the series writer for tsv (the series files),
// csv (a table with dates per series) or netcdf (one CF file for the run).
#pragma once

#include <memory>
#include <string>

#include "common/command_line.h"
#include "generation/parameter_file.h"
#include "generation/run.h"
#include "output/csv_series_writer.h"
#ifdef RAINSERIES_HAS_NETCDF
#include "output/netcdf_series_writer.h"
#endif

namespace rainseries::tools {

// The formats --format takes.
inline const std::vector<std::string> kOutputFormats = {"tsv", "csv", "netcdf"};

// The program's command line as one line, arguments with white space or
// quotes in single quotes.
inline std::string commandLineText(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i > 0) text += ' ';
        if (arg.empty() || arg.find_first_of(" \t\n'\"") != std::string::npos) {
            text += '\'';
            for (const char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
            text += '\'';
        } else {
            text += arg;
        }
    }
    return text;
}

// The writer of `format` for `request` (station, years, series, seed, folder
// and parameter file set), whose temporary files `hook` hears of. Throws a
// usage error for netcdf in a build without the NetCDF library.
inline std::unique_ptr<SeriesWriter> makeSeriesWriter(const std::string& format,
                                                      const RunRequest& request, int argc,
                                                      char** argv, TemporaryFileHook* hook) {
    if (format == "csv") return std::make_unique<CsvSeriesWriter>(request.dir, hook);
    if (format != "netcdf") return std::make_unique<TextSeriesWriter>(request.dir, hook);
#ifdef RAINSERIES_HAS_NETCDF
    NetcdfRunInfo info;
    info.series = request.series;
    info.firstIndex = request.firstIndex;
    info.years = request.years;
    info.seed = request.seed;
    // The parameters go into the file's attributes; a file that cannot be
    // read is reported by the run itself.
    const std::string paramsName = request.station.code + ".txt";
    const std::filesystem::path paramsPath =
        !request.paramsPath.empty() ? request.paramsPath
        : request.dir.empty()       ? std::filesystem::path(paramsName)
                                    : request.dir / paramsName;
    MonthParams months[12];
    std::string problem;
    if (readMonthParams(paramsPath, months, problem) == ParamStatus::ok)
        info.months.assign(std::begin(months), std::end(months));
    info.program = "rainseries-batch";
    info.version = RAINSERIES_VERSION;
    info.commandLine = commandLineText(argc, argv);
    return std::make_unique<NetcdfSeriesWriter>(request.dir, std::move(info), hook);
#else
    (void)argc;
    (void)argv;
    (void)hook;
    throw usageError(
        "--format netcdf: this build has no NetCDF output (configure with -DRAINSERIES_NETCDF=ON "
        "and the NetCDF C library installed)");
#endif
}

}  // namespace rainseries::tools
