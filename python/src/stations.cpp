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

}  // namespace

Station withParams(const Station& s, const std::optional<std::filesystem::path>& params,
                   const std::optional<std::filesystem::path>& paramsDir) {
    if (params) return withParameterFile(s, *params);
    if (paramsDir) {
        const Station moved = withParameterFile(s, parameterFileIn(*paramsDir, s.code));
        return s.number > 0 ? moved : s;
    }
    return s;
}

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

void bindStations(py::module_& m) {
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
            "markov", [](const PyStation& s) { return markovOf(s.station.model); },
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
}

}  // namespace rainseries::python
