// perturb(): a markov station changed by a climate scenario's targets.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings.h"
#include "errors.h"
#include "rainseries/rainseries.h"
#include "stations.h"

namespace rainseries::python {
namespace {

// One change of a scenario from Python: None (not named), a number for every
// month or a sequence of twelve.
ScenarioChange scenarioChangeOf(const py::object& value, const char* name) {
    ScenarioChange change;
    // None returns before `given` is set, so the caller can tell a target not named from a change
    // of 0 percent, which does count as given.
    if (value.is_none()) return change;
    change.given = true;
    try {
        // A Python str is a sequence too. Kept out here, it goes to the cast to double, fails
        // there and ends as the TypeError below.
        if (py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value)) {
            const auto list = value.cast<std::vector<double>>();
            // This raise passes the handler below untouched: it throws error_already_set, which is
            // not a cast_error, so the ValueError stays a ValueError.
            if (list.size() != kMonths)
                raise(PyExc_ValueError, std::string(name) +
                                            ": one number or twelve, one per month, not " +
                                            std::to_string(list.size()));
            std::copy(list.begin(), list.end(), change.percent.begin());
        } else {
            // One number stands for every month: 10 becomes twelve entries of 10.
            change.percent.fill(value.cast<double>());
        }
    } catch (const py::cast_error&) {
        raise(PyExc_TypeError, std::string(name) + ": a change in percent, a number or twelve");
    }
    // The lower bound is open, as -100 would leave nothing of the quantity: -99.9 passes and -100
    // does not. The upper one is closed: 1000, eleven times the base, passes. The negated form
    // refuses NaN as well.
    for (const double p : change.percent)
        if (!(p > -100.0 && p <= 1000.0))
            raise(PyExc_ValueError,
                  std::string(name) + ": a change in percent above -100 and at most 1000");
    return change;
}

// Builds a scenario from the keywords, checks it, and has the library apply it to the base station
// without the interpreter lock. The base is only read; the caller gets a new station.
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
    // The year's variation is one figure, not one per month. Going through scenarioChangeOf gives
    // it the same type and range checks, and as a number fills all twelve entries, the first one
    // is that number.
    if (!yearCv.is_none()) {
        scenario.yearCvGiven = true;
        scenario.yearCvPercent = scenarioChangeOf(yearCv, "year_cv").percent[0];
    }
    // Total may be combined with either of the other two, but not with both, as the wet days and
    // their mean together already settle a total.
    if (scenario.total.given && scenario.wetDays.given && scenario.wetDayMean.given)
        raise(PyExc_ValueError, "total: give it with at most one of wet_days and wet_day_mean");
    // Must precede the choice below, which takes whatever is not "shift" as "drop".
    if (classes != "shift" && classes != "drop")
        raise(PyExc_ValueError, "classes: \"shift\" or \"drop\", not \"" + classes + "\"");
    scenario.classes = classes == "shift" ? ScenarioClasses::shift : ScenarioClasses::drop;
    scenario.transient = transient;
    ScenarioOptions options;
    options.years = years;
    options.seed = seed;
    if (code) {
        if (!isStationCode(*code))
            raise(PyExc_ValueError,
                  "code: 1 to 32 letters, digits, '-' or '_', not '" + *code + "'");
        options.code = *code;
    }
    InterruptWatch watch;
    options.observer = &watch;
    std::optional<ScenarioResult> result;
    const std::optional<Error> error =
        withoutLock([&] { result = applyScenario(base.station, scenario, options); });
    // Interrupt first, then error, so that Ctrl-C is not reported as a failed run; past both,
    // `result` holds a value.
    watch.raiseIfInterrupted();
    if (error) raiseError(*error);
    // A run can end without an error and still miss its targets. No station is returned then, and
    // the report goes into the message to show which were missed.
    if (!result->met)
        raise(PyExc_RuntimeError,
              "some targets were missed beyond 2 % and their sampling error:\n" + result->report);
    PyStation changed;
    // The report is moved only here, after the message above could still have needed it. A
    // scenario named "dry" on a station with code "N1" is recorded as "scenario dry of N1".
    changed.station = std::move(result->station);
    changed.fitReport = std::move(result->report);
    changed.fittedTo = "scenario " + name + " of " + base.station.code;
    return changed;
}

}  // namespace

// Declared with its documentation in rainseries/_scenarios.py, in the same signature.
void bindScenarios(py::module_& m) {
    // The seed defaults to a fixed 1, not to a fresh one as in generate(), so calls that leave it
    // out share the same seed.
    m.def("perturb", &perturb, py::arg("station"), py::kw_only(), py::arg("wet_days") = py::none(),
          py::arg("wet_day_mean") = py::none(), py::arg("dry_spell") = py::none(),
          py::arg("p99") = py::none(), py::arg("year_cv") = py::none(),
          py::arg("total") = py::none(), py::arg("classes") = "shift", py::arg("transient") = false,
          py::arg("name") = "", py::arg("code") = py::none(), py::arg("years") = 20000,
          py::arg("seed") = 1);
}

}  // namespace rainseries::python
