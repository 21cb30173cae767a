"""Synthetic daily rainfall series for weather stations.

Station.builtin(n) gives one of the seventeen catalogue stations; generate() makes
series of years of 365 daily amounts (mm) from the station's monthly parameter
file, exactly as rainseries-batch --seed writes them. fit_observed() fits a station
to an observed daily record (as rainseries-fit observed); check() checks series
against the model and against an observed record (as rainseries-check).
ensemble() gives an ensemble of independent series as an xarray Dataset whose
chunks Dask computes with any scheduler (threads, processes or a distributed
cluster).
"""
# The compiled bindings (_rainseries) do the work; the modules beside this one,
# one subject each, declare the public functions and classes over them with
# their documentation (_binding.py). ensemble() puts the bindings together with
# Dask and xarray in Python (imported only when it is called).
from ._rainseries import __version__  # noqa: F401
from ._stations import Station
from ._generation import StallError, generate
from ._fitting import check_record, fit_observed
from ._scenarios import perturb
from ._checking import check
from .dask_ensemble import ensemble

# What help(rainseries) shows.
__all__ = ["StallError", "Station", "check", "check_record", "fit_observed", "generate",
           "perturb", "ensemble"]
