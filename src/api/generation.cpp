// The front door's generation: series into memory, series into files, and
// series in memory written out.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "api/parameters.h"
#include "core/calendar.h"
#include "core/machine.h"
#include "core/run_lock.h"
#include "core/text.h"
#include "generation/daily_model.h"
#include "generation/run.h"
#include "output/series_writers.h"
#include "rainseries/rainseries.h"
#include "weather/weather_generator.h"

namespace rainseries {

// Two draws fill the 64 bits: the first is widened to 64 bits before the shift, since shifting a
// 32-bit draw by 32 would be undefined, and the second fills the low half. Keeping the first draw
// in a variable of its own also fixes the order of the two calls.
std::uint64_t randomSeed() {
    std::random_device device;
    const std::uint64_t high = device();
    return (high << 32) ^ device();
}

namespace {

// The names of the formats and of the streams: the one table of each that
// the programs, the Python module and the messages take them from.
template <class Value>
struct Named {
    // A table row pairs by position, value first, so the brace lists of the tables below depend on
    // this member order.
    Value value;
    const char* name;
};

constexpr Named<SeriesFormat> kFormatNames[] = {
    {SeriesFormat::tsv, "tsv"},       {SeriesFormat::csv, "csv"},
    {SeriesFormat::netcdf, "netcdf"}, {SeriesFormat::apsim, "apsim"},
    {SeriesFormat::dssat, "dssat"},
};

constexpr Named<SeriesStreams> kStreamsNames[] = {
    {SeriesStreams::sequential, "sequential"},
    {SeriesStreams::independent, "independent"},
};

// The table is taken by reference to an array, so N is deduced and a new row needs no count
// changed elsewhere.
template <class Value, std::size_t N>
const char* nameIn(const Named<Value> (&table)[N], Value value) {
    for (const Named<Value>& entry : table)
        if (entry.value == value) return entry.name;
    // A value with no row gives an empty string instead of a null pointer, so callers can build a
    // std::string from the result unchecked.
    return "";
}

template <class Value, std::size_t N>
std::optional<Value> valueIn(const Named<Value> (&table)[N], std::string_view name) {
    // The name is a string_view, so the comparison is of characters, exact and case-sensitive:
    // "csv" finds its format, "CSV" gives nullopt.
    for (const Named<Value>& entry : table)
        if (entry.name == name) return entry.value;
    return std::nullopt;
}

// The names come out in the order of the table's rows, so reordering a table reorders what callers
// list.
template <class Value, std::size_t N>
std::vector<std::string> namesIn(const Named<Value> (&table)[N]) {
    std::vector<std::string> names;
    names.reserve(N);
    for (const Named<Value>& entry : table) names.emplace_back(entry.name);
    return names;
}

}  // namespace

const char* seriesFormatName(SeriesFormat format) { return nameIn(kFormatNames, format); }
std::optional<SeriesFormat> seriesFormatFromName(std::string_view name) {
    return valueIn(kFormatNames, name);
}
std::vector<std::string> seriesFormatNames() { return namesIn(kFormatNames); }

const char* seriesStreamsName(SeriesStreams streams) { return nameIn(kStreamsNames, streams); }
std::optional<SeriesStreams> seriesStreamsFromName(std::string_view name) {
    return valueIn(kStreamsNames, name);
}
std::vector<std::string> seriesStreamsNames() { return namesIn(kStreamsNames); }

namespace {

// Puts each series, its years in the written order, into the ensemble's
// blocks of (series, years, 365) floats: the rain, and for a station with a
// weather model its temperature and radiation, generated as the series
// writers generate them.
class MemorySeriesWriter : public SeriesWriter {
  public:
    // Holds the ensemble by reference and writes straight into its vectors: they must have their
    // full size before the run starts and must not be resized while it lasts.
    explicit MemorySeriesWriter(Ensemble& out) : out_(out) {}
    // Only a label, the code and the index joined as in "code_3": this writer opens no file.
    std::filesystem::path target(const Station& station, int index) const override {
        return station.code + "_" + std::to_string(index);
    }
    bool write(const Station& station, int index, const float* rows,
               const std::vector<int>& order, std::string& /*reason*/) override {
        // Where the series' block starts, counted from the ensemble's first index and not from 0.
        // With firstIndex 1 and 2 years a series, index 3 starts at (3 - 1) * 2 * 365 = 1460. The
        // factors are widened before they are multiplied, so a large ensemble does not overflow
        // int.
        const std::size_t first = static_cast<std::size_t>(index - out_.firstIndex) *
                                  static_cast<std::size_t>(out_.years) * kDaysPerYear;
        float* target = out_.values.data() + first;
        // order[p] is the row of the generated matrix that becomes written year p: with order {2,
        // 0, 1}, row 2 is copied first. From here on the ensemble's rain is in written order,
        // which is why writeSeries can pass the years straight through.
        for (std::size_t p = 0; p < order.size(); ++p)
            std::memcpy(target + p * kDaysPerYear,
                        rows + static_cast<std::size_t>(order[p]) * kDaysPerYear, kRowBytes);
        if (out_.hasWeather()) {
            // The generator is built from the first station seen and then reused, so one writer
            // must serve one station only.
            if (!weather_) weather_.emplace(station);
            // Gets the rows as generated together with their order, so the days that come back
            // need no reordering and are copied to the same offset as the rain. The seed and index
            // passed are the run's own.
            weather_->generate(rows, order, out_.seed, index, days_);
            std::copy(days_.tmax.begin(), days_.tmax.end(), out_.tmax.data() + first);
            std::copy(days_.tmin.begin(), days_.tmin.end(), out_.tmin.data() + first);
            std::copy(days_.srad.begin(), days_.srad.end(), out_.srad.data() + first);
        }
        // A copy into memory that is already there has no failure to report, so the reason stays
        // untouched.
        return true;
    }

