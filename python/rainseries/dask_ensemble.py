"""ensemble(): an ensemble of independent series as an xarray Dataset backed by
Dask, each chunk a block of series that generate() makes alone.

With independent streams series i depends only on the seed and i, so a block
of series K ... K + n - 1 is generate(..., first_index=K, series=n,
streams="independent") wherever it runs, and the blocks put together are the
whole ensemble bit for bit. Dask and xarray are imported only here, when
ensemble() is called.
"""
import importlib.util
import itertools
import os
import secrets

from . import _rainseries

DAYS_PER_YEAR = 365

# The bytes a chunk holds when the caller does not say how many series it has.
DEFAULT_CHUNK_BYTES = 64 * 2**20

# What the NetCDF files of rainseries-batch --streams independent say of their streams.
RANDOM_STREAMS = ("independent: realization i drawn from its own stream seeded "
                  "seriesStreamSeed(seed, i)")

# Numbers the stations held only in memory, for the names of their chunks.
_memory_station_numbers = itertools.count()


class StationForWorkers:
    """A station as the chunks of an ensemble take it: the Station itself where
    the chunk runs in this process (threads, synchronous), and how to make it
    again where it is sent to another process: Station.builtin(number) for a
    catalogue station, Station.from_file(file) for one read from (or saved to)
    a station file. A station held only in memory (fit_observed or perturb not
    saved) cannot be sent: pickling it raises ValueError saying to save it."""

    def __init__(self, station):
        self.station = station
        if station.number > 0:
            self.recipe = ("builtin", station.number)
        elif station.file is not None:
            self.recipe = ("file", os.path.abspath(station.file))
        else:
            self.recipe = ("memory", station.code, next(_memory_station_numbers))

    def __reduce__(self):
        if self.recipe[0] == "memory":
            raise ValueError(
                "station %s is held in memory only, and this scheduler sends the chunks to "
                "other processes: save it first (Station.save(\"%s.toml\")) to a file the "
                "workers can read, or compute with threads" % (self.station.code, self.station.code))
        return (_station_again, (self.recipe,))

    def __dask_tokenize__(self):
        return self.recipe


def _station_again(recipe):
    kind, value = recipe
    station = (_rainseries.Station.builtin(value) if kind == "builtin"
               else _rainseries.Station.from_file(value))
    return StationForWorkers(station)


def generate_block(station, years, series, seed, first_index, params_dir):
    """One chunk of pr: series first_index ... first_index + series - 1 of the
    station's independent ensemble, shaped (1, series, years * 365)."""
    rain = _rainseries.generate(station.station, years, series, seed, params_dir=params_dir,
                                first_index=first_index, streams="independent")
    return rain.reshape(1, series, years * DAYS_PER_YEAR)


def _check_count(name, value, least):
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("%s: an int, not %s" % (name, type(value).__name__))
    if value < least:
        raise ValueError("%s: must be at least %d, not %d" % (name, least, value))
    return value


def _time_coordinate(years):
    """The days of the 365-day years 1 ... years: cftime dates of the noleap
    calendar where cftime is installed, else day numbers that say so."""
    import numpy as np
    import xarray as xr

    days = years * DAYS_PER_YEAR
    attrs = {"standard_name": "time", "long_name": "time", "axis": "T"}
    if importlib.util.find_spec("cftime") is None:
        attrs.update(units="days since 0001-01-01 00:00:00", calendar="noleap")
        return xr.Variable("time", np.arange(days, dtype=np.float64), attrs)
    dates = xr.cftime_range("0001-01-01", periods=days, freq="D", calendar="noleap")
    return xr.Variable("time", dates, attrs)


