// The Python module rainseries: stations and the generator, over the library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "checking/check.h"
#include "checking/check_input.h"
#include "checking/observed_comparison.h"
#include "checking/observed_report_text.h"
#include "checking/report_text.h"
#include "checking/spells.h"
#include "core/diagnostics.h"
#include "core/text.h"
#include "fitting/fit_output.h"
#include "fitting/markov_fit.h"
#include "fitting/record.h"
#include "fitting/record_fit.h"
#include "fitting/record_station.h"
#include "generation/calendar.h"
#include "generation/parameter_checks.h"
#include "generation/parameter_file.h"
#include "generation/run.h"
#include "generation/series_file.h"
#include "generation/station_file.h"
#include "generation/stations.h"

namespace py = pybind11;

namespace rainseries::python {
namespace {

// A series gave up: raised in Python as rainseries.StallError.
class SeriesStalled : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raises a Python exception of type `type` with `message`.
[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// The seed of a call: a fresh one from std::random_device for None, else a
// Python int in 0 ... 2^64 - 1 (ValueError otherwise).
std::uint64_t seedOf(const py::object& seed) {
    if (seed.is_none()) {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    if (!py::isinstance<py::int_>(seed) || py::isinstance<py::bool_>(seed))
        raise(PyExc_TypeError, "seed: an int or None, not " +
                                   std::string(py::str(seed.get_type().attr("__name__"))));
    const unsigned long long value = PyLong_AsUnsignedLongLong(seed.ptr());
    if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        raise(PyExc_ValueError,
              "seed: must lie in 0 ... 18446744073709551615, not " + std::string(py::str(seed)));
    }
    return value;
}

// The program's own model fitted to a record and held in memory: what its
// parameter file gets.
struct ClassicFit {
    std::string title;  // the parameter file's first line
    double totals[12] = {};
    MonthParams months[12] = {};
};

// A station as Python sees it: a catalogue station, one read from a station
// file (which names its parameter file or holds a markov model), or one fitted
// to an observed record by fit_observed.
struct PyStation {
    Station station;
    std::optional<std::filesystem::path> params;  // the parameter file, once known
    std::optional<std::filesystem::path> file;    // the station file read or saved
    std::optional<MarkovModel> markov;           // the markov model, for such a station
    std::optional<ClassicFit> fitted;             // the program's own model, fitted
    std::string fitReport;                        // what rainseries-fit prints of the fit
    std::string fittedTo;                         // the record of a fit, as given
};

// Raises FileNotFoundError with `message` (the library's, naming the file)
// when `path` does not exist, else OSError: for a file that cannot be read.
[[noreturn]] void raiseUnreadable(const std::filesystem::path& path, const std::string& message) {
    std::error_code ignored;
    raise(std::filesystem::exists(path, ignored) ? PyExc_OSError : PyExc_FileNotFoundError,
          message);
}

// Gives `message` to Python as a UserWarning (raises if a warning filter turns
// it into an error).
void warn(const std::string& message) {
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
}

// Gives the library's warnings to Python (see warn).
void warnAll(const CollectingDiagnostics& diagnostics) {
    for (const std::string& w : diagnostics.of(Severity::warning)) warn(w);
}

// The parameter file of `station`: `params` when given, else the station
// file's, else <code>.txt in `paramsDir` when given, else <code>.txt in the
// working folder.
std::filesystem::path paramsPathOf(const PyStation& station,
                                   const std::optional<std::filesystem::path>& params,
                                   const std::optional<std::filesystem::path>& paramsDir) {
    if (params) return *params;
    if (station.params) return *station.params;
    const std::string name = station.station.code + ".txt";
    return paramsDir ? *paramsDir / name : std::filesystem::path(name);
}

// Puts each series, its years in the written order, into one block of
// (series, years, 365) floats.
class ArraySeriesWriter : public SeriesWriter {
  public:
    ArraySeriesWriter(float* out, int years) : out_(out), years_(years) {}
    std::filesystem::path target(const Station& station, int index) const override {
        return station.code + "_" + std::to_string(index);
    }
    bool write(const Station&, int index, const float* rows, const std::vector<int>& order,
               std::string&) override {
        float* target = out_ + static_cast<std::size_t>(index) *
                                   static_cast<std::size_t>(years_) * kDaysPerYear;
        for (std::size_t p = 0; p < order.size(); ++p)
            std::memcpy(target + p * kDaysPerYear,
                        rows + static_cast<std::size_t>(order[p]) * kDaysPerYear,
                        kDaysPerYear * sizeof(float));
        return true;
    }

  private:
    float* out_;
    int years_;
};

// Looks for Ctrl-C (and any other signal with a Python handler) while a run
// goes on without the interpreter lock: whenever the run asks, takes the lock
// briefly and runs the signal handlers; when one raises, keeps its exception
// and asks the run to stop.
class InterruptWatch : public RunObserver {
  public:
    InterruptWatch() = default;
    ~InterruptWatch() override {
        if (type_ == nullptr && value_ == nullptr && trace_ == nullptr) return;
        py::gil_scoped_acquire held;
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(trace_);
    }
    void seriesProgress(int, int, std::uint64_t) override {}
    bool stopRequested() override {
        if (interrupted_) return true;
        py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) {
            PyErr_Fetch(&type_, &value_, &trace_);
            interrupted_ = true;
        }
        return interrupted_;
    }
    // With the lock held: raises what a signal handler raised during the run,
    // if one did.
    void raiseIfInterrupted() {
        if (!interrupted_) return;
        PyErr_Restore(type_, value_, trace_);
        type_ = value_ = trace_ = nullptr;
        throw py::error_already_set();
    }

  private:
    bool interrupted_ = false;
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* trace_ = nullptr;
};

py::object generate(const PyStation& station, int years, int series, const py::object& seedArg,
                    const std::optional<std::filesystem::path>& params,
                    const std::optional<std::filesystem::path>& paramsDir, bool returnSeed) {
    if (years < 1)
        raise(PyExc_ValueError,
              "years: the number of years must be at least 1, not " + std::to_string(years));
    if (series < 0)
        raise(PyExc_ValueError,
              "series: the number of series must be 0 or more, not " + std::to_string(series));
    const std::uint64_t seed = seedOf(seedArg);
    if (station.markov && (params || paramsDir))
        raise(PyExc_ValueError, "params, params_dir: station " + station.station.code +
                                    " is of the markov model, which has no parameter file");
    const bool inMemory = !params && !station.params && station.fitted;
    const std::filesystem::path path =
        station.markov || inMemory ? std::filesystem::path() : paramsPathOf(station, params, paramsDir);
    // The run reads the file again; reading it first turns its problems into
    // the right Python exceptions.
    MonthlyParams months{};
    std::string problem;
    switch (path.empty() ? ParamStatus::ok : readMonthParams(path, months, problem)) {
        case ParamStatus::ok:
            break;
        case ParamStatus::notOpened:
            raise(PyExc_FileNotFoundError,
                  "parameter file '" + path.string() + "' cannot be read: " + problem +
                      " (give its path as params= or its folder as params_dir=)");
        case ParamStatus::malformed:
            raise(PyExc_ValueError, problem);
    }

    py::array_t<float> result({static_cast<py::ssize_t>(series), static_cast<py::ssize_t>(years),
                               static_cast<py::ssize_t>(kDaysPerYear)});
    ArraySeriesWriter writer(result.mutable_data(), years);
    RunRequest request;
    request.station = station.station;
    request.years = years;
    request.series = series;
    request.seed = seed;
    request.paramsPath = path;
    request.writer = &writer;
    if (station.markov) request.markov = &*station.markov;
    if (inMemory) request.months = &station.fitted->months;
    CollectingDiagnostics diagnostics;
    InterruptWatch watch;
    int status = 0;
    {
        py::gil_scoped_release released;
        std::ostringstream ignored;
        status = runSeries(request, ignored, diagnostics, &watch);
    }
    watch.raiseIfInterrupted();
    if (status != 0) {
        // The parameter file was read and the writer cannot fail: what is left
        // is a matrix that cannot be had, or a series given up.
        const std::vector<std::string> errors = diagnostics.of(Severity::error);
        std::string message = errors.empty() ? "the run failed" : errors.front();
        if (message.starts_with("cannot reserve")) throw std::bad_alloc();
        // No file is involved here.
        constexpr std::string_view kFileNote = "; no series file written";
        if (message.ends_with(kFileNote)) message.resize(message.size() - kFileNote.size());
        throw SeriesStalled(message);
    }
    if (returnSeed) return py::make_tuple(result, seed);
    return result;
}

py::object classesOf(const PyStation& s) {
    const ClassTable& classes = s.station.classes;
    if (classes.checksNothing()) return py::none();
    return py::cast(std::vector<float>(classes.shares.begin(), classes.shares.end()));
}

PyStation fromFile(const std::filesystem::path& path) {
    CollectingDiagnostics warnings;
    try {
        StationFile file = readStationFile(path, warnings);
        warnAll(warnings);
        PyStation station;
        station.station = std::move(file.station);
        station.file = path;
        if (file.model == "markov")
            station.markov = file.markov;
        else
            station.params = std::move(file.paramsPath);
        return station;
    } catch (const StationFileError& e) {
        raise(PyExc_ValueError, e.what());
    }
}


// ---- Fitting ---------------------------------------------------------------

// Reads the record at `path` in `format` without the interpreter lock; raises
// FileNotFoundError/OSError when it cannot be read, ValueError when it does
// not parse (the library's message naming the file and line).
DailyRecord readRecord(const std::filesystem::path& path, const std::string& format) {
    if (format != "auto" && format != "csv" && format != "series")
        raise(PyExc_ValueError,
              "format: \"auto\", \"csv\" or \"series\", not " + rainseries::quoted(format, 40));
    DailyRecord record;
    std::string problem;
    RecordRead status;
    {
        py::gil_scoped_release released;
        status = readRecordFile(path, format, record, problem);
    }
    if (status == RecordRead::notRead) raiseUnreadable(path, problem);
    if (status == RecordRead::malformed) raise(PyExc_ValueError, problem);
    return record;
}

// The code of a fitted station: `code` when given, else the stem of `save`,
// else the record's stem; raises ValueError when it cannot be a station's code.
std::string fittedCode(const std::optional<std::string>& code,
                       const std::optional<std::filesystem::path>& save,
                       const std::filesystem::path& recordPath) {
    const std::string chosen = code   ? *code
                               : save ? save->stem().string()
                                      : recordPath.stem().string();
    if (!isStationCode(chosen))
        raise(PyExc_ValueError,
              std::string(code ? "code" : save ? "save" : "the record's file name") +
                  ": a station's code must be 1 to 32 letters, digits, '-' or '_', not " +
                  rainseries::quoted(chosen) + (code ? "" : " (give code=)"));
    return chosen;
}

// Writes `station` (a markov station or a fitted one of the program's own
// model) to the station file `path`, NAME.toml, and for the program's own
// model its parameter file NAME.txt beside it first, each whole or not at all;
// afterwards the station knows its files. Raises ValueError for a station that
// holds no model of its own or a path not ending in .toml, OSError when a file
// cannot be written.
void saveStation(PyStation& s, const std::filesystem::path& path) {
    if (path.extension() != ".toml")
        raise(PyExc_ValueError, "save: a station file's name ends in .toml, not " +
                                    rainseries::quoted(path.string(), 200));
    if (!s.markov && !s.fitted)
        raise(PyExc_ValueError, "station " + s.station.code +
                                    " holds no model of its own: only a station of fit_observed "
                                    "or of the markov model can be saved");
    std::string problem;
    bool written = false;
    const std::filesystem::path params = paramsBesideStationFile(path);
    {
        py::gil_scoped_release released;
        if (s.markov) {
            written = writeMarkovStationFile(path, s.station, *s.markov, nullptr, problem);
        } else {
            written = writeParamFile(params, s.fitted->title, s.fitted->totals, s.fitted->months,
                                     nullptr, problem) &&
                      writeClassicStationFile(path, s.station, params.filename().string(),
                                              nullptr, problem);
        }
    }
    if (!written) raise(PyExc_OSError, problem);
    s.file = path;
    if (!s.markov) s.params = params;
}

PyStation fitObserved(const std::filesystem::path& path, double threshold,
                      const std::string& model, bool classes, const std::optional<std::string>& name,
                      const std::optional<std::string>& code, const std::string& format,
                      bool plainMl, const std::optional<std::string>& title,
                      const std::optional<std::filesystem::path>& save) {
    if (!(threshold > 0.0) || !std::isfinite(threshold))
        raise(PyExc_ValueError, "threshold: the wet-day threshold must be a positive number of mm, not " +
                                    formatGeneral(threshold, 6));
    if (model != "markov" && model != "classic")
        raise(PyExc_ValueError, "model: \"markov\" or \"classic\", not " + rainseries::quoted(model, 40));
    if (name && name->empty()) raise(PyExc_ValueError, "name: must not be empty");
    std::string problem;
    if (title && model != "classic")
        raise(PyExc_ValueError, "title: the first line of a parameter file: the markov model has none "
                                "(give model=\"classic\")");
    if (title && !checkParamFileHeader(*title, problem)) raise(PyExc_ValueError, "title: " + problem);
    if (plainMl && model != "classic")
        raise(PyExc_ValueError, "plain_ml: a choice of the classic model's fit (give model=\"classic\")");
    const std::string stationCode = fittedCode(code, save, path);
    const DailyRecord record = readRecord(path, format);
    const std::string recordName = path.filename().string();
    const std::string stationName = fittedStationName(name.value_or(""), path);

    PyStation result;
    result.fittedTo = path.string();
    std::string why;
    bool fitted = false;
    std::vector<std::string> fitWarnings;
    {
        py::gil_scoped_release released;
        if (model == "markov") {
            MarkovFitOptions options;
            options.threshold = threshold;
            MarkovFit fit;
            fitted = fitMarkov(record, options, fit, why);
            if (fitted) {
                result.markov = fit.params;
                result.fitReport = markovFitReport(fit);
                result.station = recordStation(record, annualStats(record), stationCode,
                                               stationName, classes, why);
            }
        } else {
            ClassicFitOptions options;
            options.threshold = threshold;
            options.keepMean = !plainMl;
            RecordFit fit;
            fitted = fitRecord(record, options, fit, why);
            if (fitted) {
                ClassicFit held;
                held.title = title ? *title : fittedParamsTitle(record, recordName, threshold);
                for (int m = 0; m < 12; ++m) {
                    held.totals[m] = fit.months[m].meanTotal;
                    held.months[m] = fit.months[m].params;
                }
                result.fitted = held;
                result.fitReport = fitReport(record, fit, options, recordName);
                for (const std::string& w : fit.warnings) fitWarnings.push_back(path.string() + ": " + w);
                result.station =
                    recordStation(record, fit.annual, stationCode, stationName, classes, why);
            }
        }
    }
    if (!fitted) raise(PyExc_ValueError, path.string() + ": " + why);
    for (const std::string& w : fitWarnings) warn(w);
    if (!why.empty())
        warn("station " + stationCode + ": no class table (annual totals are not checked): " + why);
    if (save) saveStation(result, *save);
    return result;
}

// The markov model's parameters as a dict: family, threshold, year_cv and per
// month a list of twelve dicts.
py::dict markovDict(const MarkovModel& p) {
    py::dict d;
    d["family"] = p.family == AmountFamily::gamma ? "gamma" : "mixture";
    d["threshold"] = p.threshold;
    d["year_cv"] = p.yearCv;
    py::list months;
    for (const MarkovMonth& m : p.months) {
        py::dict month;
        month["p_wet_dry"] = m.pWetDry;
        month["p_wet_wet"] = m.pWetWet;
        if (p.family == AmountFamily::gamma) {
            month["shape"] = m.shape;
            month["scale"] = m.scale;
        } else {
            month["weight"] = m.weight;
            month["mean1"] = m.mean1;
            month["mean2"] = m.mean2;
        }
        month["limit"] = m.limit;
        months.append(month);
    }
    d["months"] = months;
    return d;
}

// ---- Checking --------------------------------------------------------------

// The series of a check: files to read, or arrays already in memory.
struct CheckSeries {
    std::vector<std::string> paths;
    std::vector<std::vector<float>> values;  // 365 per year, one entry per series
};

// Reads `series`: a numpy array (series, years, 365) or (years, 365) of
// finite amounts, a path, or a list of paths. Raises ValueError for an array
// of another shape or with a value that is not finite, TypeError for anything
// else.
CheckSeries checkSeriesOf(const py::object& series) {
    CheckSeries out;
    const py::object pathLike = py::module_::import("os").attr("PathLike");
    if (py::isinstance<py::str>(series) || py::isinstance(series, pathLike)) {
        out.paths.push_back(py::cast<std::filesystem::path>(series).string());
        return out;
    }
    if (py::isinstance<py::array>(series)) {
        const auto a = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(series);
        if (!a) throw py::error_already_set();
        const py::ssize_t nd = a.ndim();
        if ((nd != 2 && nd != 3) || a.shape(nd - 1) != kDaysPerYear)
            raise(PyExc_ValueError, "series: an array of shape (series, years, 365) or (years, 365), "
                                    "not of " + std::string(py::str(series.attr("shape"))));
        const py::ssize_t count = nd == 3 ? a.shape(0) : 1;
        const py::ssize_t years = a.shape(nd - 2);
        if (count == 0 || years == 0) raise(PyExc_ValueError, "series: the array holds no year");
        const float* data = a.data();
        const std::size_t each = static_cast<std::size_t>(years) * kDaysPerYear;
        for (py::ssize_t i = 0; i < count; ++i) {
            const float* first = data + static_cast<std::size_t>(i) * each;
            const float* bad = std::find_if(first, first + each, [](float v) { return !std::isfinite(v); });
            if (bad != first + each) {
                const auto at = static_cast<std::size_t>(bad - first);
                raise(PyExc_ValueError, "series: series " + std::to_string(i) + ", year " +
                                            std::to_string(at / kDaysPerYear) + ", day " +
                                            std::to_string(at % kDaysPerYear) +
                                            " is not a finite number");
            }
            out.values.emplace_back(first, first + each);
        }
        return out;
    }
    const auto notSeries = [](const py::handle& o) {
        raise(PyExc_TypeError,
              "series: a numpy array, a series file path or a list of paths, not " +
                  std::string(py::str(o.get_type().attr("__name__"))));
    };
    if (!py::isinstance<py::iterable>(series)) notSeries(series);
    for (const py::handle item : py::iterable(series.cast<py::iterable>())) {
        if (!py::isinstance<py::str>(item) && !py::isinstance(item, pathLike)) notSeries(item);
        out.paths.push_back(py::cast<std::filesystem::path>(item).string());
    }
    if (out.paths.empty()) raise(PyExc_ValueError, "series: no series file given");
    return out;
}

// A file of the check could not be read or parsed: the library's message, and
// whether the file is missing or unreadable (OSError) rather than malformed.
struct CheckLoadError {
    std::string message;
    bool unreadable = false;
};

// How the check's report names what a station of fit_observed not yet saved
// holds in memory.
std::string notSaved(const PyStation& station) {
    return "not saved: fitted to " + station.fittedTo;
}

// The one place that fills a CheckInput: the station (scale factor, class
// table and where it comes from), its model's parameters (read from
// `paramsPath`, or the fitted ones in memory when it is empty) and the series
// (read from their files, or taken from memory as "series 0", "series 1", ...).
// Runs without the interpreter lock. Returns false with `error` set when a file
// cannot be used.
bool checkInputOf(const PyStation* station, const std::filesystem::path& paramsPath,
                  CheckSeries series, CheckInput& input, CheckLoadError& error) {
    if (station != nullptr) {
        input.hasStation = true;
        input.station = station->station;
        if (station->markov) {
            input.markov = station->markov;
            input.paramsName = "the markov model of station file " +
                               quoted(station->file ? station->file->string() : notSaved(*station), 200);
        }
        if (station->station.number > 0) {
            input.stationOrigin = StationOrigin::menuNumber;
        } else {
            input.stationOrigin = StationOrigin::stationFile;
            input.stationFileName =
                station->file ? station->file->string() : notSaved(*station);
        }
    }
    std::error_code ignored;
    const auto missing = [&](const std::filesystem::path& p) {
        return !std::filesystem::exists(p, ignored);
    };
    if (!series.paths.empty() && !paramsPath.empty()) {
        // The parameter file first, then the series files, as rainseries-check reads them.
        if (loadCheckInput(paramsPath.string(), series.paths, input, error.message)) return true;
        error.unreadable = missing(paramsPath) ||
                           std::any_of(series.paths.begin(), series.paths.end(), missing);
        return false;
    }
    for (const std::string& p : series.paths) {
        std::vector<float> values;
        if (!readSeriesFile(p, values, error.message)) {
            error.unreadable = missing(p);
            error.message.insert(0, "series file ");
            return false;
        }
        input.fileNames.push_back(p);
        input.files.push_back(std::move(values));
    }
    for (std::size_t i = 0; i < series.values.size(); ++i) {
        input.fileNames.push_back("series " + std::to_string(i));
        input.files.push_back(std::move(series.values[i]));
    }
    if (!paramsPath.empty()) {
        input.paramsName = paramsPath.string();
        switch (readMonthParams(paramsPath, input.months, error.message)) {
            case ParamStatus::ok:
                break;
            case ParamStatus::notOpened:
                error.message = "parameter file '" + paramsPath.string() + "': " + error.message;
                error.unreadable = true;
                return false;
            case ParamStatus::malformed:
                return false;
        }
    }
    if (paramsPath.empty() && station != nullptr && station->fitted) {
        input.paramsName = notSaved(*station);
        std::copy(std::begin(station->fitted->months), std::end(station->fitted->months),
                  input.months);
    }
    return true;
}

// A number for Python: None for not-a-number.
py::object number(double v) {
    if (std::isnan(v)) return py::none();
    return py::float_(v);
}

const char* verdictName(Verdict v) {
    switch (v) {
        case Verdict::ok:
            return "ok";
        case Verdict::off:
            return "OFF";
        case Verdict::untested:
            return "-";
    }
    return "-";
}

// One row of the model part.
py::dict modelRow(const std::string& group, const std::string& name, const Statistic& s) {
    py::dict row;
    row["part"] = "model";
    row["group"] = group;
    row["name"] = name;
    row["generated"] = number(s.generated);
    row["expected"] = number(s.expected);
    row["p"] = s.p < 0 ? py::object(py::none()) : py::object(py::float_(s.p));
    row["test"] = s.isTest;
    row["bound"] = s.isBound;
    row["verdict"] = verdictName(s.verdict);
    row["why"] = s.why;
    return row;
}

// The rows of the model part, in the report's order, named as its verdict
// line names them.
void addModelRows(const CheckResult& r, py::list& rows) {
    const struct {
        const char* group;
        const std::array<Statistic, 12>* stats;
    } monthly[] = {{"wet-day share", &r.wetShare},
                   {"mean wet-day amount", &r.meanWet},
                   {"mean monthly total", &r.meanTotal},
                   {"largest daily value", &r.largest}};
    for (const auto& g : monthly)
        for (std::size_t m = 0; m < 12; ++m) {
            py::dict row = modelRow(g.group, std::string(g.group) + " " + kMonthNames[m], (*g.stats)[m]);
            row["month"] = m + 1;
            rows.append(row);
        }
    rows.append(modelRow("annual", "mean annual total", r.annualMean));
    rows.append(modelRow("annual", "standard deviation of annual totals", r.annualSd));
    rows.append(modelRow("annual", "coefficient of variation", r.annualCv));
    rows.append(modelRow("annual", "smallest annual total", r.annualMin));
    rows.append(modelRow("annual", "largest annual total", r.annualMax));
    for (std::size_t c = 0; c < 10; ++c)
        rows.append(modelRow("annual class", "annual class " + classLabel(static_cast<int>(c)),
                             r.classCheck[c]));
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t s = 0; s < 4; ++s) {
            const SpellStats& st = r.spells[kind][s];
            const std::string what =
                std::string(kind == 0 ? "wet" : "dry") + " spells " + kSeasonNames[s];
            py::dict mean = modelRow("spells", what + " mean length", st.meanLength);
            py::dict longest = modelRow("spells", what + " longest", st.longest);
            for (py::dict* row : {&mean, &longest}) {
                (*row)["spells"] = st.spells;
                (*row)["season"] = kSeasonNames[s];
            }
            longest["range"] = st.longest.isTest ? py::object(py::make_tuple(st.longestLow, st.longestHigh))
                                                 : py::object(py::none());
            rows.append(mean);
            rows.append(longest);
        }
}

const char* groupName(ObservedGroup g) {
    switch (g) {
        case ObservedGroup::monthly:
            return "monthly";
        case ObservedGroup::annual:
            return "annual";
        case ObservedGroup::spells:
            return "spells";
        case ObservedGroup::persistence:
            return "persistence";
        case ObservedGroup::extremes:
            return "extremes";
    }
    return "";
}

void addObservedRows(const ObservedComparison& c, py::list& rows) {
    const auto& info = observedStatistics();
    for (std::size_t i = 0; i < kObsStatistics; ++i) {
        const ObservedRow& o = c.rows[i];
        py::dict row;
        row["part"] = "observed";
        row["group"] = groupName(info[i].group);
        row["name"] = info[i].name;
        row["unit"] = info[i].unit;
        row["observed"] = number(o.observed);
        row["generated"] = number(o.mean);
        row["sd"] = number(o.sd);
        row["low"] = number(o.low);
        row["high"] = number(o.high);
        row["z"] = number(o.z);
        row["blocks"] = o.blocks;
        row["verdict"] = observedVerdictText(o.verdict);
        row["held_by_fit"] = info[i].byConstruction;
        rows.append(row);
    }
}

// The parameter file the model part of a check reads: `params` when given,
// else the station's as generate() finds it; empty when the station holds its
// model (a fit not saved, or the markov model).
std::filesystem::path checkParamsPath(const PyStation* s,
                                      const std::optional<std::filesystem::path>& params,
                                      const std::optional<std::filesystem::path>& paramsDir) {
    if (params) return *params;
    if (s == nullptr || s->markov || (s->fitted && !s->params)) return {};
    return paramsPathOf(*s, params, paramsDir);
}

py::dict check(const py::object& seriesArg, const PyStation* s,
               const std::optional<std::filesystem::path>& params,
               const std::optional<std::filesystem::path>& paramsDir,
               const std::optional<std::filesystem::path>& observed, double threshold,
               const std::string& observedFormat, bool model) {
    if (!model && !observed)
        raise(PyExc_ValueError, "model=False leaves nothing to check: give observed=RECORD");
    if (observed && (!(threshold > 0.0) || !std::isfinite(threshold)))
        raise(PyExc_ValueError, "threshold: the wet-day threshold must be a positive number of mm, not " +
                                    formatGeneral(threshold, 6));
    if (model && s != nullptr && s->markov && (params || paramsDir))
        raise(PyExc_ValueError, "station " + s->station.code +
                                    " is of the markov model, which has no parameter file: "
                                    "leave params and params_dir out");
    if (model && s == nullptr && !params)
        raise(PyExc_ValueError, "give the parameters: params=FILE, or a station");
    CheckSeries series = checkSeriesOf(seriesArg);
    const std::filesystem::path paramsPath =
        model ? checkParamsPath(s, params, paramsDir) : std::filesystem::path();
    const std::string recordName = observed ? observed->string() : std::string();
    std::optional<DailyRecord> record;
    if (observed) record = readRecord(*observed, observedFormat);

    CheckInput input;
    CheckLoadError error;
    CheckResult result;
    ObservedComparison comparison;
    std::string problem;
    CollectingDiagnostics warnings;
    bool loaded = false, compared = true;
    std::string text;
    {
        py::gil_scoped_release released;
        if (model) {
            loaded = checkInputOf(s, paramsPath, std::move(series), input, error);
        } else {
            // Only the series are needed: no parameters are read.
            loaded = checkInputOf(nullptr, "", std::move(series), input, error);
        }
        if (loaded && record) {
            std::vector<float> generated;
            for (const auto& f : input.files) generated.insert(generated.end(), f.begin(), f.end());
            compared = compareWithObserved(*record, generated, threshold, comparison, problem);
        }
        if (loaded && compared && model) {
            const std::string name = input.paramsName;
            if (!input.markov) {
                warnImplausibleParams(input.months, name, warnings);
                warnYearsBeyondClasses(input.months,
                                       input.hasStation ? input.station.scale : 1.0f,
                                       input.hasStation ? input.station.code : std::string(), name,
                                       warnings);
            }
            result = runCheck(input);
            text = checkReportText(input, result);
        }
        if (loaded && compared && record) text += observedReportText(comparison, recordName);
    }
    if (!loaded) {
        if (error.unreadable) raise(PyExc_FileNotFoundError, error.message);
        raise(PyExc_ValueError, error.message);
    }
    if (!compared) raise(PyExc_ValueError, "observed " + recordName + ": " + problem);
    warnAll(warnings);

    py::dict out;
    py::list rows;
    py::list off;
    if (model) {
        addModelRows(result, rows);
        py::dict part;
        part["tests"] = result.tests;
        part["bounds"] = result.bounds;
        part["level"] = result.level;
        part["years"] = result.years;
        part["file_years"] = result.fileYears;
        part["station"] = stationDescription(input, result);
        part["selected"] = result.selected;
        part["reference_years"] = result.referenceYears;
        part["off"] = result.offList;
        for (const std::string& n : result.offList) off.append(n);
        out["model"] = part;
    } else {
        out["model"] = py::none();
    }
    if (record) {
        addObservedRows(comparison, rows);
        py::dict part;
        part["record_years"] = comparison.recordYears;
        part["complete_years"] = comparison.completeYears;
        part["missing_days"] = comparison.missingDays;
        part["generated_years"] = comparison.generatedYears;
        part["blocks"] = comparison.blocks;
        part["unused_years"] = comparison.unusedYears;
        part["threshold"] = comparison.threshold;
        part["season"] = seasonLabel(comparison.seasonStart);
        part["off"] = comparison.offList;
        part["weak"] = comparison.weakList;
        for (const std::string& n : comparison.offList) off.append(n);
        out["observed"] = part;
    } else {
        out["observed"] = py::none();
    }
    out["rows"] = rows;
    out["off"] = off;
    out["passed"] = off.empty();
    out["text"] = text;
    return out;
}

}  // namespace
}  // namespace rainseries::python

