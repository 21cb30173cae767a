"""The Python module rainseries: stations, generate() and its errors.

Needs PYTHONPATH at the built module, RAINSERIES_BATCH (the rainseries-batch
program) and RAINSERIES_SAMPLES (the folder of parameter files); CTest sets them.
"""
import os
import shutil
import subprocess
import threading

import numpy as np
import pytest

import rainseries

BATCH = os.environ["RAINSERIES_BATCH"]
SAMPLES = os.environ["RAINSERIES_SAMPLES"]


def test_builtin_station_has_the_catalogue_attributes():
    windhoek = rainseries.Station.builtin(4)
    assert (windhoek.number, windhoek.code, windhoek.name) == (4, "681100", "Windhoek")
    assert windhoek.scale == pytest.approx(1.0)
    assert len(windhoek.classes) == 10 and all(isinstance(c, float) for c in windhoek.classes)
    assert rainseries.Station.builtin(2).classes is None  # Rundu checks nothing
    assert rainseries.Station.builtin(5).scale == pytest.approx(1.1)
    assert "681100" in repr(windhoek)


@pytest.mark.parametrize("n", [0, -1, 18])
def test_builtin_rejects_numbers_outside_the_catalogue(n):
    with pytest.raises(ValueError, match="no built-in station %d: the catalogue numbers its stations 1 ... 17" % n):
        rainseries.Station.builtin(n)


def test_generate_gives_float32_series_years_days():
    a = rainseries.generate(rainseries.Station.builtin(4), 30, 2, seed=7, params_dir=SAMPLES)
    assert a.shape == (2, 30, 365) and a.dtype == np.float32
    annual = a.sum(axis=2)
    assert np.all(annual >= 0) and np.all(annual < 1000)
    assert rainseries.generate(rainseries.Station.builtin(4), 3, 0, seed=1, params_dir=SAMPLES).shape == (0, 3, 365)


