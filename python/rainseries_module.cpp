// The compiled part of the Python package rainseries (rainseries._rainseries,
// which the package's __init__.py gives out as rainseries): bindings of the
// library's front door (rainseries/rainseries.h). Python's types in, the
// library's calls, Python's types and exceptions out; no model of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "rainseries/rainseries.h"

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

// Raises the Python exception of the library's `error`: FileNotFoundError for
// a file that is not there, OSError for one that cannot be read or written,
// StallError for a series given up, MemoryError, else ValueError; `more` is
// added to the message.
[[noreturn]] void raiseError(const Error& error, const std::string& more = {}) {
    const std::string message = error.what() + more;
    switch (error.kind()) {
        case ErrorKind::notFound:
            raise(PyExc_FileNotFoundError, message);
        case ErrorKind::unreadable:
        case ErrorKind::notWritten:
            raise(PyExc_OSError, message);
        case ErrorKind::stalled:
            throw SeriesStalled(message);
        case ErrorKind::noMemory:
            raise(PyExc_MemoryError, message);
        case ErrorKind::invalid:
        case ErrorKind::failed:
        case ErrorKind::stopped:
            break;
    }
    raise(PyExc_ValueError, message);
}

// `names` quoted and joined as a choice: "a" or "b", or "a", "b" or "c".
std::string choiceText(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += '"' + names[i] + '"';
    }
    return text;
}

