// fit_observed(): a station fitted to an observed record.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bindings.h"
#include "errors.h"
#include "rainseries/rainseries.h"
#include "records.h"
#include "stations.h"

namespace rainseries::python {
namespace {

// The code of a fitted station: `code` when given, else the stem of `save`,
// else the record's stem; raises ValueError when it cannot be a station's code.
std::string fittedCode(const std::optional<std::string>& code,
                       const std::optional<std::filesystem::path>& save,
                       const std::filesystem::path& recordPath) {
    // The first source given wins: with no code, a save path of "out/north.toml" gives "north" and
    // the record's path is not looked at. The message below repeats the same order, so that it
    // names the source the refused code came from.
    const std::string chosen = code   ? *code
                               : save ? save->stem().string()
                                      : recordPath.stem().string();
    if (!isStationCode(chosen))
        raise(PyExc_ValueError,
              std::string(code   ? "code"
                          : save ? "save"
                                 : "the record's file name") +
                  ": a station's code must be 1 to 32 letters, digits, '-' or '_', not '" + chosen +
                  "'" + (code ? "" : " (give code=)"));
    return chosen;
}

// Checks the keywords before any file is read, so that a bad one fails before the slow work. Then
// it reads the record, fits it without the interpreter lock, passes on interrupt, error and
// warnings in that order, and saves last.
PyStation fitObserved(
    const std::filesystem::path& path, double threshold, const std::string& model, bool classes,
    const std::optional<std::string>& name, const std::optional<std::string>& code,
    const std::string& format, bool plainMl, const std::optional<std::string>& title,
    const std::optional<std::filesystem::path>& save, const std::optional<std::string>& dateColumn,
    const std::optional<std::string>& valueColumn, const std::vector<std::string>& missing,
    const std::optional<std::string>& units, bool dropFlagged,
    const std::optional<std::string>& temperatureUnits, std::optional<double> latitude,
    std::optional<double> longitude, std::optional<double> elevation) {
    checkThreshold(threshold);
    const std::optional<DailyModel> chosen = modelFromName(model);
    if (!chosen) {
        // The models named as the choice, the default (markov) first.
        std::vector<std::string> names = modelNames();
        // Moves the markov name to the front; being stable, it leaves the other names in the order
        // modelNames() gave them.
        std::stable_partition(names.begin(), names.end(),
                              [](const std::string& n) { return n == modelName(MarkovModel{}); });
        // At most 40 characters of the caller's text are quoted, which keeps the message short
        // whatever was passed.
        raise(PyExc_ValueError,
              "model: " + choiceText(names) + ", not '" + model.substr(0, 40) + "'");
    }
    const bool classic = std::holds_alternative<ClassicModel>(*chosen);
    // An empty name is refused here because further down an empty string in the options stands for
    // a name that was not given.
    if (name && name->empty()) raise(PyExc_ValueError, "name: must not be empty");
    if (title && !classic)
        raise(PyExc_ValueError,
              "title: the first line of a parameter file: the markov model has none "
              "(give model=\"classic\")");
    if (title) {
        // Caught here rather than left to raiseError, so that the message starts with the keyword
        // at fault and the exception is a ValueError whatever the error's kind.
        try {
            checkParameterFileTitle(*title);
        } catch (const Error& e) {
            raise(PyExc_ValueError, std::string("title: ") + e.what());
        }
    }
    if (plainMl && !classic)
        raise(PyExc_ValueError,
              "plain_ml: a choice of the classic model's fit (give model=\"classic\")");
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
    options.latitude = latitude;
    options.longitude = longitude;
    options.elevation = elevation;
    if (save) {
        // Neither the station file nor a classic model's parameter file beside it replaces the
        // record.
        const std::filesystem::path inputs[] = {path};
        // Done before the record is read, so a clash costs no fit. For a classic model saved to
        // "a.toml", "a.txt" is checked as well, so a record named "a.txt" in that folder is
        // refused too. replace_extension changes the path it is called on, hence the copy of
        // *save.
        try {
            refuseOverwritingInput(*save, inputs);
            if (classic)
                refuseOverwritingInput(std::filesystem::path(*save).replace_extension(".txt"),
                                       inputs);
        } catch (const Error& e) {
            raiseError(e);
        }
    }
    const DailyRecord record = readRecordFile(
        path, recordOptionsOf(format, dateColumn, valueColumn, missing, units, temperatureUnits));

    InterruptWatch watch;
    // The options keep only a pointer, so the watch must outlive the fit; as a local of this
    // function it does.
    options.observer = &watch;
    std::optional<FitResult> fitted;
    const std::optional<Error> error = withoutLock([&] { fitted = fit(record, options); });
    // Must come before the error is looked at: a run stopped by Ctrl-C may also end with an error,
    // and raising that one would hide the KeyboardInterrupt. Only after both checks is `fitted`
    // sure to hold a result.
    watch.raiseIfInterrupted();
    if (error) raiseError(*error);
    // A warning filter may turn any of these into an exception, which leaves the function before
    // the station is saved, so no file is written then.
    for (const std::string& w : fitted->warnings) warn(path.string() + ": " + w);
    if (!fitted->noClassTable.empty())
        warn("station " + options.code +
             ": no class table (annual totals are not checked): " + fitted->noClassTable);
    PyStation result;
    result.station = std::move(fitted->station);
    result.fitReport = std::move(fitted->report);
    result.fittedTo = path.string();
    // Saved only once the station, its report and the record's path are all in the result, as the
    // whole object is handed over. If saving raises, the caller gets no station.
    if (save) saveStationFile(result, *save);
    return result;
}

}  // namespace

// Declared with its documentation in rainseries/_fitting.py, in the same signature.
void bindFitting(py::module_& m) {
    // pybind11 pairs these names with the parameters of fitObserved by position, so a new keyword
    // must go in the same place in both lists. Everything after path is by keyword only, and a
    // default of None arrives as an empty optional.
    m.def("fit_observed", &fitObserved, py::arg("path"), py::kw_only(), py::arg("threshold") = 0.1,
          py::arg("model") = "markov", py::arg("classes") = true, py::arg("name") = py::none(),
          py::arg("code") = py::none(), py::arg("format") = "auto", py::arg("plain_ml") = false,
          py::arg("title") = py::none(), py::arg("save") = py::none(),
          py::arg("date_column") = py::none(), py::arg("value_column") = py::none(),
          py::arg("missing") = std::vector<std::string>{}, py::arg("units") = py::none(),
          py::arg("drop_flagged") = false, py::arg("temperature_units") = py::none(),
          py::arg("latitude") = py::none(), py::arg("longitude") = py::none(),
          py::arg("elevation") = py::none());
}

}  // namespace rainseries::python
