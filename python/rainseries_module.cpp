// The Python module rainseries: stations and the generator, over the library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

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

#include "rainseries/core/diagnostics.h"
#include "rainseries/generation/calendar.h"
#include "rainseries/generation/parameter_file.h"
#include "rainseries/generation/run.h"
#include "rainseries/generation/station_file.h"
#include "rainseries/generation/stations.h"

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

// A station as Python sees it: a catalogue station, or one read from a station
// file, which names its parameter file.
struct PyStation {
    Station station;
    std::optional<std::filesystem::path> params;  // from the station file
};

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
    const std::filesystem::path path = paramsPathOf(station, params, paramsDir);
    // The run reads the file again; reading it first turns its problems into
    // the right Python exceptions.
    MonthParams months[12];
    std::string problem;
    switch (readMonthParams(path, months, problem)) {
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
    CollectingDiagnostics diagnostics;
    int status = 0;
    {
        py::gil_scoped_release released;
        std::ostringstream ignored;
        status = runSeries(request, ignored, diagnostics);
    }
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
        for (const std::string& w : warnings.of(Severity::warning))
            PyErr_WarnEx(PyExc_UserWarning, w.c_str(), 1);
        return {std::move(file.station), std::move(file.paramsPath)};
    } catch (const StationFileError& e) {
        raise(PyExc_ValueError, e.what());
    }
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
        "file, exactly as rainseries-batch --seed writes them.";
    m.attr("__version__") = RAINSERIES_VERSION;

    py::register_exception<SeriesStalled>(m, "StallError", PyExc_RuntimeError)
        .doc() =
        "A series was given up: ten million candidate years in a row were rejected because\n"
        "the station's parameters do not reach the annual classes still open.";

    py::class_<PyStation>(m, "Station",
                        "A weather station: its code (which names the parameter file\n"
                        "<code>.txt), name, scale factor and class table.")
        .def_static(
            "builtin",
            [](int n) {
                const auto catalogue = stationCatalogue();
                if (n < 1 || n > static_cast<int>(catalogue.size()))
                    raise(PyExc_ValueError, "no built-in station " + std::to_string(n) +
                                                ": the catalogue numbers its stations 1 ... " +
                                                std::to_string(catalogue.size()));
                return PyStation{catalogueStation(n), std::nullopt};
            },
            py::arg("n"),
            "Returns catalogue station n (1 ... 17, as in the interactive program's menu).\n"
            "Raises ValueError for any other number.")
        .def_static("from_file", &fromFile, py::arg("path"),
                    "Reads a station file (TOML: code, name, scale, classes, params, source).\n"
                    "generate() then reads the parameter file it names. Raises ValueError\n"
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
          "repeated. The interpreter lock is released while the series are generated.\n\n"
          "Raises ValueError for years below 1, a negative series count, a seed outside\n"
          "0 ... 2**64-1 or a malformed parameter file; FileNotFoundError when the\n"
          "parameter file cannot be read; StallError when a series is given up;\n"
          "MemoryError when the daily matrix cannot be had.");
}