// The seed of a call: a fresh one for None, else a Python int in
// 0 ... 2^64 - 1 (ValueError otherwise).
std::uint64_t seedOf(const py::object& seed) {
    if (seed.is_none()) return randomSeed();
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

// A station as Python sees it: the library's station, and where it came
// from: the station file read or last saved, or the record it was fitted to
// and the fit's report.
struct PyStation {
    Station station;
    std::optional<std::filesystem::path> file;
    std::string fitReport;
    std::string fittedTo;
};

// Gives `message` to Python as a UserWarning (raises if a warning filter turns
// it into an error).
void warn(const std::string& message) {
    if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
}

void warnAll(const CollectingDiagnostics& diagnostics) {
    for (const std::string& w : diagnostics.of(Severity::warning)) warn(w);
}

// The station that generate() and check() use: its parameter file replaced by
// `params`, or for a catalogue station looked for in `paramsDir`. Throws
// Error for a station without a parameter file when either is given.
Station withParams(const Station& s, const std::optional<std::filesystem::path>& params,
                   const std::optional<std::filesystem::path>& paramsDir) {
    if (params) return withParameterFile(s, *params);
    if (paramsDir) {
        const Station moved = withParameterFile(s, parameterFileIn(*paramsDir, s.code));
        return s.number > 0 ? moved : s;
    }
    return s;
}

// Runs `work` without the interpreter lock, so that other Python threads go
// on (and Ctrl-C is seen by an InterruptWatch), and returns the library's
// error it ended with, if any, to be raised once the lock is held again.
template <class Work>
std::optional<Error> withoutLock(Work&& work) {
    py::gil_scoped_release released;
    try {
        work();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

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

// One change of a scenario from Python: None (not named), a number for every
// month or a sequence of twelve.
ScenarioChange scenarioChangeOf(const py::object& value, const char* name) {
    ScenarioChange change;
    if (value.is_none()) return change;
    change.given = true;
    try {
        if (py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value)) {
            const auto list = value.cast<std::vector<double>>();
            if (list.size() != kMonths)
                raise(PyExc_ValueError, std::string(name) + ": one number or twelve, one per month, not " +
                                            std::to_string(list.size()));
            std::copy(list.begin(), list.end(), change.percent.begin());
        } else {
            change.percent.fill(value.cast<double>());
        }
    } catch (const py::cast_error&) {
        raise(PyExc_TypeError, std::string(name) + ": a change in percent, a number or twelve");
    }
    for (const double p : change.percent)
        if (!(p > -100.0 && p <= 1000.0))
            raise(PyExc_ValueError, std::string(name) + ": a change in percent above -100 and at most 1000");
    return change;
}

PyStation perturb(const PyStation& base, const py::object& wetDays, const py::object& wetDayMean,
                  const py::object& drySpell, const py::object& p99, const py::object& yearCv,
                  const py::object& total, const std::string& classes, bool transient,
                  const std::string& name, const std::optional<std::string>& code, long years,
                  std::uint64_t seed) {
    Scenario scenario;
    scenario.name = name;
    scenario.wetDays = scenarioChangeOf(wetDays, "wet_days");
    scenario.wetDayMean = scenarioChangeOf(wetDayMean, "wet_day_mean");
    scenario.drySpell = scenarioChangeOf(drySpell, "dry_spell");
    scenario.p99 = scenarioChangeOf(p99, "p99");
    scenario.total = scenarioChangeOf(total, "total");
    if (!yearCv.is_none()) {
        scenario.yearCvGiven = true;
        scenario.yearCvPercent = scenarioChangeOf(yearCv, "year_cv").percent[0];
    }
    if (scenario.total.given && scenario.wetDays.given && scenario.wetDayMean.given)
        raise(PyExc_ValueError, "total: give it with at most one of wet_days and wet_day_mean");
    if (classes != "shift" && classes != "drop")
        raise(PyExc_ValueError, "classes: \"shift\" or \"drop\", not \"" + classes + "\"");
    scenario.classes = classes == "shift" ? ScenarioClasses::shift : ScenarioClasses::drop;
    scenario.transient = transient;
    ScenarioOptions options;
    options.years = years;
    options.seed = seed;
    if (code) {
        if (!isStationCode(*code))
            raise(PyExc_ValueError, "code: 1 to 32 letters, digits, '-' or '_', not '" + *code + "'");
        options.code = *code;
    }
    InterruptWatch watch;
    options.observer = &watch;
    std::optional<ScenarioResult> result;
    const std::optional<Error> error =
        withoutLock([&] { result = applyScenario(base.station, scenario, options); });
    watch.raiseIfInterrupted();
    if (error) raiseError(*error);
    if (!result->met)
        raise(PyExc_RuntimeError, "some targets were missed beyond 2 % and their sampling error:\n" +
                                      result->report);
    PyStation changed;
    changed.station = std::move(result->station);
    changed.fitReport = std::move(result->report);
    changed.fittedTo = "scenario " + name + " of " + base.station.code;
    return changed;
}

// `values` of an ensemble of `series` series of `years` years as a numpy
// array (series, years, 365) that owns them: no copy.
py::array_t<float> arrayOf(std::vector<float>&& values, int series, int years) {
    auto* held = new std::vector<float>(std::move(values));
    const py::capsule owner(held, [](void* p) { delete static_cast<std::vector<float>*>(p); });
    return py::array_t<float>({static_cast<py::ssize_t>(series), static_cast<py::ssize_t>(years),
                               static_cast<py::ssize_t>(kDaysPerYear)},
                              held->data(), owner);
}

// What generate() returns of `ensemble`: the rain's array, or with `weather`
// a dict of the rain and the days' temperature and radiation, named as the
// CSV series files name their columns.
py::object resultOf(Ensemble&& ensemble, bool weather) {
    const int series = ensemble.series, years = ensemble.years;
    py::array_t<float> rain = arrayOf(std::move(ensemble.values), series, years);
    if (!weather) return rain;
    py::dict days;
    days["rain"] = rain;
    days["tmax"] = arrayOf(std::move(ensemble.tmax), series, years);
    days["tmin"] = arrayOf(std::move(ensemble.tmin), series, years);
    days["srad"] = arrayOf(std::move(ensemble.srad), series, years);
    return days;
}

py::object generate(const PyStation& station, int years, int series, const py::object& seedArg,
                    const std::optional<std::filesystem::path>& params,
                    const std::optional<std::filesystem::path>& paramsDir, bool returnSeed,
                    bool weather, int firstIndex, const std::string& streams) {
    if (weather && !station.station.weather)
        raise(PyExc_ValueError,
              "weather=True: station " + station.station.code +
                  " has no weather model (its station file has no [temperature] and "
                  "[radiation]; fit_observed fits one to a record with Tmax, Tmin and "
                  "radiation columns and a latitude)");
    GenerateOptions options;
    options.years = years;
    options.series = series;
    options.seed = seedOf(seedArg);
    if (firstIndex < 0)
        raise(PyExc_ValueError,
              "first_index must be 0 or more, not " + std::to_string(firstIndex));
    options.firstIndex = firstIndex;
    // Rain alone unless asked: the weather takes three times the memory.
    options.weather = weather;
    const std::optional<SeriesStreams> chosenStreams = seriesStreamsFromName(streams);
    if (!chosenStreams)
        raise(PyExc_ValueError, "streams: " + choiceText(seriesStreamsNames()) + ", not '" +
                                    streams.substr(0, 40) + "'");
    options.streams = *chosenStreams;
    Station chosen;
    try {
        chosen = withParams(station.station, params, paramsDir);
    } catch (const Error& e) {
        raise(PyExc_ValueError, std::string("params, params_dir: ") + e.what());
    }
    InterruptWatch watch;
    options.observer = &watch;
    std::optional<Ensemble> ensemble;
    const std::optional<Error> error =
        withoutLock([&] { ensemble = rainseries::generate(chosen, options); });
    watch.raiseIfInterrupted();
    if (error) {
        const bool file = error->kind() == ErrorKind::notFound ||
                          error->kind() == ErrorKind::unreadable;
        if (file)
            raise(PyExc_FileNotFoundError,
                  std::string(error->what()) +
                      " (give its path as params= or its folder as params_dir=)");
        raiseError(*error);
    }
    const std::uint64_t seed = ensemble->seed;
    py::object result = resultOf(std::move(*ensemble), weather);
    if (returnSeed) return py::make_tuple(result, seed);
    return result;
}

// generate() over one station or a list of them: a list gives an array with a
// leading station axis, every station run with the same seed (a seed of
// None drawn once), so that the stations of a stress test differ by their
// parameters only.
py::object generateAny(const py::object& stations, int years, int series, const py::object& seedArg,
                       const std::optional<std::filesystem::path>& params,
                       const std::optional<std::filesystem::path>& paramsDir, bool returnSeed,
                       bool weather, int firstIndex, const std::string& streams) {
    if (py::isinstance<PyStation>(stations))
        return generate(stations.cast<const PyStation&>(), years, series, seedArg, params, paramsDir,
                        returnSeed, weather, firstIndex, streams);
    if (!py::isinstance<py::sequence>(stations) || py::isinstance<py::str>(stations))
        raise(PyExc_TypeError, "station: a Station or a list of Stations");
    const auto list = stations.cast<py::sequence>();
    if (list.empty()) raise(PyExc_ValueError, "station: the list is empty");
    const py::int_ seed(seedOf(seedArg));
    py::list results;
    for (const py::handle item : list) {
        if (!py::isinstance<PyStation>(item))
            raise(PyExc_TypeError, "station: every item of the list must be a Station");
        results.append(generate(item.cast<const PyStation&>(), years, series, seed, params,
                                paramsDir, false, weather, firstIndex, streams));
    }
    const py::object stack = py::module_::import("numpy").attr("stack");
    py::object stacked;
    if (weather) {
        py::dict days;
        for (const char* name : {"rain", "tmax", "tmin", "srad"}) {
            py::list arrays;
            for (const py::handle r : results) arrays.append(r[name]);
            days[name] = stack(arrays);
        }
        stacked = std::move(days);
    } else {
        stacked = stack(results);
    }
    if (returnSeed) return py::make_tuple(stacked, seed);
    return stacked;
}

py::object classesOf(const PyStation& s) {
    const ClassTable& classes = s.station.classes;
    if (classes.checksNothing()) return py::none();
    return py::cast(std::vector<float>(classes.shares.begin(), classes.shares.end()));
}

PyStation fromFile(const std::filesystem::path& path) {
    CollectingDiagnostics warnings;
    PyStation station;
    try {
        station.station = loadStation(path, &warnings);
    } catch (const Error& e) {
        raise(PyExc_ValueError, e.what());
    }
    warnAll(warnings);
    station.file = path;
    return station;
}

// ---- Fitting ---------------------------------------------------------------

RecordFormat recordFormatOf(const std::string& format) {
    if (format == "auto") return RecordFormat::automatic;
    if (format == "csv") return RecordFormat::csv;
    if (format == "series") return RecordFormat::series;
    raise(PyExc_ValueError,
          "format: \"auto\", \"csv\" or \"series\", not '" + format.substr(0, 40) + "'");
}

// The reading options of a record, from the keywords of a call.
RecordOptions recordOptionsOf(const std::string& format, const std::optional<std::string>& dateColumn,
                              const std::optional<std::string>& valueColumn,
                              const std::vector<std::string>& missing,
                              const std::optional<std::string>& units, const char* prefix = "") {
    RecordOptions options;
    options.format = recordFormatOf(format);
    options.dateColumn = dateColumn.value_or("");
    options.valueColumn = valueColumn.value_or("");
    options.missing = missing;
    if (units) {
        if (*units == "mm")
            options.units = RecordUnits::mm;
        else if (*units == "cm")
            options.units = RecordUnits::cm;
        else if (*units == "in")
            options.units = RecordUnits::in;
        else
            raise(PyExc_ValueError, std::string(prefix) + "units: \"mm\", \"cm\" or \"in\", not '" +
                                        units->substr(0, 40) + "'");
    }
    return options;
}

// Reads the record at `path` without the interpreter lock; its warnings come
// as UserWarning.
DailyRecord readRecordFile(const std::filesystem::path& path, const RecordOptions& options) {
    DailyRecord record;
    CollectingDiagnostics warnings;
    const std::optional<Error> error =
        withoutLock([&] { record = readRecord(path, options, &warnings); });
    if (error) raiseError(*error);
    warnAll(warnings);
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
                  ": a station's code must be 1 to 32 letters, digits, '-' or '_', not '" +
                  chosen + "'" + (code ? "" : " (give code=)"));
    return chosen;
}

// Writes `s` to the station file `path` (NAME.toml; a classic model's months
// go to NAME.txt beside it first); afterwards the station knows its files.
void saveStationFile(PyStation& s, const std::filesystem::path& path) {
    if (path.extension() != ".toml")
        raise(PyExc_ValueError, "save: a station file's name ends in .toml, not '" +
                                    path.string().substr(0, 200) + "'");
    if (!holdsParameters(s.station.model))
        raise(PyExc_ValueError, "station " + s.station.code +
                                    " holds no model of its own: only a station of fit_observed "
                                    "or of the markov model can be saved");
    Station saved;
    const std::optional<Error> error = withoutLock([&] { saved = saveStation(s.station, path); });
    if (error) raiseError(*error);
    s.station = std::move(saved);
    s.file = path;
}

// `v` as "%.6g" writes it.
std::string general(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

void checkThreshold(double threshold) {
    if (!(threshold > 0.0) || !std::isfinite(threshold))
        raise(PyExc_ValueError,
              "threshold: the wet-day threshold must be a positive number of mm, not " +
                  general(threshold));
}

PyStation fitObserved(const std::filesystem::path& path, double threshold,
                      const std::string& model, bool classes, const std::optional<std::string>& name,
                      const std::optional<std::string>& code, const std::string& format,
                      bool plainMl, const std::optional<std::string>& title,
                      const std::optional<std::filesystem::path>& save,
                      const std::optional<std::string>& dateColumn,
                      const std::optional<std::string>& valueColumn,
                      const std::vector<std::string>& missing,
                      const std::optional<std::string>& units, bool dropFlagged) {
    checkThreshold(threshold);
    const std::optional<DailyModel> chosen = modelFromName(model);
    if (!chosen) {
        // The models named as the choice, the default (markov) first.
        std::vector<std::string> names = modelNames();
        std::stable_partition(names.begin(), names.end(),
                              [](const std::string& n) { return n == modelName(MarkovModel{}); });
        raise(PyExc_ValueError,
              "model: " + choiceText(names) + ", not '" + model.substr(0, 40) + "'");
    }
    const bool classic = std::holds_alternative<ClassicModel>(*chosen);
    if (name && name->empty()) raise(PyExc_ValueError, "name: must not be empty");
    if (title && !classic)
        raise(PyExc_ValueError, "title: the first line of a parameter file: the markov model has none "
                                "(give model=\"classic\")");
    if (title) {
        try {
            checkParameterFileTitle(*title);
        } catch (const Error& e) {
            raise(PyExc_ValueError, std::string("title: ") + e.what());
        }
    }
    if (plainMl && !classic)
        raise(PyExc_ValueError, "plain_ml: a choice of the classic model's fit (give model=\"classic\")");
    FitOptions options;
    options.model = *chosen;
    options.threshold = threshold;
    options.recordFile = path;
    options.code = fittedCode(code, save, path);
    options.name = name.value_or("");
    options.classes = classes;
    options.plainMl = plainMl;
    options.title = title.value_or("");
    options.dropFlagged = dropFlagged;
    if (save) {
        // Neither the station file nor a classic model's parameter file beside it replaces the record.
        const std::filesystem::path inputs[] = {path};
        try {
            refuseOverwritingInput(*save, inputs);
            if (classic)
                refuseOverwritingInput(std::filesystem::path(*save).replace_extension(".txt"), inputs);
        } catch (const Error& e) {
            raiseError(e);
        }
    }
    const DailyRecord record =
        readRecordFile(path, recordOptionsOf(format, dateColumn, valueColumn, missing, units));

    InterruptWatch watch;
    options.observer = &watch;
    std::optional<FitResult> fitted;
    const std::optional<Error> error = withoutLock([&] { fitted = fit(record, options); });
    watch.raiseIfInterrupted();
    if (error) raiseError(*error);
    for (const std::string& w : fitted->warnings) warn(path.string() + ": " + w);
    if (!fitted->noClassTable.empty())
        warn("station " + options.code +
             ": no class table (annual totals are not checked): " + fitted->noClassTable);
    PyStation result;
    result.station = std::move(fitted->station);
    result.fitReport = std::move(fitted->report);
    result.fittedTo = path.string();
    if (save) saveStationFile(result, *save);
    return result;
}

// The markov model's parameters as a dict: family, tail, order, threshold,
// year_cv, year_rho, month_sd, month_rho (tail_shape with a tail) and per
// month a list of twelve dicts.
py::dict markovDict(const MarkovModel& p) {
    const bool tail = p.tail == AmountTail::generalizedPareto;
    py::dict d;
    d["family"] = p.family == AmountFamily::gamma ? "gamma" : "mixture";
    d["tail"] = tail ? "gpd" : "none";
    d["order"] = p.order;
    d["threshold"] = p.threshold;
    d["year_cv"] = p.yearCv;
    d["year_rho"] = p.yearRho;
    d["month_sd"] = p.monthSd;
    d["month_rho"] = p.monthRho;
    if (tail) d["tail_shape"] = p.tailShape;
    py::list months;
    for (const MarkovMonth& m : p.months) {
        py::dict month;
        month["p_wet_dry"] = m.pWetDry;
        month["p_wet_wet"] = m.pWetWet;
        if (p.order == 2) {
            month["p_wet_dry_dry"] = m.pWetDryDry;
            month["p_wet_dry_wet"] = m.pWetDryWet;
            month["p_wet_wet_dry"] = m.pWetWetDry;
            month["p_wet_wet_wet"] = m.pWetWetWet;
        }
        if (p.family == AmountFamily::gamma) {
            month["shape"] = m.shape;
            month["scale"] = m.scale;
        } else {
            month["weight"] = m.weight;
            month["mean1"] = m.mean1;
            month["mean2"] = m.mean2;
        }
        if (tail) {
            month["tail_from"] = m.tailFrom;
            month["tail_scale"] = m.tailScale;
        }
        month["limit"] = m.limit;
        months.append(month);
    }
    d["months"] = months;
    return d;
}

// A model's parameters as Python sees them: a dict for the markov model,
// None for the classic one (whose months live in its parameter file).
py::object markovOf(const DailyModel& model) {
    struct Parameters {
        py::object operator()(const ClassicModel& /*model*/) const { return py::none(); }
        py::object operator()(const MarkovModel& m) const { return markovDict(m); }
    };
    return std::visit(Parameters{}, model);
}

// ---- Checking --------------------------------------------------------------

// Reads `series`: a numpy array (series, years, 365) or (years, 365) of
// finite amounts, a path, or a list of paths. Raises ValueError for an array
// of another shape or with a value that is not finite, TypeError for anything
// else.
CheckSeries checkSeriesOf(const py::object& series) {
    CheckSeries out;
    const py::object pathLike = py::module_::import("os").attr("PathLike");
    if (py::isinstance<py::str>(series) || py::isinstance(series, pathLike)) {
        out.files.push_back(py::cast<std::filesystem::path>(series));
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
            out.arrays.emplace_back(first, first + each);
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
        out.files.push_back(py::cast<std::filesystem::path>(item));
    }
    if (out.files.empty()) raise(PyExc_ValueError, "series: no series file given");
    return out;
}

// A number for Python: None for not-a-number.
py::object number(double v) {
    if (std::isnan(v)) return py::none();
    return py::float_(v);
}

// One row of the report as a dict: the model part's keys or the observed part's.
py::dict rowDict(const CheckRow& r) {
    py::dict row;
    row["part"] = r.observedPart ? "observed" : "model";
    row["group"] = r.group;
    row["name"] = r.name;
    if (r.observedPart) {
        row["unit"] = r.unit;
        row["observed"] = number(r.observed);
        row["generated"] = number(r.generated);
        row["sd"] = number(r.sd);
        row["low"] = number(r.low);
        row["high"] = number(r.high);
        row["z"] = number(r.z);
        row["blocks"] = r.blocks;
        row["verdict"] = r.verdict;
        row["held_by_fit"] = r.heldByFit;
        return row;
    }
    row["generated"] = number(r.generated);
    row["expected"] = number(r.expected);
    row["p"] = r.p < 0 ? py::object(py::none()) : py::object(py::float_(r.p));
    row["test"] = r.test;
    row["bound"] = r.bound;
    row["verdict"] = r.verdict;
    row["why"] = r.why;
    if (r.month > 0) row["month"] = r.month;
    if (r.spells >= 0) {
        row["spells"] = r.spells;
        row["season"] = r.season;
    }
    if (r.name.ends_with(" longest"))
        row["range"] = r.range ? py::object(py::make_tuple(r.range->first, r.range->second))
                               : py::object(py::none());
    return row;
}

py::dict check(const py::object& seriesArg, const PyStation* s,
               const std::optional<std::filesystem::path>& params,
               const std::optional<std::filesystem::path>& paramsDir,
               const std::optional<std::filesystem::path>& observed, double threshold,
               const std::string& observedFormat, bool model,
               const std::optional<std::string>& dateColumn,
               const std::optional<std::string>& valueColumn,
               const std::vector<std::string>& missing, const std::optional<std::string>& units,
               bool dropFlagged) {
    if (!model && !observed)
        raise(PyExc_ValueError, "model=False leaves nothing to check: give observed=RECORD");
    // rainseries::check refuses it too, but in the library's words and only
    // once the station and series are taken: refused here first, by the
    // argument's name.
    if (dropFlagged && !observed)
        raise(PyExc_ValueError,
              "drop_flagged=True describes the observed record: give observed=RECORD");
    if (observed) checkThreshold(threshold);
    if (model && s == nullptr && !params)
        raise(PyExc_ValueError, "give the parameters: params=FILE, or a station");
    CheckOptions options;
    options.model = model;
    Station station;
    if (model && s == nullptr) station = withParameterFile(Station{}, *params);
    if (model && s != nullptr) {
        try {
            station = withParams(s->station, params, paramsDir);
        } catch (const Error& e) {
            raise(PyExc_ValueError, std::string(e.what()) + ": leave params and params_dir out");
        }
        options.origin =
            s->station.number > 0 ? StationOrigin::menuNumber : StationOrigin::stationFile;
        options.stationFile = s->file ? s->file->string() : "not saved: fitted to " + s->fittedTo;
    }
    const CheckSeries series = checkSeriesOf(seriesArg);
    if (observed) {
        options.observedFile = *observed;
        options.observedReading =
            recordOptionsOf(observedFormat, dateColumn, valueColumn, missing, units, "observed_");
        options.threshold = threshold;
        options.dropFlagged = dropFlagged;
    }
    CollectingDiagnostics warnings;
    options.warnings = &warnings;
    InterruptWatch watch;
    options.observer = &watch;
    std::optional<CheckReport> report;
    const std::optional<Error> error =
        withoutLock([&] { report = rainseries::check(series, station, options); });
    watch.raiseIfInterrupted();
    if (error) {
        if (error->kind() == ErrorKind::notFound || error->kind() == ErrorKind::unreadable)
            raise(PyExc_FileNotFoundError, error->what());
        raise(PyExc_ValueError, error->what());
    }
    warnAll(warnings);

    py::dict out;
    py::list rows;
    for (const CheckRow& row : report->rows) rows.append(rowDict(row));
    if (report->model) {
        const CheckModelSummary& m = *report->model;
        py::dict part;
        part["tests"] = m.tests;
        part["bounds"] = m.bounds;
        part["level"] = m.level;
        part["years"] = m.years;
        part["file_years"] = m.fileYears;
        part["station"] = m.station;
        part["selected"] = m.selected;
        part["reference_years"] = m.referenceYears;
        part["off"] = m.off;
        out["model"] = part;
    } else {
        out["model"] = py::none();
    }
    if (report->observed) {
        const CheckObservedSummary& o = *report->observed;
        py::dict part;
        part["record_years"] = o.recordYears;
        part["complete_years"] = o.completeYears;
        part["missing_days"] = o.missingDays;
        part["generated_years"] = o.generatedYears;
        part["blocks"] = o.blocks;
        part["unused_years"] = o.unusedYears;
        part["threshold"] = o.threshold;
        part["season"] = o.season;
        part["off"] = o.off;
        part["weak"] = o.weak;
        out["observed"] = part;
    } else {
        out["observed"] = py::none();
    }
    out["rows"] = rows;
    out["off"] = report->off;
    out["passed"] = report->passed();
    out["text"] = reportText(*report);
    return out;
}

// Quality control of the record at `path`: its flags as dicts.
py::dict checkRecordFile(const std::filesystem::path& path, double threshold,
                         const std::string& format, const std::optional<std::string>& dateColumn,
                         const std::optional<std::string>& valueColumn,
                         const std::vector<std::string>& missing,
                         const std::optional<std::string>& units) {
    checkThreshold(threshold);
    const DailyRecord record =
        readRecordFile(path, recordOptionsOf(format, dateColumn, valueColumn, missing, units));
    QualityOptions options;
    options.threshold = threshold;
    QualityReport report;
    {
        py::gil_scoped_release released;
        report = checkRecord(record, options);
    }
    const auto monthList = [&](const std::vector<RecordMonth>& months) {
        py::list out;
        for (const RecordMonth& m : months) out.append(recordMonthText(m, report.dated));
        return out;
    };
    py::list flags;
    for (const QualityFlag& f : report.flags) {
        py::dict flag;
        flag["issue"] = qualityIssueName(f.issue);
        flag["first"] = f.first;
        flag["last"] = f.last;
        flag["months"] = monthList(f.months);
        flag["chance"] = std::isnan(f.chance) ? py::object(py::none()) : py::object(py::float_(f.chance));
        flag["evidence"] = f.evidence;
        flags.append(flag);
    }
    py::dict out;
    out["read"] = recordLayoutText(record);
    out["flags"] = flags;
    out["months"] = monthList(report.months);
    out["temperatures"] = report.temperatures;
    out["text"] = qualityText(report);
    return out;
}

}  // namespace
}  // namespace rainseries::python

