// Generating series: into memory (generate), or series by series into files as
// the programs do (runSeries).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rainseries/observers.h"
#include "rainseries/station.h"

namespace rainseries {

// What generate() makes.
// How the series of a run draw their random numbers.
enum class SeriesStreams {
    // One stream for the run: series i + 1 goes on where series i ended (the
    // interactive program's way, and the default).
    sequential,
    // Each series a stream of its own, seeded with seriesStreamSeed(seed, i)
    // (random.h): series i is the same whichever series are generated with it,
    // so an ensemble can be split over tasks, cores or machines by its indices.
    independent,
};

// The streams' names, as the programs' --streams and the Python module take
// them: "sequential", "independent". The name of `streams`; the streams named
// `name`, or none for another name; every name, in the order above. Never fail.
const char* seriesStreamsName(SeriesStreams streams);
std::optional<SeriesStreams> seriesStreamsFromName(std::string_view name);
std::vector<std::string> seriesStreamsNames();

struct GenerateOptions {
    int years = 30;  // years in each series, at least 1
    int series = 1;  // number of series, 0 or more
    // Seed of the run's one random stream; none: a fresh one (randomSeed()).
    std::optional<std::uint64_t> seed{};
    int firstIndex = 0;  // index of the first series (the file number it would have)
    SeriesStreams streams = SeriesStreams::sequential;
    // Threads of the run; 0: the cores available (at most 2 with sequential
    // streams, where more do not help). Independent series are generated on
    // every thread at once; the series are the same whatever the count.
    int threads = 0;
    // Whether a station with a weather model gets its temperature and
    // radiation too (three times the rain's memory); false: the rain alone.
    bool weather = true;
    // Hears of progress and may stop the run (may be null): a yes ends
    // generate() with Error (stopped).
    RunObserver* observer = nullptr;
};

// Series in memory: series x years x 365 daily amounts (mm), each series' years
// in the order the programs write them. A station with a weather model
// (Station::weather) also gets each day's maximum and minimum temperature and
// radiation, laid out like the rain (series x years x 365, the same days in
// the same order): the values the CSV and NetCDF series files hold for the
// same station, seed and series (drawn from a stream of their own, so the rain
// is the same with and without them). Without a weather model (or with
// GenerateOptions::weather false) they are empty.
struct Ensemble {
    Station station{};        // the station they were generated for
    int years = 0;          // years per series
    int series = 0;         // number of series
    int firstIndex = 0;     // index of the first series
    std::uint64_t seed = 0; // the seed used: generate() with it again gives the same values
    std::vector<float> values{};  // rain, mm
    std::vector<float> tmax{};    // maximum temperature, degrees C (empty: no weather model)
    std::vector<float> tmin{};    // minimum temperature, degrees C (empty: no weather model)
    std::vector<float> srad{};    // radiation, MJ m-2 day-1 (empty: no weather model)
    std::vector<SeriesSummary> summaries{};  // one per series, in order

    // Whether the series have temperature and radiation beside their rain.
    bool hasWeather() const { return !tmax.empty(); }
    // The years x 365 values of series `i` (0 ... series - 1).
    std::span<const float> seriesValues(int i) const { return ofSeries(values, i); }
    // The years x 365 maximum temperatures, minimum temperatures and
    // radiation of series `i`, day for day beside seriesValues(i); empty
    // spans without a weather model.
    std::span<const float> seriesTmax(int i) const { return ofSeries(tmax, i); }
    std::span<const float> seriesTmin(int i) const { return ofSeries(tmin, i); }
    std::span<const float> seriesSrad(int i) const { return ofSeries(srad, i); }
    // The annual totals of series `i`, year by year (float sums in day order).
    std::vector<float> annualTotals(int i) const;

