// The series writer of each format, made in one place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generation/run.h"
#include "generation/run_shape.h"
#include "rainseries/generation.h"

namespace rainseries {

// What a format's writer needs to know besides the station.
struct SeriesWriterOptions {
    std::filesystem::path dir;  // folder of the files; empty: the working folder
    RunShape shape;             // the run's series (NetCDF: the file's realizations)
    SeriesDates dates{};        // the calendar of dated formats
    std::string program;        // the program that writes, and how it was called
    std::string commandLine;
    TemporaryFileHook* hook = nullptr;  // told of each temporary file (may be null)
    // NetCDF: the stations of a run of several, one file for all (empty: one).
    std::vector<Station> scenarios;
};

// The code that names the one file of a run of several stations in NetCDF:
// scenarios_rain.nc.
inline constexpr std::string_view kSeveralStationsCode = "scenarios";

// The name of the NetCDF file of a run of `series` series of station `code`
// from series `firstIndex` on: <code>_rain.nc for a run from series 0;
// <code>_<first>-<last>_rain.nc for the tasks of a job array that start
// further on, so that each task keeps its own file (xarray's
// open_mfdataset("<code>_*rain.nc") joins them along realization).
std::string netcdfFileName(std::string_view code, int firstIndex, int series);

// Whether the NetCDF writer can be used: its plugin (netcdf_plugin_loader.h)
// loads, which it does at the first call. When not, `reason` (unless null)
// says why, naming the files looked for or the file and why it cannot be used.
// Never fails otherwise.
bool netcdfAvailable(std::string* reason = nullptr);

// The writer of `format` for series of `station`. The NetCDF writer records
// the station's model and its parameters (a classic model's parameter file
// read when it can be); it comes from the plugin. Throws Error (invalid, with
// netcdfAvailable's reason) for NetCDF when the plugin cannot be used.
std::unique_ptr<SeriesWriter> makeSeriesWriter(SeriesFormat format, const Station& station,
                                               const SeriesWriterOptions& options);

}  // namespace rainseries