def batch_series(tmp_path, fmt, station, years, series, seed):
    code = rainseries.Station.builtin(station).code
    shutil.copy(os.path.join(SAMPLES, code + ".txt"), tmp_path / (code + ".txt"))
    r = subprocess.run([BATCH, "--station", str(station), "--years", str(years), "--series",
                        str(series), "--seed", str(seed), "--dir", str(tmp_path), "--format", fmt],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return code


@pytest.mark.parametrize("station,years,series,seed", [(4, 12, 3, 7), (8, 5, 2, 123456789), (2, 3, 2, 0)])
def test_generate_equals_the_batch_files_of_the_same_seed(tmp_path, station, years, series, seed):
    code = batch_series(tmp_path, "tsv", station, years, series, seed)
    a = rainseries.generate(rainseries.Station.builtin(station), years, series, seed=seed,
                            params=str(tmp_path / (code + ".txt")))
    for i in range(series):
        lines = (tmp_path / ("%s_%d_rain.txt" % (code, i))).read_text().splitlines()
        assert len(lines) == years
        for y, line in enumerate(lines):
            assert line.split("\t") == ["%.6g" % float(v) for v in a[i, y]], (i, y)


def test_generate_equals_the_netcdf_file_bit_for_bit(tmp_path):
    netCDF4 = pytest.importorskip("netCDF4")
    code = batch_series(tmp_path, "netcdf", 4, 6, 2, 99)
    with netCDF4.Dataset(str(tmp_path / (code + "_rain.nc"))) as nc:
        pr = nc.variables["pr"][:].filled()
    a = rainseries.generate(rainseries.Station.builtin(4), 6, 2, seed=99, params_dir=str(tmp_path))
    assert np.array_equal(pr, a.reshape(2, 6 * 365))


def test_a_fresh_seed_is_returned_and_repeats_the_run():
    station = rainseries.Station.builtin(4)
    a, seed = rainseries.generate(station, 5, 2, params_dir=SAMPLES, return_seed=True)
    assert isinstance(seed, int) and 0 <= seed < 2**64
    assert np.array_equal(a, rainseries.generate(station, 5, 2, seed=seed, params_dir=SAMPLES))
    b, same = rainseries.generate(station, 5, 2, seed=seed, params_dir=SAMPLES, return_seed=True)
    assert same == seed and np.array_equal(a, b)


@pytest.mark.parametrize("kwargs,error,message", [
    ({"years": 0}, ValueError, "years: the number of years must be at least 1, not 0"),
    ({"series": -1}, ValueError, "series: the number of series must be 0 or more, not -1"),
    ({"seed": -1}, ValueError, "seed: must lie in 0 ... 18446744073709551615, not -1"),
    ({"seed": 2**64}, ValueError, "seed: must lie in 0 ... 18446744073709551615, not 18446744073709551616"),
    ({"seed": 1.5}, TypeError, "seed: an int or None, not float"),
])
def test_bad_arguments_raise_with_the_reason(kwargs, error, message):
    args = {"years": 2, "series": 1, "seed": 1, "params_dir": SAMPLES}
    args.update(kwargs)
    with pytest.raises(error) as raised:
        rainseries.generate(rainseries.Station.builtin(4), **args)
    assert str(raised.value) == message


def test_a_missing_parameter_file_names_the_path(tmp_path):
    with pytest.raises(FileNotFoundError, match="parameter file '.*681100.txt' cannot be read: .*params_dir="):
        rainseries.generate(rainseries.Station.builtin(4), 2, seed=1, params_dir=str(tmp_path))


def test_a_malformed_parameter_file_raises_the_readers_message(tmp_path):
    path = tmp_path / "bad.txt"
    path.write_text("header\n1 2 3 x\n")
    with pytest.raises(ValueError, match="bad.txt"):
        rainseries.generate(rainseries.Station.builtin(4), 2, seed=1, params=str(path))


def test_stall_error_is_a_runtime_error_with_a_doc():
    assert issubclass(rainseries.StallError, RuntimeError)
    assert "given up" in rainseries.StallError.__doc__


def test_a_series_out_of_reach_of_its_classes_stalls(tmp_path):
    # No wet day ever: every year has 0 mm, a class Windhoek's table leaves empty.
    windhoek = rainseries.Station.builtin(4)
    assert windhoek.classes[0] == 0
    path = tmp_path / "dry.txt"
    path.write_text("dry\n" + "".join("%d 0 0 0.1 0.01 100\n" % (m + 1) for m in range(12)))
    with pytest.raises(rainseries.StallError, match="series 0 given up after 10000000 candidate years"):
        rainseries.generate(windhoek, 2, seed=1, params=str(path))


def test_generation_runs_beside_other_threads():
    # With the interpreter lock released, two calls in threads give what they give alone.
    station = rainseries.Station.builtin(4)
    results = {}

    def work(seed):
        results[seed] = rainseries.generate(station, 40, 2, seed=seed, params_dir=SAMPLES)

    threads = [threading.Thread(target=work, args=(s,)) for s in (3, 4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s in (3, 4):
        assert np.array_equal(results[s], rainseries.generate(station, 40, 2, seed=s, params_dir=SAMPLES))


def test_everything_public_has_a_docstring():
    names = [rainseries, rainseries.Station, rainseries.Station.builtin, rainseries.generate,
             rainseries.StallError] + [getattr(rainseries.Station, a) for a in
                                       ("number", "code", "name", "scale", "classes", "source")]
    assert all(len((o.__doc__ or "").strip()) > 20 for o in names)


def test_a_station_file_generates_what_its_catalogue_twin_generates(tmp_path):
    text = subprocess.run([BATCH, "--print-station", "4"], capture_output=True, text=True,
                          check=True).stdout
    shutil.copy(os.path.join(SAMPLES, "681100.txt"), tmp_path / "windhoek-params.txt")
    (tmp_path / "windhoek.toml").write_text(
        text.replace('params = "681100.txt"', 'params = "windhoek-params.txt"'))
    station = rainseries.Station.from_file(str(tmp_path / "windhoek.toml"))
    assert (station.code, station.scale, station.classes) == ("681100", 1.0,
                                                               rainseries.Station.builtin(4).classes)
    assert station.params == tmp_path / "windhoek-params.txt"
    own = rainseries.generate(station, 30, 2, seed=11)
    builtin = rainseries.generate(rainseries.Station.builtin(4), 30, 2, seed=11, params_dir=SAMPLES)
    assert np.array_equal(own, builtin)


def test_a_station_file_that_cannot_be_used_raises_with_file_line_and_key(tmp_path):
    (tmp_path / "p.txt").write_text("x\n")
    path = tmp_path / "bad.toml"
    path.write_text('code = "Bad"\nname = "Bad"\nparams = "p.txt"\nscale = -2\n')
    with pytest.raises(ValueError, match="bad.toml', line 4, key 'scale'"):
        rainseries.Station.from_file(str(path))
    with pytest.raises(ValueError, match="missing.toml"):
        rainseries.Station.from_file(str(tmp_path / "missing.toml"))