  private:
    Ensemble& out_;
    std::optional<WeatherGenerator> weather_;  // the station's, made at its first series
    WeatherDays days_;                         // a series' weather, its memory kept for the next
};

// Keeps a run's summaries and its first error; hands progress on to the
// caller's observer.
class EnsembleObserver : public RunObserver {
  public:
    // The outer observer may be null, and each call handed on tests for that. The summaries go
    // into the caller's vector, which must outlive this object.
    EnsembleObserver(RunObserver* outer, std::vector<SeriesSummary>& summaries)
        : outer_(outer), summaries_(summaries) {}
    void seriesProgress(int index, int accepted, std::uint64_t candidates) override {
        if (outer_ != nullptr) outer_->seriesProgress(index, accepted, candidates);
    }
    void seriesDone(int index, int accepted, std::uint64_t candidates) override {
        if (outer_ != nullptr) outer_->seriesDone(index, accepted, candidates);
    }
    // The answer sticks: once the outer observer has asked to stop it is not asked again, and
    // stopped() lets generate tell a stopped run from a finished one after the fact.
    bool stopRequested() override {
        stopped_ = stopped_ || (outer_ != nullptr && outer_->stopRequested());
        return stopped_;
    }
    void seriesSummarised(const SeriesSummary& summary) override { summaries_.push_back(summary); }
    void warning(std::string_view message) override {
        if (outer_ != nullptr) outer_->warning(message);
    }
    // Later errors are dropped and none is handed to the outer observer: generate throws the kept
    // one instead.
    void error(const Error& error) override {
        if (!error_) error_ = error;
    }
    bool stopped() const { return stopped_; }
    const std::optional<Error>& firstError() const { return error_; }

