"""rainseries.ensemble(): the Dask-backed Dataset of independent series, computed
on a distributed cluster of two worker processes, with the synchronous
scheduler, by generate() and by rainseries-batch.

Needs what test_rainseries.py needs (CTest sets it), and Dask, distributed and
xarray (Debian python3-dask, python3-distributed, python3-xarray).
"""
import os
import shutil
import subprocess

import numpy as np
import pytest

import rainseries

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")
xr = pytest.importorskip("xarray")

BATCH = os.environ["RAINSERIES_BATCH"]
SAMPLES = os.environ["RAINSERIES_SAMPLES"]
MARKOV = os.path.join(os.environ["RAINSERIES_DATA"], "grand-junction-markov.toml")
YEARS, SERIES, SEED, CHUNKS = 4, 5, 20261216, 2


@pytest.fixture(scope="module")
def cluster():
    """Two worker processes of one thread each; they import rainseries from the
    PYTHONPATH they inherit. Not the default scheduler: each test names where it
    computes."""
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as local:
        with distributed.Client(local, set_as_default=False) as client:
            yield client


def stations():
    # A catalogue station (its parameter file from params_dir) and a markov station file.
    return [rainseries.Station.builtin(4), rainseries.Station.from_file(MARKOV)]


def whole_ensembles():
    """generate() of every series at once, per station."""
    return [rainseries.generate(s, YEARS, SERIES, SEED, streams="independent",
                                **({"params_dir": SAMPLES} if s.number > 0 else {}))
            for s in stations()]


def test_a_cluster_of_processes_computes_the_synchronous_values_and_generates_ones(cluster):
    ds = rainseries.ensemble(stations(), YEARS, SERIES, SEED, chunks=CHUNKS, params_dir=SAMPLES)
    assert isinstance(ds.pr.data, da.Array)
    assert ds.pr.data.chunks == ((1, 1), (2, 2, 1), (YEARS * 365,))
    workers = cluster.run(os.getpid)
    assert len(workers) == 2 and os.getpid() not in workers.values()
    on_cluster = ds.pr.data.compute(scheduler=cluster)
    synchronous = ds.pr.data.compute(scheduler="synchronous")
    assert on_cluster.dtype == np.float32 and on_cluster.shape == (2, SERIES, YEARS * 365)
    assert np.array_equal(on_cluster, synchronous)
    for s, whole in enumerate(whole_ensembles()):
        assert np.array_equal(on_cluster[s], whole.reshape(SERIES, YEARS * 365)), s
    # The threads that release the interpreter lock give the same values.
    assert np.array_equal(ds.pr.data.compute(scheduler="threads"), synchronous)


def test_the_values_are_those_of_the_batch_files_of_independent_streams(tmp_path):
    ds = rainseries.ensemble(stations(), YEARS, SERIES, SEED, chunks=CHUNKS, params_dir=SAMPLES)
    pr = ds.pr.compute(scheduler="synchronous")
    shutil.copy(os.path.join(SAMPLES, "681100.txt"), tmp_path / "681100.txt")
    common = ["--years", str(YEARS), "--series", str(SERIES), "--seed", str(SEED),
              "--streams", "independent", "--dir", str(tmp_path)]
    for args in (["--station", "4"], ["--station-file", MARKOV]):
        r = subprocess.run([BATCH] + args + common, capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
    for code in ("681100", "GrandJ"):
        for i in range(SERIES):
            lines = (tmp_path / ("%s_%d_rain.txt" % (code, i))).read_text().splitlines()
            years = pr.sel(station=code, realization=i).values.reshape(YEARS, 365)
            assert [line.split("\t") for line in lines] == \
                [["%.6g" % float(v) for v in year] for year in years], (code, i)


def test_the_dataset_describes_its_series_and_writes_a_netcdf_file(tmp_path):
    ds = rainseries.ensemble(rainseries.Station.from_file(MARKOV), 2, 3, seed=2**64 - 1)
    assert ds.pr.dims == ("station", "realization", "time")
    assert list(ds.station.values) == ["GrandJ"] and list(ds.realization.values) == [0, 1, 2]
    assert ds.pr.attrs["standard_name"] == "lwe_thickness_of_precipitation_amount"
    assert ds.pr.attrs["units"] == "mm"
    assert (int(ds.attrs["seed"]), ds.attrs["random_streams"][:11]) == (2**64 - 1, "independent")
    assert ds.attrs["program_version"] == rainseries.__version__
    time = ds.indexes["time"]
    assert len(time) == 730 and time.calendar == "noleap"
    assert (time[0].year, time[364].month, time[364].day, time[365].year) == (1, 12, 31, 2)
    ds.to_netcdf(tmp_path / "GrandJ.nc")
    with xr.open_dataset(tmp_path / "GrandJ.nc", use_cftime=True) as back:
        assert np.array_equal(back.pr.values, ds.pr.values)
        assert int(back.attrs["seed"]) == 2**64 - 1 and back.indexes["time"].calendar == "noleap"


def test_a_station_held_in_memory_is_computed_in_this_process_only(cluster):
    scenario = rainseries.perturb(rainseries.Station.from_file(MARKOV), wet_days=-10, years=500,
                                  code="Drier")
    ds = rainseries.ensemble(scenario, 2, 2, seed=5, chunks=1)
    assert np.array_equal(ds.pr.values[0].reshape(2, 2, 365),
                          rainseries.generate(scenario, 2, 2, 5, streams="independent"))
    with pytest.raises(ValueError, match=r"station Drier is held in memory only.*Station.save"):
        ds.pr.data.compute(scheduler=cluster)


@pytest.mark.parametrize("args,kwargs,error,message", [
    ((2, 3, 1), {"streams": "sequential"}, ValueError,
     "one random stream runs through every series"),
    ((2, 3, 1), {"streams": "parallel"}, ValueError, "streams: \"independent\", not 'parallel'"),
    ((0, 3, 1), {}, ValueError, "years: must be at least 1, not 0"),
    ((2, -1, 1), {}, ValueError, "series: must be at least 0, not -1"),
    ((2, 3, 1), {"chunks": 0}, ValueError, "chunks: must be at least 1, not 0"),
    ((2, 3, -1), {}, ValueError, r"seed: must lie in 0 \.\.\. 18446744073709551615, not -1"),
    ((2, 3, 1.5), {}, TypeError, "seed: an int or None, not float"),
])
def test_requests_that_cannot_be_chunked_are_refused(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        rainseries.ensemble(rainseries.Station.from_file(MARKOV), *args, **kwargs)


def test_stations_must_be_stations_with_codes_of_their_own():
    gj = rainseries.Station.from_file(MARKOV)
    with pytest.raises(ValueError, match="GrandJ is given more than once"):
        rainseries.ensemble([gj, gj], 2, 1, 1)
    with pytest.raises(TypeError, match="every item"):
        rainseries.ensemble([gj, "GrandJ"], 2, 1, 1)
    with pytest.raises(ValueError, match="the list is empty"):
        rainseries.ensemble([], 2, 1, 1)