PYBIND11_MODULE(rainseries, m) {
    using namespace rainseries;
    using namespace rainseries::python;
    m.doc() =
        "Synthetic daily rainfall series for weather stations.\n\n"
        "Station.builtin(n) gives one of the seventeen catalogue stations; generate() makes\n"
        "series of years of 365 daily amounts (mm) from the station's monthly parameter\n"
        "file, exactly as rainseries-batch --seed writes them. fit_observed() fits a station\n"
        "to an observed daily record (as rainseries-fit observed); check() checks series\n"
        "against the model and against an observed record (as rainseries-check).";
    m.attr("__version__") = RAINSERIES_VERSION;

    py::register_exception<SeriesStalled>(m, "StallError", PyExc_RuntimeError)
        .doc() =
        "A series was given up: ten million candidate years in a row were rejected because\n"
        "the station's parameters do not reach the annual classes still open.";

    py::class_<PyStation>(m, "Station",
                        "A weather station: its code (which names the parameter file\n"
                        "<code>.txt and the series), name, scale factor, class table and daily\n"
                        "model (classic: monthly parameters from a parameter file; markov: held\n"
                        "by the station). Made by Station.builtin, Station.from_file or\n"
                        "fit_observed; generate() and check() take it.")
        .def_static(
            "builtin",
            [](int n) {
                const auto catalogue = stationCatalogue();
                if (n < 1 || n > static_cast<int>(catalogue.size()))
                    raise(PyExc_ValueError, "no built-in station " + std::to_string(n) +
                                                ": the catalogue numbers its stations 1 ... " +
                                                std::to_string(catalogue.size()));
                PyStation station;
                station.station = catalogueStation(n);
                return station;
            },
            py::arg("n"),
            "Returns catalogue station n (1 ... 17, as in the interactive program's menu).\n"
            "Raises ValueError for any other number.")
        .def_static("from_file", &fromFile, py::arg("path"),
                    "Reads a station file (TOML: code, name, scale, classes, params, source,\n"
                    "model, [markov]). generate() then reads the parameter file it names, or\n"
                    "generates the markov model the file holds. Raises ValueError\n"
                    "naming the file, line, key and reason when the file cannot be used;\n"
                    "a class table whose shares do not sum to about 1 gives a UserWarning.")
        .def_property_readonly(
            "params",
            [](const PyStation& s) -> py::object {
                if (s.params) return py::cast(*s.params);
                return py::none();
            },
            "The parameter file a station file names (a pathlib.Path), or None for a\n"
            "catalogue station.")
        .def_property_readonly(
            "number", [](const PyStation& s) { return s.station.number; },
            "Catalogue menu number 1 ... 17; 0 for a station outside the catalogue.")
        .def_property_readonly(
            "code", [](const PyStation& s) { return s.station.code; },
            "Station code: names the parameter file <code>.txt and the output files.")
        .def_property_readonly(
            "name", [](const PyStation& s) { return s.station.name; }, "Station name, for people.")
        .def_property_readonly(
            "scale", [](const PyStation& s) { return s.station.scale; },
            "Factor applied to every wet-day amount.")
        .def_property_readonly(
            "classes", &classesOf,
            "Target shares of years in the ten 100-mm classes of annual rainfall\n"
            "([0, 100), [100, 200), ... [900, 1000) mm) as a list of ten floats, or None\n"
            "when the station checks no annual distribution.")
        .def_property_readonly(
            "source", [](const PyStation& s) { return s.station.source; },
            "Where the parameters come from (free text; may be empty).")
        .def_property_readonly(
            "model", [](const PyStation& s) { return s.markov ? "markov" : "classic"; },
            "The daily model: \"classic\" (the program's own, from monthly parameters) or\n"
            "\"markov\" (a Markov chain of wet days per month with gamma or mixture amounts).")
        .def_property_readonly(
            "markov",
            [](const PyStation& s) -> py::object {
                if (s.markov) return markovDict(*s.markov);
                return py::none();
            },
            "The markov model's parameters as a dict (family, threshold, year_cv and\n"
            "months: twelve dicts of p_wet_dry, p_wet_wet, shape and scale or weight, mean1\n"
            "and mean2, limit), or None for a station of the classic model.")
        .def_property_readonly(
            "file",
            [](const PyStation& s) -> py::object {
                if (s.file) return py::cast(*s.file);
                return py::none();
            },
            "The station file this station was read from or last saved to (a pathlib.Path),\n"
            "or None.")
        .def_property_readonly(
            "fit_report",
            [](const PyStation& s) -> py::object {
                if (s.fitReport.empty()) return py::none();
                return py::str(s.fitReport);
            },
            "For a station of fit_observed: the report rainseries-fit observed prints of the\n"
            "fit (text); None otherwise.")
        .def("save", &saveStation, py::arg("path"),
             "save(path)\n\n"
             "Writes the station to the station file `path` (NAME.toml), exactly as\n"
             "`rainseries-fit observed RECORD -o NAME.toml` writes it: for the markov model\n"
             "one file holding the parameters; for the classic model first the parameter\n"
             "file NAME.txt beside it, then the station file naming it. Each file appears\n"
             "whole or not at all. Afterwards `file` (and `params`) name what was written.\n"
             "The station's code stays as it is (it need not be NAME).\n\n"
             "Raises ValueError for a path not ending in .toml or a station that holds no\n"
             "model of its own (a catalogue station or a classic station file: its\n"
             "parameter file is already there); OSError when a file cannot be written.")
        .def("__repr__", [](const PyStation& s) {
            return "<rainseries.Station " + std::to_string(s.station.number) + " " +
                   s.station.code + " (" + s.station.name + ")>";
        });

    m.def("generate", &generate, py::arg("station"), py::arg("years"), py::arg("series") = 1,
          py::arg("seed") = py::none(), py::kw_only(), py::arg("params") = py::none(),
          py::arg("params_dir") = py::none(), py::arg("return_seed") = false,
          "generate(station, years, series=1, seed=None, *, params=None, params_dir=None,\n"
          "         return_seed=False)\n\n"
          "Generates `series` series of `years` years for `station` and returns them as a\n"
          "numpy float32 array of shape (series, years, 365): daily amounts in mm, the years\n"
          "of a series in the order rainseries-batch writes them (shuffled), the days in\n"
          "the model's 365-day calendar. With the same station and seed the values are\n"
          "exactly those of `rainseries-batch --seed SEED` (series i is file <code>_i_rain.txt).\n\n"
          "The monthly parameters are read from `params` (a file path) when given, else\n"
          "from the file a station file names, else from <code>.txt in the folder `params_dir`, else from <code>.txt in the working\n"
          "folder, as rainseries-batch does. seed=None draws a fresh seed from the system's\n"
          "random device; return_seed=True returns (array, seed) so that a run can be\n"
          "repeated. The interpreter lock is released while the series are generated;\n"
          "Ctrl-C (KeyboardInterrupt) is seen between series and every 65536 candidate\n"
          "years, and then stops the run at once, returning nothing.\n\n"
          "A station of the markov model (a station file with model = \"markov\", or a\n"
          "markov fit of fit_observed) generates that model and reads no parameter file\n"
          "(params= and params_dir= are then refused), exactly as rainseries-batch\n"
          "--station-file does. A classic station of fit_observed not yet saved uses its\n"
          "fitted parameters, held in memory, unless params= is given.\n\n"
          "Raises ValueError for years below 1, a negative series count, a seed outside\n"
          "0 ... 2**64-1 or a malformed parameter file; FileNotFoundError when the\n"
          "parameter file cannot be read; StallError when a series is given up;\n"
          "MemoryError when the daily matrix cannot be had.");

    m.def("fit_observed", &fitObserved, py::arg("path"), py::kw_only(), py::arg("threshold") = 0.1,
          py::arg("model") = "markov", py::arg("classes") = true, py::arg("name") = py::none(),
          py::arg("code") = py::none(), py::arg("format") = "auto", py::arg("plain_ml") = false,
          py::arg("title") = py::none(), py::arg("save") = py::none(),
          "fit_observed(path, *, threshold=0.1, model=\"markov\", classes=True, name=None,\n"
          "             code=None, format=\"auto\", plain_ml=False, title=None, save=None)\n\n"
          "Fits a daily model to the observed record at `path` (a CSV of date,value lines or\n"
          "a series file, as `rainseries-fit observed` reads it) and returns the Station.\n\n"
          "threshold: wet-day threshold, mm. model: \"markov\" (the Markov chain model; the\n"
          "station holds its parameters) or \"classic\" (the program's own model; the station\n"
          "holds its monthly parameters in memory until saved). classes: give the station\n"
          "the class table of the record's complete years (False: annual totals are not\n"
          "checked). name: the station's name (default: the record's file name without its\n"
          "extension). code: the station's code (default: the stem of `save`, else of the\n"
          "record's file name). format: \"auto\", \"csv\" or \"series\". plain_ml (classic):\n"
          "unconstrained maximum likelihood. title (classic): first line of the parameter\n"
          "file. save: a station file NAME.toml to write at once (see Station.save); the\n"
          "files are byte for byte those of `rainseries-fit observed RECORD -o NAME.toml\n"
          "[--model classic]` with the same options.\n\n"
          "The returned station generates its model with generate(): a markov fit gives\n"
          "exactly the series `rainseries-batch --station-file NAME.toml --seed SEED` writes\n"
          "of the saved file. Warnings of the fit (months pooled, no class table) come as\n"
          "UserWarning. The interpreter lock is released while the record is read and\n"
          "fitted.\n\n"
          "Raises FileNotFoundError/OSError when the record cannot be read; ValueError\n"
          "naming the file (and line) when it does not parse or cannot be fitted, and for\n"
          "bad arguments; OSError when a file of `save` cannot be written.");

    m.def("check", &check, py::arg("series"), py::arg("station") = nullptr, py::kw_only(),
          py::arg("params") = py::none(), py::arg("params_dir") = py::none(),
          py::arg("observed") = py::none(), py::arg("threshold") = 0.1,
          py::arg("observed_format") = "auto", py::arg("model") = true,
          "check(series, station=None, *, params=None, params_dir=None, observed=None,\n"
          "      threshold=0.1, observed_format=\"auto\", model=True)\n\n"
          "Checks generated series as rainseries-check does and returns its findings.\n\n"
          "series: a numpy array of shape (series, years, 365) such as generate() returns\n"
          "(or (years, 365) for one series), or a series file path, or a list of them.\n"
          "station: the Station whose scale factor and class table the series were made\n"
          "with (None: scale factor 1, no class table, as rainseries-check --no-station).\n"
          "The parameters are read from `params` when given, else from the station's\n"
          "parameter file as generate() finds it (params_dir too), or taken from a classic\n"
          "station of fit_observed. observed: also compare the series with this observed\n"
          "record (threshold: its wet-day threshold, mm; observed_format: \"auto\", \"csv\" or\n"
          "\"series\"), as rainseries-check --observed. model=False leaves the check against\n"
          "the model's expected values out (only the observed comparison is made). A markov\n"
          "station is checked against reference years of its own model, as\n"
          "rainseries-check --station-file does.\n\n"
          "Returns a dict:\n"
          "  rows: list of dicts, one per statistic, the model part first. Every row has\n"
          "    part (\"model\" or \"observed\"), group, name and verdict. Model rows (name as\n"
          "    the report's verdict line names it, e.g. \"wet-day share January\") also have\n"
          "    generated, expected (None when the model gives none), p (None for a bound or\n"
          "    no test), test, bound, verdict (\"ok\", \"OFF\" or \"-\" when untested) and why\n"
          "    (the reason when untested); monthly rows month (1-12), spell rows spells,\n"
          "    season and for the longest range ((low, high) or None). Observed rows have\n"
          "    unit, observed, generated (mean over blocks), sd, low and high (5% and 95%\n"
          "    over blocks), z, blocks, verdict (\"ok\", \"weak\", \"OFF\", \"-\") and\n"
          "    held_by_fit (the model holds it by construction after a fit to the record).\n"
          "    Undefined numbers are None.\n"
          "  model: None with model=False, else a dict of tests, bounds, level, years,\n"
          "    file_years, station (the report's description), selected, reference_years,\n"
          "    off (names of the OFF rows).\n"
          "  observed: None without observed=, else a dict of record_years, complete_years,\n"
          "    missing_days, generated_years, blocks, unused_years, threshold, season, off\n"
          "    and weak.\n"
          "  off: the names of every OFF row; passed: True when there is none (the tool's\n"
          "    exit status 0).\n"
          "  text: the text report, as rainseries-check prints it (series from an array\n"
          "    are named \"series 0\", \"series 1\", ...).\n"
          "Warnings on the parameters come as UserWarning. The interpreter lock is released\n"
          "while files are read and the check runs.\n\n"
          "Raises FileNotFoundError when a parameter, series or record file is missing;\n"
          "ValueError naming the file (line, value) and reason when one cannot be used,\n"
          "for an array of another shape or with a value that is not finite, for a markov\n"
          "station with model=True, and for too few years for the observed comparison.");
}
