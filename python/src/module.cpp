// The compiled part of the Python package rainseries (rainseries._rainseries,
// which the package's __init__.py gives out as rainseries): bindings of the
// library's front door (rainseries/rainseries.h), one subject to a file
// (bindings.h). Python's types in, the library's calls, Python's types and
// exceptions out; no model of its own.
#include <pybind11/pybind11.h>

#include "bindings.h"

PYBIND11_MODULE(_rainseries, m) {
    using namespace rainseries::python;
    m.doc() =
        "Synthetic daily rainfall series for weather stations.\n\n"
        "Station.builtin(n) gives one of the seventeen catalogue stations; generate() makes\n"
        "series of years of 365 daily amounts (mm) from the station's monthly parameter\n"
        "file, exactly as rainseries-batch --seed writes them. fit_observed() fits a station\n"
        "to an observed daily record (as rainseries-fit observed); check() checks series\n"
        "against the model and against an observed record (as rainseries-check).";
    m.attr("__version__") = RAINSERIES_VERSION;

    // Station first: the functions' signatures name its Python type.
    bindErrors(m);
    bindStations(m);
    bindGeneration(m);
    bindFitting(m);
    bindScenarios(m);
    bindRecords(m);
    bindChecking(m);
}
