// check(): generated series checked against the model and an observed record.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "errors.h"
#include "rainseries/rainseries.h"
#include "records.h"
#include "stations.h"

namespace rainseries::python {
namespace {

// Reads `series`: a numpy array (series, years, 365) or (years, 365) of
// finite amounts, a path, or a list of paths. Raises ValueError for an array
// of another shape or with a value that is not finite, TypeError for anything
// else.
CheckSeries checkSeriesOf(const py::object& series) {
    CheckSeries out;
    const py::object pathLike = py::module_::import("os").attr("PathLike");
    // The string test has to come before the iterable branch below: a str is itself iterable, so
    // "a.csv" would otherwise be taken as five one-letter paths. os.PathLike is an abstract base
    // class, so pathlib paths and other objects with __fspath__ pass too.
    if (py::isinstance<py::str>(series) || py::isinstance(series, pathLike)) {
        out.files.push_back(py::cast<std::filesystem::path>(series));
        return out;
    }
    if (py::isinstance<py::array>(series)) {
        // Converted to contiguous row-major float32 whatever the array's own type or strides,
        // because the loop below walks a.data() as one flat run. A double too large for a float
        // becomes infinite here and is then refused by the finite test.
        const auto a =
            py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(series);
        if (!a) throw py::error_already_set();
        const py::ssize_t nd = a.ndim();
        // The dimension count is tested first, so shape(nd - 1) is not asked of an array with no
        // dimensions.
        if ((nd != 2 && nd != 3) || a.shape(nd - 1) != kDaysPerYear)
            raise(PyExc_ValueError,
                  "series: an array of shape (series, years, 365) or (years, 365), "
                  "not of " +
                      std::string(py::str(series.attr("shape"))));
        // A two-dimensional array is one series, and the years are the last axis but one in both
        // forms: (4, 100, 365) gives count 4 and years 100, while (100, 365) gives count 1 and
        // years 100.
        const py::ssize_t count = nd == 3 ? a.shape(0) : 1;
        const py::ssize_t years = a.shape(nd - 2);
        if (count == 0 || years == 0) raise(PyExc_ValueError, "series: the array holds no year");
        const float* data = a.data();
        const std::size_t each = static_cast<std::size_t>(years) * kDaysPerYear;
        for (py::ssize_t i = 0; i < count; ++i) {
            const float* first = data + static_cast<std::size_t>(i) * each;
            const float* bad =
                std::find_if(first, first + each, [](float v) { return !std::isfinite(v); });
            if (bad != first + each) {
                // The flat offset within the series is split into a year and a day, both counted
                // from zero: offset 800 is reported as year 2, day 70, since 800 = 2 * 365 + 70.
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
    // Names the type of the object it is handed, so a list with a wrong entry is reported by that
    // entry's type rather than as a list.
    const auto notSeries = [](const py::handle& o) {
        raise(PyExc_TypeError,
              "series: a numpy array, a series file path or a list of paths, not " +
                  std::string(py::str(o.get_type().attr("__name__"))));
    };
    // Tuples, generators and other iterables serve as well as lists. The items are taken in a
    // single pass and keep their order in out.files.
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
    // Only not-a-number is replaced; an infinite value reaches Python as inf.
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
    // A negative p marks a row without a p value and becomes None, while 0 is kept as a real
    // result. Both branches are cast to py::object because the conditional operator needs one
    // common type.
    row["p"] = r.p < 0 ? py::object(py::none()) : py::object(py::float_(r.p));
    row["test"] = r.test;
    row["bound"] = r.bound;
    row["verdict"] = r.verdict;
    row["why"] = r.why;
    // The month and spells keys are left out, not set to None, when they do not apply. Zero spells
    // is still a count and is reported along with its season; only a negative number drops the
    // pair.
    if (r.month > 0) row["month"] = r.month;
    if (r.spells >= 0) {
        row["spells"] = r.spells;
        row["season"] = r.season;
    }
    // Whether the range key exists depends on the row's name alone, so a " longest" row without a
    // range still carries the key, as None.
    if (r.name.ends_with(" longest"))
        row["range"] = r.range ? py::object(py::make_tuple(r.range->first, r.range->second))
                               : py::object(py::none());
    return row;
}

// Refuses contradictory arguments first, then resolves the station, reads the series and fills the
// options, all while Python objects may still be used. The library then runs without the
// interpreter lock, and its outcome is turned into exceptions, warnings or the result dict.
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
    // The threshold enters the options only along with an observed record, so without one its
    // value is neither tested nor used.
    if (observed) checkThreshold(threshold);
    // Parameters matter to the model part only: with model=False neither the station nor the
    // parameter file is looked at, and the library gets a default Station.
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
        // A positive number marks a station from the menu; otherwise it counts as coming from a
        // station file.
        options.origin =
            s->station.number > 0 ? StationOrigin::menuNumber : StationOrigin::stationFile;
        // A station without a file has no path to give, so a phrase naming what it was fitted to
        // stands in its place.
        options.stationFile = s->file ? s->file->string() : "not saved: fitted to " + s->fittedTo;
    }
    const CheckSeries series = checkSeriesOf(seriesArg);
    if (observed) {
        options.observedFile = *observed;
        options.observedReading = recordOptionsOf(observedFormat, dateColumn, valueColumn, missing,
                                                  units, std::nullopt, "observed_");
        options.threshold = threshold;
        options.dropFlagged = dropFlagged;
    }
    // The options hold plain pointers to warnings and watch, so both must outlive the call to the
    // library. Warnings are gathered here and passed to Python only once the lock is held again.
    CollectingDiagnostics warnings;
    options.warnings = &warnings;
    InterruptWatch watch;
    options.observer = &watch;
    std::optional<CheckReport> report;
    // The lambda must touch no Python object, since other Python threads may run meanwhile;
    // series, station and options are all C++ values by now.
    const std::optional<Error> error =
        withoutLock([&] { report = rainseries::check(series, station, options); });
    // Comes before the error test, so that a user's interrupt takes precedence over an Error from
    // the same run.
    watch.raiseIfInterrupted();
    // An error leaves the report empty, so this has to be settled before report is dereferenced
    // below. Warnings gathered by a failed run are not issued.
    if (error) {
        if (error->kind() == ErrorKind::notFound || error->kind() == ErrorKind::unreadable)
            raise(PyExc_FileNotFoundError, error->what());
        raise(PyExc_ValueError, error->what());
    }
    warnAll(warnings);

    py::dict out;
    py::list rows;
    for (const CheckRow& row : report->rows) rows.append(rowDict(row));
    // The model and observed keys are present in every result, with None for a part that was not
    // run, so callers can test the value without first testing for the key.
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

}  // namespace

// Declared with its documentation in rainseries/_checking.py, in the same signature.
void bindChecking(py::module_& m) {
    // Arguments from params onwards can be given by keyword only. A station left out arrives as a
    // null pointer, which is what check() tests for.
    m.def("check", &rainseries::python::check, py::arg("series"), py::arg("station") = nullptr,
          py::kw_only(), py::arg("params") = py::none(), py::arg("params_dir") = py::none(),
          py::arg("observed") = py::none(), py::arg("threshold") = 0.1,
          py::arg("observed_format") = "auto", py::arg("model") = true,
          py::arg("observed_date_column") = py::none(),
          py::arg("observed_value_column") = py::none(),
          py::arg("observed_missing") = std::vector<std::string>{},
          py::arg("observed_units") = py::none(), py::arg("drop_flagged") = false);
}

}  // namespace rainseries::python