PYBIND11_MODULE(_rainseries, m) {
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
                PyStation station;
                try {
                    station.station = Station::builtin(n);
                } catch (const Error& e) {
                    raise(PyExc_ValueError, e.what());
                }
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
                const std::filesystem::path params = parameterFile(s.station.model);
                if (s.station.number > 0 || params.empty()) return py::none();
                return py::cast(params);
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
            "quota",
            [](const PyStation& s) {
                return s.station.quota == QuotaRule::stratified ? "stratified" : "capped";
            },
            "How the class table takes years: \"capped\" (a class takes years while below its\n"
            "share; the catalogue's rule) or \"stratified\" (each class's count drawn before\n"
            "the series so that its expectation is the share times the years).")
        .def_property_readonly(
            "source", [](const PyStation& s) { return s.station.source; },
            "Where the parameters come from (free text; may be empty).")
        .def_property_readonly(
            "model", [](const PyStation& s) { return modelName(s.station.model); },
            "The daily model: \"classic\" (the program's own, from monthly parameters) or\n"
            "\"markov\" (a Markov chain of wet days per month with gamma or mixture amounts).")
        .def_property_readonly(
            "markov",
            [](const PyStation& s) { return markovOf(s.station.model); },
            "The markov model's parameters as a dict (family, tail (\"none\" or \"gpd\"),\n"
            "order (1 or 2), threshold, year_cv, year_rho, month_sd, month_rho, tail_shape\n"
            "with a tail, and months: twelve dicts of p_wet_dry, p_wet_wet, with order 2\n"
            "p_wet_dry_dry, p_wet_dry_wet, p_wet_wet_dry and p_wet_wet_wet, shape and scale\n"
            "or weight, mean1 and mean2, with a tail tail_from and tail_scale, limit), or\n"
            "None for a station of the classic model.")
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
        .def("save", &saveStationFile, py::arg("path"),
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

    m.def("generate", &rainseries::python::generateAny, py::arg("station"), py::arg("years"), py::arg("series") = 1,
          py::arg("seed") = py::none(), py::kw_only(), py::arg("params") = py::none(),
          py::arg("params_dir") = py::none(), py::arg("return_seed") = false,
          py::arg("weather") = false, py::arg("first_index") = 0,
          py::arg("streams") = "sequential",
          "generate(station, years, series=1, seed=None, *, params=None, params_dir=None,\n"
          "         return_seed=False, weather=False, first_index=0, streams=\"sequential\")\n\n"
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
          "MemoryError when the daily matrix cannot be had.\n\n"
          "A list of stations (the stations of a stress test, say) gives an array of shape\n"
          "(stations, series, years, 365), every station run with the same seed.\n\n"
          "weather=True, for a station with a weather model (a station file with\n"
          "[temperature] and [radiation]), returns a dict of four float32 arrays of that\n"
          "shape instead: rain (mm), tmax and tmin (daily maximum and minimum temperature,\n"
          "degrees C) and srad (radiation, MJ m-2 day-1), day for day beside the rain and\n"
          "exactly the values of the tmax_c, tmin_c and srad_mj columns of\n"
          "`rainseries-batch --format csv --seed SEED` (to the files' tenth); the rain is\n"
          "the same as without them. Raises ValueError for a station without a weather\n"
          "model.\n\n"
          "streams=\"independent\" gives each series a random stream of its own, seeded from\n"
          "the seed and the series' index (rainseries-batch --streams independent): series\n"
          "first_index, first_index + 1, ... are then those of the whole ensemble, whichever\n"
          "are generated together, so chunks of an ensemble can be generated apart (on\n"
          "other cores, processes or machines) and put together. The default,\n"
          "\"sequential\", is the one stream of rainseries-batch's default; first_index then\n"
          "only numbers the series.");

    m.def("fit_observed", &fitObserved, py::arg("path"), py::kw_only(), py::arg("threshold") = 0.1,
          py::arg("model") = "markov", py::arg("classes") = true, py::arg("name") = py::none(),
          py::arg("code") = py::none(), py::arg("format") = "auto", py::arg("plain_ml") = false,
          py::arg("title") = py::none(), py::arg("save") = py::none(),
          py::arg("date_column") = py::none(), py::arg("value_column") = py::none(),
          py::arg("missing") = std::vector<std::string>{}, py::arg("units") = py::none(),
          py::arg("drop_flagged") = false,
          "fit_observed(path, *, threshold=0.1, model=\"markov\", classes=True, name=None,\n"
          "             code=None, format=\"auto\", plain_ml=False, title=None, save=None,\n"
          "             date_column=None, value_column=None, missing=(), units=None,\n"
          "             drop_flagged=False)\n\n"
          "Fits a daily model to the observed record at `path` (a date and a value per line,\n"
          "separated by a comma, semicolon or tab, or a series file, as `rainseries-fit\n"
          "observed` reads it) and returns the Station.\n\n"
          "date_column, value_column: the columns of the record (a header name or a 1-based\n"
          "number, as a str), missing: more values that stand for a missing day, units: the\n"
          "values' units (\"mm\", \"cm\" or \"in\"; None: mm, with a warning when they look\n"
          "like inches), drop_flagged: fit without the months that quality control flags\n"
          "(see check_record), as rainseries-fit observed --date-column, --value-column,\n"
          "--missing, --units and --drop-flagged.\n\n"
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
          "fitted; Ctrl-C (KeyboardInterrupt) stops the markov fit's search at once.\n\n"
          "Raises FileNotFoundError/OSError when the record cannot be read; ValueError\n"
          "naming the file (and line) when it does not parse or cannot be fitted, and for\n"
          "bad arguments; OSError when a file of `save` cannot be written.");

    m.def("perturb", &perturb, py::arg("station"), py::kw_only(), py::arg("wet_days") = py::none(),
          py::arg("wet_day_mean") = py::none(), py::arg("dry_spell") = py::none(),
          py::arg("p99") = py::none(), py::arg("year_cv") = py::none(), py::arg("total") = py::none(),
          py::arg("classes") = "shift", py::arg("transient") = false, py::arg("name") = "",
          py::arg("code") = py::none(), py::arg("years") = 20000, py::arg("seed") = 1,
          "perturb(station, *, wet_days=None, wet_day_mean=None, dry_spell=None, p99=None,\n"
          "        year_cv=None, total=None, classes=\"shift\", transient=False, name=\"\",\n"
          "        code=None, years=20000, seed=1)\n\n"
          "Returns a markov station changed by the targets named, each a change in percent\n"
          "(a number for every month or twelve, one per month; year_cv one number), as\n"
          "`rainseries-fit scenario STATION SCENARIO -o NEW.toml` does with the keys of the\n"
          "same names in a scenario file's [change] table. Statistics no target names:\n"
          "wet-day share and dry spells held, the 99th percentile moving with the mean\n"
          "amount. classes: \"shift\" (the changed model's class shares) or \"drop\".\n"
          "transient: a ramp from the station's climate in a series' first year to the\n"
          "changed one in its last (the years in order, no class table). The\n"
          "changed station's fit_report is the scenario's table: per month the station's\n"
          "value, target, reached and spread on a verifying sample of `years` years. name:\n"
          "the scenario's name; code: the changed station's (default: the station's).\n\n"
          "Raises ValueError for a target no chain can meet (naming the month) or bad\n"
          "arguments; RuntimeError (with the table) when a target is missed on the\n"
          "verifying sample. The interpreter lock is released; Ctrl-C stops it.");

    m.def("check_record", &checkRecordFile, py::arg("path"), py::kw_only(),
          py::arg("threshold") = 0.1, py::arg("format") = "auto",
          py::arg("date_column") = py::none(), py::arg("value_column") = py::none(),
          py::arg("missing") = std::vector<std::string>{}, py::arg("units") = py::none(),
          "check_record(path, *, threshold=0.1, format=\"auto\", date_column=None,\n"
          "             value_column=None, missing=(), units=None)\n\n"
          "Quality control of the observed record at `path` (read as fit_observed reads it),\n"
          "as rainseries-fit qc prints it. Returns a dict: read (how the record was read),\n"
          "flags (a list of dicts: issue, first and last day, months, chance (None where\n"
          "there is none) and evidence), months (every flagged month of rain, \"1965-07\"),\n"
          "temperatures (the Tmax and Tmin values flagged) and text\n"
          "(the report). Warnings of reading come as UserWarning. Raises as fit_observed for\n"
          "a record that cannot be read.");

    m.def("check", &rainseries::python::check, py::arg("series"), py::arg("station") = nullptr, py::kw_only(),
          py::arg("params") = py::none(), py::arg("params_dir") = py::none(),
          py::arg("observed") = py::none(), py::arg("threshold") = 0.1,
          py::arg("observed_format") = "auto", py::arg("model") = true,
          py::arg("observed_date_column") = py::none(), py::arg("observed_value_column") = py::none(),
          py::arg("observed_missing") = std::vector<std::string>{},
          py::arg("observed_units") = py::none(), py::arg("drop_flagged") = false,
          "check(series, station=None, *, params=None, params_dir=None, observed=None,\n"
          "      threshold=0.1, observed_format=\"auto\", model=True,\n"
          "      observed_date_column=None, observed_value_column=None, observed_missing=(),\n"
          "      observed_units=None, drop_flagged=False)\n\n"
          "Checks generated series as rainseries-check does and returns its findings.\n\n"
          "series: a numpy array of shape (series, years, 365) such as generate() returns\n"
          "(or (years, 365) for one series), or a series file path, or a list of them.\n"
          "station: the Station whose scale factor and class table the series were made\n"
          "with (None: scale factor 1, no class table, as rainseries-check --no-station).\n"
          "The parameters are read from `params` when given, else from the station's\n"
          "parameter file as generate() finds it (params_dir too), or taken from a classic\n"
          "station of fit_observed. observed: also compare the series with this observed\n"
          "record (threshold: its wet-day threshold, mm; observed_format: \"auto\", \"csv\" or\n"
          "\"series\"; observed_date_column, observed_value_column, observed_missing and\n"
          "observed_units as date_column, ... of fit_observed), as rainseries-check --observed;\n"
          "drop_flagged: compare with it without the months and temperatures its quality\n"
          "control flags, as --drop-flagged).\n"
          "Series files are checked in the order of their paths (as text), whatever the order\n"
          "given; arrays follow them in the order given. model=False leaves the check against\n"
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
          "while files are read and the check runs; Ctrl-C (KeyboardInterrupt) stops the\n"
          "simulation of the model's years at once.\n\n"
          "Raises FileNotFoundError when a parameter, series or record file is missing;\n"
          "ValueError naming the file (line, value) and reason when one cannot be used,\n"
          "for an array of another shape or with a value that is not finite, for params=\n"
          "or params_dir= with a markov station, and for too few years for the observed\n"
          "comparison.");
}