  private:
    RunObserver* outer_;
    std::vector<SeriesSummary>& summaries_;
    std::optional<Error> error_;
    bool stopped_ = false;
};

// The run of `options`, as its parts hold it.
RunShape shapeOf(const RunOptions& options) {
    // Filled by position, so the order here must follow the members of RunShape: years and series
    // swapped would still compile.
    return {options.years, options.series, options.seed, options.firstIndex, options.streams};
}

// The run that made `ensemble` (its streams not recorded: said as sequential).
RunShape shapeOf(const Ensemble& ensemble) {
    return {ensemble.years, ensemble.series, ensemble.seed, ensemble.firstIndex,
            SeriesStreams::sequential};
}

// The files a run of `format` writes in `dir`: the series of `shape`.
RunFiles runFiles(const std::filesystem::path& dir, const Station& station, SeriesFormat format,
                  const RunShape& shape) {
    RunFiles files;
    files.dir = dir;
    files.code = station.code;
    // The span of series indices the run covers, which with the folder, the code and the kind
    // describes the files that a RunLock claims.
    files.first = shape.firstIndex;
    files.last = shape.lastIndex();
    switch (format) {
        case SeriesFormat::tsv:
            files.kind = "txt";
            break;
        case SeriesFormat::csv:
            files.kind = "csv";
            break;
        case SeriesFormat::netcdf:
            files.kind = "nc";
            // All series share one file here, so the claim is on a single name, made from the
            // code, the first index and the number of series, instead of on a name for each
            // series.
            files.wholeRun = true;
            files.wholeName = netcdfFileName(station.code, shape.firstIndex, shape.series);
            break;
        case SeriesFormat::apsim:
            files.kind = "met";
            files.stem = "weather";
            break;
        case SeriesFormat::dssat:
            files.kind = "WTH";
            files.stem = "weather";
            break;
    }
    return files;
}

// Zero series is a valid, empty run, while zero years is refused.
void checkCounts(int years, int series) {
    if (years < 1)
        throw Error(ErrorKind::invalid,
                    "years: the number of years must be at least 1, not " + std::to_string(years));
    if (series < 0)
        throw Error(ErrorKind::invalid, "series: the number of series must be 0 or more, not " +
                                            std::to_string(series));
}

// Refuses a station that cannot be run as it is (whyNotRunnable).
void checkRunnable(const Station& station) {
    const std::string why = whyNotRunnable(station);
    if (!why.empty()) throw Error(ErrorKind::invalid, "station " + station.code + ": " + why);
}

// Refuses dates that cannot be written: a standard calendar's years outside
// the Gregorian 1583 ... 9999, and the crop models' files without dated years
// or without a station's temperature and radiation.
void checkDates(std::span<const Station> stations, SeriesFormat format, const SeriesDates& dates,
                int years) {
    const bool standard = dates.calendar == SeriesCalendar::standard;
    if (standard && (dates.startYear < 1583 || dates.startYear > 9999))
        throw Error(ErrorKind::invalid,
                    "start year: the standard calendar's years are 1583 ... 9999 (the Gregorian "
                    "calendar's), not " + std::to_string(dates.startYear));
    // Compared by subtraction, so that a huge number of years cannot overflow a sum; the range
    // check above must come first to keep the right side small and positive. A start year of 9990
    // leaves 9999 - 9990 + 1 = 10 years: 10 pass, 11 are refused.
    if (standard && years > 9999 - dates.startYear + 1)
        throw Error(ErrorKind::invalid,
                    "start year " + std::to_string(dates.startYear) + " with " +
                        std::to_string(years) + " years ends after 9999: at most " +
                        std::to_string(9999 - dates.startYear + 1) + " years");
    // The other formats need no more than the year checks, and with a calendar that is not
    // standard they have skipped even those.
    if (format != SeriesFormat::apsim && format != SeriesFormat::dssat) return;
    const std::string name = seriesFormatName(format);
    if (!standard)
        throw Error(ErrorKind::invalid,
                    "the " + name + " format holds dated years: give the standard calendar and "
                    "a start year");
    // Every station must have a weather model, since one without it could not fill its crop model
    // files; the first that lacks one is named.
    for (const Station& station : stations)
        if (!station.weather)
            throw Error(ErrorKind::invalid,
                        "station " + station.code + " has no temperature and radiation, which the " +
                            name + " format needs: fit its station file from a record with "
                            "Tmax and Tmin, giving the latitude");
}

}  // namespace

std::vector<float> Ensemble::annualTotals(int i) const {
    // Here i is the position in the ensemble, from 0, and not the series index, which is
    // firstIndex + i.
    const std::span<const float> v = seriesValues(i);
    std::vector<float> totals(static_cast<std::size_t>(years));
    for (std::size_t y = 0; y < totals.size(); ++y) {
        float t = 0.0f;
        for (std::size_t d = 0; d < kDaysPerYear; ++d) t += v[y * kDaysPerYear + d];
        totals[y] = t;
    }
    return totals;
}

Ensemble generate(const Station& station, const GenerateOptions& options) {
    checkCounts(options.years, options.series);
    checkRunnable(station);
    Ensemble e;
    // The ensemble keeps the station with its parameters loaded, and the run below uses that copy,
    // so what is returned describes what was run.
    e.station = withParametersLoaded(station);
    e.years = options.years;
    e.series = options.series;
    e.firstIndex = options.firstIndex;
    // A given seed is used even when it is 0; only a missing one is drawn. The seed is kept in the
    // ensemble, so a run with a drawn seed can be repeated.
    e.seed = options.seed ? *options.seed : randomSeed();
    // The floats of one series, which must equal the years * 365 by which the memory writer steps
    // from block to block.
    const std::size_t cells = matrixBytes(options.years) / sizeof(float);
    try {
        // All the memory is taken before the run, so a request that is too large fails at once and
        // the blocks stay in place while series are written. Zero series leaves the vectors empty.
        e.values.resize(cells * static_cast<std::size_t>(options.series));
        // The three weather arrays have the shape of the rain, so one offset serves all four. They
        // stay empty when the station has no weather model or the caller did not ask for weather.
        if (e.station.weather && options.weather && options.series > 0)
            for (std::vector<float>* v : {&e.tmax, &e.tmin, &e.srad}) v->resize(e.values.size());
        e.summaries.reserve(static_cast<std::size_t>(options.series));
    } catch (const std::bad_alloc&) {
        // resize throws bad_alloc when the memory cannot be had and length_error when the size is
        // beyond what a vector can ever hold; the caller gets the same noMemory error for both.
        throw Error(ErrorKind::noMemory, "cannot hold " + std::to_string(options.series) +
                                             " series of " + std::to_string(options.years) +
                                             " years in memory");
    } catch (const std::length_error&) {
        throw Error(ErrorKind::noMemory, "cannot hold " + std::to_string(options.series) +
                                             " series of " + std::to_string(options.years) +
                                             " years in memory");
    }
    MemorySeriesWriter writer(e);
    RunRequest request;
    request.station = e.station;
    // Takes the seed from the ensemble and not from the options, where it may be missing; a second
    // draw here would make the recorded seed wrong.
    request.shape = {options.years, options.series, e.seed, options.firstIndex, options.streams};
    request.writer = &writer;
    request.threads = options.threads;
    EnsembleObserver observer(options.observer, e.summaries);
    const int status = runSeries(request, observer);
    // Tested before the errors, so a run that was stopped is reported as stopped even if it also
    // reported an error.
    if (observer.stopped()) throw Error(ErrorKind::stopped, "the run was asked to stop");
    if (const std::optional<Error>& error = observer.firstError()) {
        // A series given up: said without the series file of a run to files.
        if (error->kind() == ErrorKind::stalled)
            throw Error(ErrorKind::stalled, error->problem().reason, error->problem());
        throw *error;
    }
    // Catches a run that ended with a status other than 0 but handed no error to the observer, so
    // an incomplete ensemble is not returned as a good one.
    if (status != 0) throw Error(ErrorKind::failed, "the run failed");
    return e;
}

bool canWrite(SeriesFormat format) {
    return format != SeriesFormat::netcdf || netcdfAvailable();
}

namespace {

// Refuses a format whose writer cannot be used (NetCDF without its plugin),
// saying why, before anything is written.
void checkWritable(SeriesFormat format) {
    std::string reason;
    // netcdfAvailable puts its explanation into the string, and that becomes the whole message of
    // the error.
    if (format == SeriesFormat::netcdf && !netcdfAvailable(&reason))
        throw Error(ErrorKind::invalid, reason);
}

}  // namespace

std::vector<std::filesystem::path> writeSeries(const Ensemble& ensemble, SeriesFormat format,
                                               const std::filesystem::path& dir,
                                               const SeriesDates& dates) {
    // Both checks come before the lock and the writer, so a refused call throws without having
    // claimed or opened anything.
    checkDates({&ensemble.station, 1}, format, dates, ensemble.years);
    checkWritable(format);
    SeriesWriterOptions options;
    options.dates = dates;
    options.dir = dir;
    options.shape = shapeOf(ensemble);
    options.program = "rainseries";
    // Held until the function returns. The writer is declared after it and so is destroyed first:
    // its files are finished with before the claim on them is given up.
    const RunLock lock(runFiles(dir, ensemble.station, format, options.shape), nullptr);
    std::unique_ptr<SeriesWriter> writer = makeSeriesWriter(format, ensemble.station, options);
    // The identity order 0, 1, 2 and so on: the ensemble's years are already in written order, and
    // any other order would shuffle them a second time.
    std::vector<int> order(static_cast<std::size_t>(ensemble.years));
    for (std::size_t y = 0; y < order.size(); ++y) order[y] = static_cast<int>(y);
    std::vector<std::filesystem::path> written;
    for (int i = 0; i < ensemble.series; ++i) {
        const int index = ensemble.firstIndex + i;
        const std::filesystem::path target = writer->target(ensemble.station, index);
        std::string reason;
        if (!writeSeriesOf(*writer, ensemble.station, index, ensemble.seriesValues(i).data(), order,
                           reason)) {
            Problem why;
            why.file = target.string();
            why.reason = reason;
            // The first series that fails ends the call, and the paths gathered so far are lost
            // with the exception; the loop does not remove series written before it.
            throw Error(ErrorKind::notWritten,
                        "series file '" + target.string() + "' not written: " + reason, why);
        }
        // A format that keeps the whole run in one file gives the same target for each series, so
        // a path equal to the last one is not repeated: five series in files of their own give
        // five paths, five in one file give one.
        if (written.empty() || written.back() != target) written.push_back(target);
    }
    return written;
}

namespace {

// The least a series file holds per daily value: a digit and a separator in
// the text formats. A NetCDF file is compressed, so nothing is known of it.
double leastBytesPerValue(SeriesFormat format) {
    return format == SeriesFormat::netcdf ? 0.0 : 2.0;
}

// Refuses a run whose files could not fit in the free space of their folder:
// `stations` x options.series series of options.years years.
void checkFreeSpace(const RunOptions& options, std::size_t stations) {
    // The first factor is a double, so the whole product is worked out in floating point and
    // cannot overflow an int. Two stations with 1000 series of 30 years in a text format need at
    // least 2 * 1000 * 30 * 365 * 2 = 43,800,000 bytes.
    const double least = static_cast<double>(stations) * options.series * options.years *
                         kDaysPerYear * leastBytesPerValue(options.format);
    // Nothing to compare for NetCDF, whose least size is 0, or for a run of no series.
    if (!(least > 0.0)) return;
    const std::optional<std::uint64_t> free = freeBytes(options.dir);
    // When the free space cannot be found out the run goes ahead: only a known shortage refuses
    // it.
    if (!free || least <= static_cast<double>(*free)) return;
    Problem why;
    why.file = options.dir.empty() ? std::string(".") : options.dir.string();
    // The number of stations is mentioned only when there are several.
    why.reason = (stations > 1 ? std::to_string(stations) + " stations' " : std::string()) +
                 std::to_string(options.series) + " series of " + std::to_string(options.years) +
                 " years need at least " + decimalSize(least) +
                 " (two bytes a day), and the folder's file system has " +
                 decimalSize(static_cast<double>(*free)) + " free";
    throw Error(ErrorKind::invalid, why);
}

// The checks before anything of a run is written.
void checkRun(std::span<const Station> stations, const RunOptions& options) {
    // The counts come first because the later checks calculate with them, and the question to the
    // file system comes last and only if the options ask for it.
    checkCounts(options.years, options.series);
    for (const Station& station : stations) checkRunnable(station);
    checkDates(stations, options.format, options.dates, options.years);
    checkWritable(options.format);
    if (options.checkFreeSpace) checkFreeSpace(options, stations.size());
}

// Leaves the scenarios unset: only a run of several stations into one file fills them in, after
// this call.
SeriesWriterOptions writerOptions(const RunOptions& options) {
    SeriesWriterOptions writing;
    writing.dir = options.dir;
    writing.shape = shapeOf(options);
    writing.dates = options.dates;
    writing.program = options.program;
    writing.commandLine = options.commandLine;
    writing.hook = options.temporaryFiles;
    return writing;
}

// The run of `station` into `writer`.
RunRequest runRequest(const Station& station, const RunOptions& options, SeriesWriter* writer) {
    RunRequest request;
    request.station = station;
    request.shape = shapeOf(options);
    // A plain pointer: the caller keeps ownership, and the writer must live until the run is over.
    request.writer = writer;
    request.threads = options.threads;
    // The warnings come before the run's first event; on two threads their
    // simulation runs beside the first series' generation.
    if (options.warnAboutParameters) {
        // The station is captured by value, so the prelude does not depend on the caller's object
        // when the run calls it later, perhaps on another thread.
        request.prelude = [station](Diagnostics& warnings) {
            warnAboutParameters(station, parameterFile(station.model), warnings);
        };
    }
    return request;
}

}  // namespace

int runSeries(const Station& station, const RunOptions& options, RunObserver& observer) {
    checkRun({&station, 1}, options);
    // No two runs write the same files at once.
    std::optional<RunLock> lock;
    // A run of no series has no files to claim, so the lock stays empty. It is declared before the
    // writer, so it is released only after the writer is gone, also when an exception ends the
    // run.
    if (options.series > 0)
        lock.emplace(runFiles(options.dir, station, options.format, shapeOf(options)),
                     options.temporaryFiles);
    const std::unique_ptr<SeriesWriter> writer =
        makeSeriesWriter(options.format, station, writerOptions(options));
    return runSeries(runRequest(station, options, writer.get()), observer);
}

int runSeries(std::span<const Station> stations, const RunOptions& options,
              RunObserver& observer) {
    if (stations.empty()) throw Error(ErrorKind::invalid, "no station to run");
    // Each station is compared with those before it, and the message counts from 1: codes A, B, A
    // are refused as the 1. and the 3. This must come before the locks, as two equal codes would
    // claim the same files within one run.
    for (std::size_t i = 0; i < stations.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (stations[i].code == stations[j].code)
                throw Error(ErrorKind::invalid,
                            "two stations have the code " + stations[i].code +
                                " (the " + std::to_string(j + 1) + ". and the " +
                                std::to_string(i + 1) +
                                "., their series would go to the same files): give each "
                                "station a code of its own");
    checkRun(stations, options);
    const bool oneFile = options.format == SeriesFormat::netcdf;
    // Every file of the run is claimed before the first is written.
    std::vector<std::unique_ptr<RunLock>> locks;
    // Declared after the locks, so all writers are destroyed before any claim is released. If a
    // later claim throws, those already made are released as the vectors unwind.
    std::vector<std::unique_ptr<SeriesWriter>> writers;
    SeriesWriterOptions writing = writerOptions(options);
    if (oneFile) {
        // The single file is told of all its stations before its writer is made, as the writer
        // gets these options only then.
        writing.scenarios.assign(stations.begin(), stations.end());
        // A copy of the first station under the shared code stands for the whole file, so the lock
        // and the writer agree on one name that belongs to no single station.
        Station named = stations.front();
        named.code = kSeveralStationsCode;
        if (options.series > 0)
            locks.push_back(std::make_unique<RunLock>(
                runFiles(options.dir, named, options.format, shapeOf(options)),
                options.temporaryFiles));
        writers.push_back(makeSeriesWriter(options.format, named, writing));
    } else {
        for (const Station& station : stations) {
            if (options.series > 0)
                locks.push_back(std::make_unique<RunLock>(
                    runFiles(options.dir, station, options.format, shapeOf(options)),
                    options.temporaryFiles));
            // One writer for each station, in the order of the stations: the loop below finds them
            // by position.
            writers.push_back(makeSeriesWriter(options.format, station, writing));
        }
    }
    int status = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        observer.stationStarted(stations[i]);
        // With one file, all stations go through the same writer, one after another.
        SeriesWriter* writer = writers[oneFile ? 0 : i].get();
        // Keeps the largest status, so a later success does not hide an earlier failure: 0, 3, 0
        // gives 3. With a file for each series, the stations after a failed one are still run.
        status = std::max(status, runSeries(runRequest(stations[i], options, writer), observer));
        // One file for every station holds nothing once a series is missing.
        if ((status != 0 && oneFile) || observer.stopRequested()) break;
    }
    return status;
}

}  // namespace rainseries
