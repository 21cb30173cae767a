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
# The compiled bindings hold everything but ensemble(), which puts them
# together with Dask and xarray in Python (imported only when it is called).
from . import _rainseries
from ._rainseries import *  # noqa: F401,F403
from ._rainseries import __version__  # noqa: F401
from .dask_ensemble import ensemble  # noqa: F401

# What help(rainseries) shows: the bindings' names and ensemble.
__all__ = sorted(n for n in vars(_rainseries) if not n.startswith("_")) + ["ensemble"]
