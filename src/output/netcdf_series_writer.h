// A whole run in one NetCDF file following the CF conventions (1.8), for
// xarray, CDO, R and the climate tools: <code>_rain.nc with the daily amounts
// of every series. Built only with the NetCDF C library (RAINSERIES_NETCDF),
// into the plugin librainseries-netcdf.so (netcdf_plugin.h): the library
// uses NetcdfRunInfo alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rainseries/models.h"
#include "core/files.h"
#include "generation/run.h"
#include "output/dated_series.h"
#include "output/series_writers.h"

namespace rainseries {

// What the file records besides the series: the run and what made it.
struct NetcdfRunInfo {
    // The run: its series are the file's realizations (at least 1), of at
    // least 1 year; its seed, and its streams (said when independent).
    RunShape shape;
    SeriesDates dates{};              // the calendar of the time axis
    DailyModel model;                 // the model; a classic one's file is read for its months
    std::string program;              // the program that wrote the file
    std::string version;              // its version
    std::string commandLine;          // how it was called
    // Several stations in one file (the scenarios of a stress test, say), in
    // the file's order, their codes all different; empty: the file of one
    // station.
    std::vector<Station> scenarios;
};

// Writes every series of a run into one file <code>_rain.nc (netcdfFileName:
// <code>_<first>-<last>_rain.nc from a first index other than 0) in `dir` (the
// working folder when empty). The file has the dimensions realization
// (info.shape.series) and time (info.shape.years * 365 days since 0001-01-01 in the
// "noleap" calendar, years numbered 1 ... Y in the file's order; or, on the
// standard calendar, the days of years startYear ... with 29 February, since
// startYear-01-01 in the "standard" calendar: datedSeries) and the
// variable pr (float, mm), deflated and chunked one realization a chunk, and
// global attributes for the station, the model, the seed and the program. A
// station with a weather model adds tasmax and tasmin (degC) and rsds (W m-2,
// the day's mean), generated from the run's seed as generateWeather does.
// A file of several stations (info.scenarios) is named after
// kSeveralStationsCode, scenarios_rain.nc: pr has
// the dimensions scenario, realization and time, the coordinate scenario
// holds the station codes, scenario_name their names and station_file each
// one's station file (its model and parameters); series go to the scenario
// of the code of the station written.
//
// The file is built under a temporary name in the same folder and renamed to
// its name when the last of the info.shape.series series is written; a run that
// ends before (a series skipped, failed or stalled) leaves no .nc file and an
// earlier file of that name as it was.
class NetcdfSeriesWriter : public SeriesWriter {
  public:
    // `hook` (may be null) hears of the temporary file.
    NetcdfSeriesWriter(std::filesystem::path dir, NetcdfRunInfo info,
                       TemporaryFileHook* hook = nullptr);
    // Removes the temporary file of an unfinished run.
    ~NetcdfSeriesWriter() override;
    std::filesystem::path target(const Station& station, int index) const override;
    // Writes series `index` (info.shape.firstIndex ... info.shape.firstIndex + info.shape.series -
    // 1) of `station` as one realization; the first call creates the file, the last (of every
    // station) renames it. Returns false with the reason (the NetCDF library's or the system's, or
    // an index outside the file or written before, a station not among the scenarios, or years
    // other than info.shape.years); the run's file is then abandoned.
    bool write(const Station& station, int index, const float* rows,
               const std::vector<int>& order, std::string& reason) override;
    // True once every series was written and the file renamed to its name.
    bool complete() const { return complete_; }
    // One series not written leaves the file unwritten: the run stops.
    bool stopsAfterFailure() const override { return true; }

  private:
    bool create(const Station& station, std::string& reason);
    bool finish(const Station& station, std::string& reason);
    void abandon();
    bool defineScenarios(int dimension, std::string& reason);
    // Writes `days` values from day `firstDay` of realization `slot` (of
    // `scenario`) into variable `var`.
    bool putSlab(int var, const char* name, int scenario, long slot, std::size_t firstDay,
                 std::size_t days, const float* values, std::string& reason) const;
    // Writes a series' `days` into variable `var`, a slab at a time.
    bool putDays(int var, const char* name, int scenario, long slot,
                 const std::vector<float>& days, std::string& reason) const;
    // The station's place among the scenarios (0 in a file of one station),
    // -1 when it has none.
    int scenarioOf(const Station& station) const;
    std::size_t scenarioCount() const { return std::max<std::size_t>(info_.scenarios.size(), 1); }

    std::filesystem::path dir_;
    NetcdfRunInfo info_;
    std::filesystem::path temporary_;
    TemporaryFileHook* hook_;
    int ncid_ = -1;
    int prVar_ = -1;
    int scenarioVars_[3] = {-1, -1, -1};  // scenario, scenario_name, station_file
    int weatherVars_[3] = {-1, -1, -1};   // tasmax, tasmin, rsds
    bool failed_ = false;
    bool complete_ = false;
    std::vector<bool> written_;
    int writtenCount_ = 0;
};

}  // namespace rainseries
