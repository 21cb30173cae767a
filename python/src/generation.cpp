// generate(): series of a station, or of a list of stations, as numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cstdint>
#include <filesystem>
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
        raise(PyExc_ValueError, "first_index must be 0 or more, not " + std::to_string(firstIndex));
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
        const bool file =
            error->kind() == ErrorKind::notFound || error->kind() == ErrorKind::unreadable;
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
        return generate(stations.cast<const PyStation&>(), years, series, seedArg, params,
                        paramsDir, returnSeed, weather, firstIndex, streams);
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

}  // namespace

// Declared with its documentation in rainseries/_generation.py, in the same signature.
void bindGeneration(py::module_& m) {
    m.def("generate", &rainseries::python::generateAny, py::arg("station"), py::arg("years"),
          py::arg("series") = 1, py::arg("seed") = py::none(), py::kw_only(),
          py::arg("params") = py::none(), py::arg("params_dir") = py::none(),
          py::arg("return_seed") = false, py::arg("weather") = false, py::arg("first_index") = 0,
          py::arg("streams") = "sequential");
}

}  // namespace rainseries::python
