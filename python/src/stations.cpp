// The class Station: catalogue stations, station files read and written, and
// what a station holds.
#include "stations.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bindings.h"
#include "errors.h"
#include "rainseries/rainseries.h"

namespace rainseries::python {
namespace {

// None stands for a class table that checks nothing, so Python can tell "no annual check" from a
// list of shares. Otherwise the shares are copied into a new list, and changing that list leaves
// the station as it is.
py::object classesOf(const PyStation& s) {
    const ClassTable& classes = s.station.classes;
    if (classes.checksNothing()) return py::none();
    return py::cast(std::vector<float>(classes.shares.begin(), classes.shares.end()));
}

// Loading goes through the library, whose Error becomes a ValueError with the same text. Warnings
// are gathered in a local collector meanwhile, since Python hears of them only after the load.
PyStation fromFile(const std::filesystem::path& path) {
    CollectingDiagnostics warnings;
    PyStation station;
    try {
        station.station = loadStation(path, &warnings);
    } catch (const Error& e) {
        raise(PyExc_ValueError, e.what());
    }
    // Warnings go out after the try block, so a file that cannot be loaded ends in its ValueError
    // alone.
    warnAll(warnings);
    // The path is kept as the caller gave it. It is what the `file` property shows until save()
    // puts another in its place.
    station.file = path;
    return station;
}

// The markov model's parameters as a dict: family, tail, order, threshold,
// year_cv, year_rho, month_sd, month_rho (tail_shape with a tail) and per
// month a list of twelve dicts.
py::dict markovDict(const MarkovModel& p) {
    // One flag decides three things: the "tail" word, the station-wide tail_shape and the two tail
    // keys of each month. They must appear or be missing together.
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
        // An order of 2 adds these four keys to the two above, which are there for either order.
        // Python code should test `order` before it reads them.
        if (p.order == 2) {
            month["p_wet_dry_dry"] = m.pWetDryDry;
            month["p_wet_dry_wet"] = m.pWetDryWet;
            month["p_wet_wet_dry"] = m.pWetWetDry;
            month["p_wet_wet_wet"] = m.pWetWetWet;
        }
        // The two families have separate keys: a month has shape and scale, or weight, mean1 and
        // mean2, never both sets. The test must match the one that chose the "family" word above.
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
    // A visitor with one overload per model. A further alternative in DailyModel would need its
    // own overload here before std::visit compiles.
    struct Parameters {
        py::object operator()(const ClassicModel& /*model*/) const { return py::none(); }
        py::object operator()(const MarkovModel& m) const { return markovDict(m); }
    };
    return std::visit(Parameters{}, model);
}

}  // namespace

// `params` is looked at first, so `paramsDir` has no effect when both are given. With neither, the
// station comes back unchanged.
Station withParams(const Station& s, const std::optional<std::filesystem::path>& params,
                   const std::optional<std::filesystem::path>& paramsDir) {
    if (params) return withParameterFile(s, *params);
    if (paramsDir) {
        // The replacement is tried for every station, although its result is used only for a
        // number above 0. A station without a parameter file thus still ends in an Error, while
        // one numbered 0 that has such a file comes back as it was.
        const Station moved = withParameterFile(s, parameterFileIn(*paramsDir, s.code));
        return s.number > 0 ? moved : s;
    }
    return s;
}

// The name and the model are tested before anything is written, and `s` is changed only after the
// write succeeded. A refused or failed save therefore leaves the Python object as it was.
void saveStationFile(PyStation& s, const std::filesystem::path& path) {
    // The extension is compared letter for letter, so "a.TOML" and "a" are both refused. The
    // message quotes at most 200 characters of the path.
    if (path.extension() != ".toml")
        raise(PyExc_ValueError, "save: a station file's name ends in .toml, not '" +
                                    path.string().substr(0, 200) + "'");
    if (!holdsParameters(s.station.model))
        raise(PyExc_ValueError, "station " + s.station.code +
                                    " holds no model of its own: only a station of fit_observed "
                                    "or of the markov model can be saved");
    // The result lands in a local first, because writing straight into s.station could leave it
    // half changed by a save that fails.
    Station saved;
    // The lambda touches C++ data only. An Error comes back as a value and is raised here, after
    // withoutLock has returned, not from inside the lambda.
    const std::optional<Error> error = withoutLock([&] { saved = saveStation(s.station, path); });
    if (error) raiseError(*error);
    // The station is replaced by the one saveStation returned, while fitReport and fittedTo stay,
    // so a fitted station keeps its report after it is saved.
    s.station = std::move(saved);
    s.file = path;
}

// Declared with its documentation in rainseries/_stations.py, in the same signature.
void bindStations(py::module_& m) {
    // No constructor is bound, so Station() raises a TypeError in Python; an object comes from
    // builtin, from from_file or from C++ code that returns a PyStation. The properties are
    // read-only, which leaves save() as the one method here that changes an existing object.
    py::class_<PyStation>(m, "Station")
        .def_static(
            "builtin",
            [](int n) {
                PyStation station;
                try {
                    // A number the library refuses becomes a ValueError. On success `file` and
                    // `fitReport` stay empty, so both properties read None.
                    station.station = Station::builtin(n);
                } catch (const Error& e) {
                    raise(PyExc_ValueError, e.what());
                }
                return station;
            },
            py::arg("n"))
        .def_static("from_file", &fromFile, py::arg("path"))
        .def_property_readonly("params",
                               [](const PyStation& s) -> py::object {
                                   const std::filesystem::path params =
                                       parameterFile(s.station.model);
                                   // A catalogue station, with a number above 0, gives None even
                                   // when its model names a parameter file. A path is shown only
                                   // for other stations, and only when it is not empty.
                                   if (s.station.number > 0 || params.empty()) return py::none();
                                   return py::cast(params);
                               })
        .def_property_readonly("number", [](const PyStation& s) { return s.station.number; })
        .def_property_readonly("code", [](const PyStation& s) { return s.station.code; })
        .def_property_readonly("name", [](const PyStation& s) { return s.station.name; })
        .def_property_readonly("scale", [](const PyStation& s) { return s.station.scale; })
        .def_property_readonly("classes", &classesOf)
        .def_property_readonly("quota",
                               [](const PyStation& s) {
                                   // Any rule other than stratified reads "capped", so a third
                                   // QuotaRule would need its own word here.
                                   return s.station.quota == QuotaRule::stratified ? "stratified"
                                                                                   : "capped";
                               })
        .def_property_readonly("source", [](const PyStation& s) { return s.station.source; })
        .def_property_readonly("model",
                               [](const PyStation& s) { return modelName(s.station.model); })
        .def_property_readonly("markov",
                               [](const PyStation& s) { return markovOf(s.station.model); })
        .def_property_readonly("file",
                               [](const PyStation& s) -> py::object {
                                   if (s.file) return py::cast(*s.file);
                                   return py::none();
                               })
        .def_property_readonly("fit_report",
                               [](const PyStation& s) -> py::object {
                                   // An empty report means that the station was not made by a fit
                                   // that left one, and it is shown as None, not as "".
                                   if (s.fitReport.empty()) return py::none();
                                   return py::str(s.fitReport);
                               })
        .def("save", &saveStationFile, py::arg("path"))
        .def("__repr__", [](const PyStation& s) {
            // Number 3, code "abc" and name "Hill" give <rainseries.Station 3 abc (Hill)>.
            return "<rainseries.Station " + std::to_string(s.station.number) + " " +
                   s.station.code + " (" + s.station.name + ")>";
        });
}

}  // namespace rainseries::python
