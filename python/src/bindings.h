// The subjects of the compiled module rainseries._rainseries, each bound
// into the module by its own function (module.cpp calls them in this order).
#pragma once

#include <pybind11/pybind11.h>

namespace rainseries::python {

// rainseries.StallError (errors.cpp).
void bindErrors(pybind11::module_& m);
// Station: the catalogue's stations and station files (stations.cpp).
void bindStations(pybind11::module_& m);
// generate() (generation.cpp).
void bindGeneration(pybind11::module_& m);
// fit_observed() (fitting.cpp).
void bindFitting(pybind11::module_& m);
// perturb() (scenarios.cpp).
void bindScenarios(pybind11::module_& m);
// check_record() (records.cpp).
void bindRecords(pybind11::module_& m);
// check() (checking.cpp).
void bindChecking(pybind11::module_& m);

}  // namespace rainseries::python