  private:
    std::span<const float> ofSeries(const std::vector<float>& all, int i) const {
        if (all.empty()) return {};
        const std::size_t each = static_cast<std::size_t>(years) * kDaysPerYear;
        return {all.data() + static_cast<std::size_t>(i) * each, each};
    }
};

// Generates `options.series` series of `options.years` years for `station`:
// the same values, year for year, as the series files that runSeries (and the
// programs) write with the same station and seed; a station with a weather
// model gets its temperature and radiation too (Ensemble::tmax, tmin, srad),
// and its rain stays what it is without them. A classic model without
// months held reads its parameter file first. Throws Error: invalid for years
// below 1, a negative series count, a malformed parameter file or a station
// that cannot be run (a markov model with year_rho > 0, whose years keep
// their order, and a class table); notFound or
// unreadable when the parameter file cannot be read; stalled when a series is
// given up (its classes out of the parameters' reach); noMemory when the
// values cannot be held; stopped when the observer asked the run to stop
// (stopRequested).
Ensemble generate(const Station& station, const GenerateOptions& options = {});

// A seed from the system's random device. Never fails.
std::uint64_t randomSeed();

// The formats of series files.
enum class SeriesFormat {
    tsv,     // <code>_<i>_rain.txt: a year per line, 365 tab-separated values
    csv,     // <code>_<i>_rain.csv: a dated row a day
    netcdf,  // <code>_rain.nc: every series of the run in one CF-1.8 file
    // The crop models' weather files, one per series, for stations with
    // temperature and radiation, on the standard calendar:
    apsim,   // <code>_<i>_weather.met: APSIM's year day radn maxt mint rain
    dssat,   // <code>_<i>_weather.WTH: DSSAT's @DATE SRAD TMAX TMIN RAIN
};

// The formats' names, as rainseries-batch's --format takes them: "tsv",
// "csv", "netcdf", "apsim", "dssat". The name of `format`; the format named
// `name`, or none for another name (whether this build writes it is
// canWrite's to say); every name, in the order above. Never fail.
const char* seriesFormatName(SeriesFormat format);
std::optional<SeriesFormat> seriesFormatFromName(std::string_view name);
std::vector<std::string> seriesFormatNames();

// The calendar series are written on.
enum class SeriesCalendar {
    noLeap,    // the model's: 365 days every year, years numbered 1 ... Y
    standard,  // the Gregorian: years startYear ... with 29 February in leap years
};

// The dates of a run's series. On the standard calendar the 365 days of each
// year are the model's, and each leap year's 29 February is drawn from
// February's parameters after the days before it, from a stream of its own.
struct SeriesDates {
    SeriesCalendar calendar = SeriesCalendar::noLeap;
    int startYear = 1;  // standard calendar: the first year, 1583 ... 9999
};

// Whether this build writes `format`. NetCDF needs the NetCDF writer, a plugin
// (librainseries-netcdf.so) beside the program or in the lib/rainseries folder
// of its installation, which this loads at the first call for NetCDF.
bool canWrite(SeriesFormat format);

// Writes the series of `ensemble` in `format` into folder `dir` (the working
// folder when empty) on the calendar `dates`, each file whole or not at all,
// and returns the files written. Throws Error: invalid for a format this build
// cannot write, a standard calendar's years outside 1583 ... 9999, or apsim
// and dssat without the standard calendar or for a station without a weather
// model; notWritten (naming the file and the reason) when a file cannot be
// written.
std::vector<std::filesystem::path> writeSeries(const Ensemble& ensemble, SeriesFormat format,
                                               const std::filesystem::path& dir = {},
                                               const SeriesDates& dates = {});

// A run as the programs make it: series generated and written one after
// another, files whole or not at all, series i written on a second thread
// while series i + 1 is generated.
struct RunOptions {
    int years = 30;          // years in each series, at least 1
    int series = 1;          // number of series, 0 or more
    std::uint64_t seed = 0;  // seed of the run's one random stream
    int firstIndex = 0;      // index of the first series file: <code>_<firstIndex>_rain.txt
    // Independent: series K is the same alone (firstIndex K, series 1) as in
    // the whole run.
    SeriesStreams streams = SeriesStreams::sequential;
    // Threads; 0: the cores available (at most 2 with sequential streams).
    // Independent series are generated on every thread at once, memory
    // bounded (one daily matrix per thread and one being written); the files
    // are the same whatever the count.
    int threads = 0;
    std::filesystem::path dir{};  // folder of the series files; empty: the working folder
    SeriesFormat format = SeriesFormat::tsv;
    // The calendar of csv, netcdf, apsim and dssat files (tsv files hold the
    // model's years as they are).
    SeriesDates dates{};
    // Warn (to the observer, before anything of the run) of parameters that
    // cannot be meant and of a model that sends many years beyond the classes.
    bool warnAboutParameters = false;
    // Recorded in a NetCDF file's attributes: the program and how it was called.
    std::string program{};
    std::string commandLine{};
    // Told of every temporary file (may be null), so that an interrupted
    // program can remove it.
    TemporaryFileHook* temporaryFiles = nullptr;
    // Refuse, before anything is written, a run whose text files could not
    // fit in the free space of their folder (two bytes a day at least).
    bool checkFreeSpace = true;
};

// Runs `options` for `station`, telling `observer` of every step: each
// series is announced, filled, written and summarised; a parameter file that
// cannot be opened skips its series (parametersNotFound); errors (a malformed
// parameter file, a file not written, a series given up, the daily matrix not
// to be had) go to observer.error. No two runs write the same files at once:
// the run registers its files in a lock file of its own in the folder while it
// runs. Returns the exit status: 0 when every series file was written (or
// none was asked for), 1 otherwise. Throws Error (invalid) for years below 1,
// a format this build cannot write, dates or formats writeSeries refuses,
// text files that could not fit in the free space of their folder
// (checkFreeSpace), or when a live run writes any of the same files (naming
// it).
int runSeries(const Station& station, const RunOptions& options, RunObserver& observer);

// Runs `options` for each of `stations` in turn (the scenarios of a stress
// test, say), every station from options.seed, so that two stations' series
// differ by their models and not by their luck. The stations' codes must all
// differ. The text formats write each station's own files; NetCDF writes one
// file, scenarios_rain.nc, whose pr has the dimensions scenario, realization
// and time (the coordinate scenario holds the codes, scenario_name the names,
// station_file each station's station file), whole or not at all: its run
// stops at the first station whose run fails. `observer` hears
// stationStarted before each station's events. Returns 0 when every series of
// every station was written, 1 otherwise. Throws Error (invalid) as
// runSeries does, for no station, and for two stations of the same code
// (naming it).
int runSeries(std::span<const Station> stations, const RunOptions& options,
              RunObserver& observer);

}  // namespace rainseries