def ensemble(stations, years, series, seed=None, *, streams="independent", chunks=None,
             params_dir=None):
    """ensemble(stations, years, series, seed=None, *, streams="independent",
             chunks=None, params_dir=None)

    An ensemble of `series` series of `years` years for each station as an
    xarray.Dataset, computed lazily by Dask: variable pr (float32, mm per day,
    the CF attributes of rainseries-batch's NetCDF files) of dimensions station
    (the stations' codes; one Station gives a station dimension of one),
    realization (series 0 ... series - 1) and time (the days of the generator's
    365-day years 1 ... years, a noleap calendar). Every station is run with the
    same seed (None: a fresh one, drawn once and kept in the attribute seed).

    Each chunk of pr is `chunks` series (None: as many as fill about 64 MiB, at
    least one) of one station, made by generate(..., streams="independent",
    first_index=K) when it is computed, without the interpreter lock: series K of
    the Dataset is series K of generate(station, years, series, seed,
    streams="independent") and of rainseries-batch --streams independent --seed
    SEED, whichever scheduler computes it (dask's threads or processes, or a
    distributed cluster, whose workers must be able to import rainseries).
    Dataset.to_netcdf() or to_zarr() writes it chunk by chunk.

    params_dir: the folder of the catalogue stations' parameter files <code>.txt,
    as generate() takes it (a relative path is taken from the working folder of
    this call; None: the working folder of the process that computes the chunk); a
    station file names its own. Stations sent to other processes are
    made there again: a catalogue station with Station.builtin, a station file
    with Station.from_file (the file, a classic model's parameter file and
    params_dir must be readable there). A station held only in memory
    (fit_observed or perturb not saved) can only be computed in this process
    (threads); save it first.

    Raises ValueError for streams="sequential" (one stream through every
    series cannot be cut into chunks: use generate()), for stations with the same
    code, years or chunks below 1, series below 0 or a seed outside
    0 ... 2**64-1; TypeError for anything but a Station or a list of them.
    Errors of generation (a missing parameter file, StallError) are raised when
    the chunk is computed.
    """
    import dask.array as da
    import numpy as np
    import xarray as xr
    from dask.base import tokenize

    if streams != "independent":
        if streams == "sequential":
            raise ValueError(
                "streams=\"sequential\": one random stream runs through every series, so the "
                "series cannot be made in chunks apart; ensemble() takes streams=\"independent\" "
                "(generate() makes a sequential ensemble)")
        raise ValueError("streams: \"independent\", not %r" % (streams,))
    if isinstance(stations, _rainseries.Station):
        stations = [stations]
    if isinstance(stations, str) or not hasattr(stations, "__iter__"):
        raise TypeError("stations: a Station or a list of Stations")
    stations = list(stations)
    if not stations:
        raise ValueError("stations: the list is empty")
    if not all(isinstance(s, _rainseries.Station) for s in stations):
        raise TypeError("stations: every item of the list must be a Station")
    codes = [s.code for s in stations]
    twice = sorted({c for c in codes if codes.count(c) > 1})
    if twice:
        raise ValueError("stations: the codes name the stations of the Dataset, and %s is given "
                         "more than once (perturb(..., code=) gives a scenario a code of its own)"
                         % ", ".join(twice))
    _check_count("years", years, 1)
    _check_count("series", series, 0)
    if seed is None:
        seed = secrets.randbits(64)
    if not isinstance(seed, int) or isinstance(seed, bool):
        raise TypeError("seed: an int or None, not %s" % type(seed).__name__)
    if not 0 <= seed < 2**64:
        raise ValueError("seed: must lie in 0 ... 18446744073709551615, not %d" % seed)
    if chunks is None:
        chunks = max(1, DEFAULT_CHUNK_BYTES // (years * DAYS_PER_YEAR * 4))
    _check_count("chunks", chunks, 1)
    params_dir = None if params_dir is None else os.path.abspath(params_dir)

    days = years * DAYS_PER_YEAR
    blocks = [min(chunks, series - first) for first in range(0, series, chunks)]
    held = [StationForWorkers(s) for s in stations]
    name = "rainseries-pr-" + tokenize(held, years, series, seed, chunks, params_dir)
    graph = {}
    for s, station in enumerate(held):
        first = 0
        for c, n in enumerate(blocks):
            graph[(name, s, c, 0)] = (generate_block, station, years, n, seed, first,
                                      params_dir if station.station.number > 0 else None)
            first += n
    if series > 0:
        pr = da.Array(graph, name, chunks=((1,) * len(held), tuple(blocks), (days,)),
                      dtype=np.float32)
    else:
        pr = da.zeros((len(held), 0, days), dtype=np.float32)

    version = _rainseries.__version__
    dataset = xr.Dataset(
        {"pr": (("station", "realization", "time"), pr, {
            "standard_name": "lwe_thickness_of_precipitation_amount",
            "long_name": "daily precipitation amount",
            "units": "mm",
            "cell_methods": "time: sum",
        })},
        coords={
            "station": ("station", codes, {"long_name": "station code"}),
            "station_name": ("station", [s.name for s in stations], {"long_name": "station name"}),
            "realization": ("realization", np.arange(series, dtype=np.int32),
                            {"standard_name": "realization", "long_name": "series index"}),
            "time": _time_coordinate(years),
        },
        attrs={
            "Conventions": "CF-1.8",
            "title": "Synthetic daily rainfall series for " + ", ".join(
                "%s (%s)" % (s.name, s.code) for s in stations),
            "source": "rainseries %s: stochastic daily rainfall model" % version,
            "comment": "Each realization is one synthetic series of years numbered 1 ... %d in "
                       "the order of the series file; the calendar has 365 days every year "
                       "(no 29 February)." % years,
            "random_streams": RANDOM_STREAMS,
            "seed": np.uint64(seed),
            "years": np.int32(years),
            "program": "rainseries.ensemble",
            "program_version": version,
        })
    return dataset
