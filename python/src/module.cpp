// The compiled part of the Python package rainseries (rainseries._rainseries,
// whose public functions and classes the package's modules declare with their
// documentation, python/rainseries/): bindings of the library's front door
// (rainseries/rainseries.h), one subject to a file (bindings.h). Python's types
// in, the library's calls, Python's types and exceptions out; no model of its own.
#include <pybind11/pybind11.h>

#include "bindings.h"

PYBIND11_MODULE(_rainseries, m) {
    using namespace rainseries::python;
    m.doc() = "The compiled bindings of the package rainseries, whose modules document them.";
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
