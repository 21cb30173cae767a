"""The Python module rainseries: stations, generate() and its errors.

Needs PYTHONPATH at the built module, RAINSERIES_BATCH, RAINSERIES_FIT and
RAINSERIES_CHECK (the tools), RAINSERIES_SAMPLES (the folder of parameter files),
RAINSERIES_DATA (tests/data) and RAINSERIES_README (the README, whose folder holds docs/python.md); CTest sets them.
"""
import os
import re
import shutil
import signal
import sys
import subprocess
import threading

import numpy as np
import pytest

import rainseries

BATCH = os.environ["RAINSERIES_BATCH"]
FIT = os.environ["RAINSERIES_FIT"]
CHECK = os.environ["RAINSERIES_CHECK"]
SAMPLES = os.environ["RAINSERIES_SAMPLES"]
RECORD = os.path.join(os.environ["RAINSERIES_DATA"], "grand-junction.csv")
README = os.environ["RAINSERIES_README"]
# The guide's page on the module, beside the README: docs/python.md.
PYTHON_PAGE = os.path.join(os.path.dirname(README), "docs", "python.md")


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
    ({"streams": "parallel"}, ValueError, 'streams: "sequential" or "independent", not \'parallel\''),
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


LOCK_CHILD = r"""
import signal, sys, threading, time, rainseries
def interrupt():
    time.sleep(0.2)
    signal.raise_signal(signal.SIGINT)
threading.Thread(target=interrupt, daemon=True).start()
try:
    # Never a wet day: the series stalls only after ten million candidate years.
    rainseries.generate(rainseries.Station.builtin(4), 2, seed=1, params=sys.argv[1])
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
except rainseries.StallError:
    print("stalled", flush=True)
"""


def test_generate_lets_another_thread_run_while_it_works(tmp_path):
    # A thread of the child interrupts the run while generate() works: it can
    # only run if the interpreter lock is released; held, the run would go on to
    # its stall first.
    dry = tmp_path / "dry.txt"
    dry.write_text("dry\n" + "".join("%d 0 0 0.1 0.01 100\n" % (m + 1) for m in range(12)))
    child = subprocess.run([sys.executable, "-c", LOCK_CHILD, str(dry)], capture_output=True,
                           text=True, timeout=300)
    assert child.stdout.splitlines()[:1] == ["interrupted"], child.stdout + child.stderr


def test_everything_public_has_a_docstring():
    names = [rainseries, rainseries.Station, rainseries.Station.builtin, rainseries.generate,
             rainseries.ensemble, rainseries.StallError, rainseries.fit_observed, rainseries.check,
             rainseries.Station.save, rainseries.Station.from_file] + [
                 getattr(rainseries.Station, a) for a in
                 ("number", "code", "name", "scale", "classes", "source", "params", "model",
                  "markov", "file", "fit_report")]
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


# ---- fit_observed ----------------------------------------------------------

def run_tool(args, cwd=None):
    return subprocess.run(args, capture_output=True, text=True, cwd=cwd)


def tool_fit(folder, args):
    """Runs rainseries-fit observed RECORD -o folder/GJ.toml ARGS; returns its stdout."""
    folder.mkdir()
    r = run_tool([FIT, "observed", RECORD, "-o", str(folder / "GJ.toml")] + args)
    assert r.returncode == 0, r.stderr
    return r.stdout


def assert_files_hold(folder, code, a):
    """The series files <code>_<i>_rain.txt in `folder` hold array `a`, as batch writes it."""
    for i in range(a.shape[0]):
        lines = (folder / ("%s_%d_rain.txt" % (code, i))).read_text().splitlines()
        assert len(lines) == a.shape[1]
        for y, line in enumerate(lines):
            assert line.split("\t") == ["%.6g" % float(v) for v in a[i, y]], (i, y)


@pytest.mark.parametrize("kwargs,args", [
    ({}, []),
    ({"model": "classic"}, ["--model", "classic"]),
    ({"threshold": 0.254, "name": "Grand Junction, Colorado", "classes": False},
     ["--threshold", "0.254", "--name", "Grand Junction, Colorado", "--no-classes"]),
    ({"model": "classic", "threshold": 1.0, "plain_ml": True, "title": "GJ by hand"},
     ["--model", "classic", "--threshold", "1", "--plain-ml", "--title", "GJ by hand"]),
])
def test_fit_observed_saves_the_files_rainseries_fit_writes(tmp_path, kwargs, args):
    stdout = tool_fit(tmp_path / "tool", args)
    (tmp_path / "py").mkdir()
    station = rainseries.fit_observed(RECORD, save=str(tmp_path / "py" / "GJ.toml"), **kwargs)
    tool_files = sorted(f.name for f in (tmp_path / "tool").iterdir())
    assert sorted(f.name for f in (tmp_path / "py").iterdir()) == tool_files
    assert tool_files == (["GJ.toml", "GJ.txt"] if kwargs.get("model") == "classic" else ["GJ.toml"])
    for name in tool_files:
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "tool" / name).read_bytes(), name
    assert station.fit_report in stdout
    assert station.code == "GJ" and station.file == tmp_path / "py" / "GJ.toml"
    assert station.model == kwargs.get("model", "markov")
    assert station.name == kwargs.get("name", "grand-junction")
    assert (station.classes is None) == (kwargs.get("classes") is False)


def test_a_markov_fit_generates_what_batch_generates_of_its_station_file(tmp_path):
    tool_fit(tmp_path / "tool", [])
    station = rainseries.fit_observed(RECORD, code="GJ")
    assert station.model == "markov" and station.params is None and station.file is None
    markov = station.markov
    assert markov["family"] in ("gamma", "mixture") and len(markov["months"]) == 12
    assert 0 < markov["months"][6]["p_wet_dry"] < 1
    # The second round's parameters: the order and its chances, the tail, the
    # year-to-year correlation, and the quota rule of a fitted station.
    assert markov["order"] in (1, 2) and markov["tail"] in ("none", "gpd")
    assert markov["year_rho"] >= 0 and station.quota == "stratified"
    second = ("p_wet_dry_dry", "p_wet_dry_wet", "p_wet_wet_dry", "p_wet_wet_wet")
    assert all((k in markov["months"][0]) == (markov["order"] == 2) for k in second)
    assert ("tail_shape" in markov) == (markov["tail"] == "gpd")
    r = run_tool([BATCH, "--station-file", str(tmp_path / "tool" / "GJ.toml"), "--years", "25",
                  "--series", "3", "--seed", "17", "--dir", str(tmp_path)])
    assert r.returncode == 0, r.stderr
    a = rainseries.generate(station, 25, 3, seed=17)
    assert a.shape == (3, 25, 365) and a.sum() > 0
    assert_files_hold(tmp_path, "GJ", a)
    saved = rainseries.Station.from_file(str(tmp_path / "tool" / "GJ.toml"))
    assert saved.model == "markov" and saved.markov == markov
    assert np.array_equal(rainseries.generate(saved, 25, 3, seed=17), a)


def test_a_classic_fit_generates_before_and_after_it_is_saved(tmp_path):
    station = rainseries.fit_observed(RECORD, model="classic", code="GJ")
    assert station.model == "classic" and station.params is None and station.markov is None
    unsaved = rainseries.generate(station, 20, 2, seed=3)
    report = rainseries.check(unsaved, station)["text"]
    assert report.startswith("parameters: not saved: fitted to %s\nstation: grand-junction "
                             "(station file 'not saved: fitted to %s', code GJ)" % (RECORD, RECORD))
    station.save(str(tmp_path / "GJ.toml"))
    assert station.params == tmp_path / "GJ.txt" and station.file == tmp_path / "GJ.toml"
    r = run_tool([BATCH, "--station-file", str(tmp_path / "GJ.toml"), "--years", "20",
                  "--series", "2", "--seed", "3", "--dir", str(tmp_path)])
    assert r.returncode == 0, r.stderr
    assert_files_hold(tmp_path, "GJ", unsaved)
    assert np.array_equal(rainseries.generate(rainseries.Station.from_file(str(tmp_path / "GJ.toml")),
                                              20, 2, seed=3), unsaved)


def test_fit_observed_of_a_missing_or_malformed_record_names_the_file(tmp_path):
    missing = tmp_path / "missing.csv"
    with pytest.raises(FileNotFoundError, match=re.escape(str(missing)) + ": cannot read: "):
        rainseries.fit_observed(str(missing))
    bad = tmp_path / "bad.csv"
    bad.write_text("date,mm\n2000-01-01,1\nyesterday,2\n")
    r = run_tool([FIT, "observed", str(bad), "-o", str(tmp_path / "bad.toml")])
    assert r.returncode == 2
    with pytest.raises(ValueError) as raised:
        rainseries.fit_observed(str(bad))
    assert str(raised.value).startswith(str(bad) + ":3: ")
    assert "rainseries-fit: error: " + str(raised.value) in r.stderr
    short = tmp_path / "short.csv"
    short.write_text("date,mm\n2000-01-01,1\n2000-01-02,0\n")
    r = run_tool([FIT, "observed", str(short), "-o", str(tmp_path / "short.toml")])
    assert r.returncode == 1
    with pytest.raises(ValueError) as raised:
        rainseries.fit_observed(str(short))
    assert "rainseries-fit: error: " + str(raised.value) in r.stderr
    assert not (tmp_path / "short.toml").exists()


@pytest.mark.parametrize("kwargs,message", [
    ({"threshold": 0}, "threshold: the wet-day threshold must be a positive number of mm, not 0"),
    ({"model": "gamma"}, 'model: "markov" or "classic", not \'gamma\''),
    ({"format": "xls"}, 'format: "auto", "csv" or "series", not \'xls\''),
    ({"name": ""}, "name: must not be empty"),
    ({"code": "G J"}, "code: a station's code must be 1 to 32 letters, digits, '-' or '_', not 'G J'"),
    ({"save": "GJ.txt"}, "save: a station file's name ends in .toml, not 'GJ.txt'"),
    ({"title": "x"}, 'title: the first line of a parameter file: the markov model has none (give model="classic")'),
    ({"model": "classic", "title": "a\nb"}, "title: "),
    ({"plain_ml": True}, 'plain_ml: a choice of the classic model\'s fit (give model="classic")'),
])
def test_fit_observed_rejects_bad_arguments_with_the_reason(tmp_path, kwargs, message):
    kwargs = dict(kwargs)
    if "save" in kwargs:
        kwargs["code"] = "GJ"
    with pytest.raises(ValueError) as raised:
        rainseries.fit_observed(RECORD, **kwargs)
    assert str(raised.value).startswith(message), str(raised.value)
    assert list(tmp_path.iterdir()) == []


def test_fit_observed_reads_records_as_users_have_them(tmp_path):
    # Grand Junction with semicolons, decimal commas, dotted dates, a third
    # column and -999 for a missing day: the same fit as the record itself.
    other = tmp_path / "gj.csv"
    out = ["Datum;Temperatur;Regen"]
    for line in open(RECORD).read().splitlines()[1:]:
        date, value = line.split(",")
        year, month, day = date.split("-")
        out.append("%s.%s.%s;1,5;%s" % (day, month, year, value.replace(".", ",") if value else "-999"))
    other.write_text("\n".join(out) + "\n")
    mine = rainseries.fit_observed(str(other), model="classic", code="GJ", title="GJ",
                                   value_column="Regen")
    theirs = rainseries.fit_observed(RECORD, model="classic", code="GJ", title="GJ")
    for folder, station in (("a", mine), ("b", theirs)):
        (tmp_path / folder).mkdir()
        station.save(str(tmp_path / folder / "GJ.toml"))
    assert (tmp_path / "a" / "GJ.txt").read_bytes() == (tmp_path / "b" / "GJ.txt").read_bytes()
    assert mine.fit_report.startswith(
        "read: gj.csv: semicolon-separated, header line, dates DD.MM.YYYY in column 1 'Datum', "
        "values in column 3 'Regen' of 3 (decimal commas), mm\n")
    with pytest.raises(ValueError, match=r"gj.csv:1: 3 columns .* none named as rainfall"):
        rainseries.fit_observed(str(other), model="classic", code="GJ")
    with pytest.raises(ValueError, match=r'units: "mm", "cm" or "in", not \'feet\''):
        rainseries.fit_observed(RECORD, units="feet")


def test_check_record_flags_dry_days_coded_missing_and_fit_drops_them(tmp_path):
    clean = rainseries.check_record(RECORD)
    assert clean["flags"] == [] and clean["months"] == [] and clean["temperatures"] == 0
    assert clean["text"].endswith("no flags\n")
    faulty = tmp_path / "faulty.csv"
    out = []
    for line in open(RECORD).read().splitlines():
        date, value = line.split(",")
        coded = date[:7] in ("1965-07", "1965-08", "1965-09") and value and float(value) < 0.1
        out.append(date + "," if coded else line)
    faulty.write_text("\n".join(out) + "\n")
    found = rainseries.check_record(str(faulty))
    assert found["months"] == ["1965-07", "1965-08", "1965-09"]
    assert [f["issue"] for f in found["flags"]] == ["dry days coded missing"]
    assert found["flags"][0]["first"] == "1965-07-01" and found["flags"][0]["chance"] < 1e-4
    station = rainseries.fit_observed(str(faulty), model="classic", drop_flagged=True)
    assert re.search(r"^dropped before the fit: 3 flagged months, \d+ observed days$",
                     station.fit_report, re.M), station.fit_report[:800]
    series = rainseries.generate(station, years=125, series=2, seed=1)
    report = rainseries.check(series, station, observed=str(faulty), model=False,
                              drop_flagged=True)
    assert re.search(r"^dropped from the record: 3 flagged months, \d+ observed days$",
                     report["text"], re.M), report["text"][:800]
    assert "dropped from the record" not in rainseries.check(
        series, station, observed=str(faulty), model=False)["text"]
    with pytest.raises(ValueError, match=r"drop_flagged=True describes the observed record"):
        rainseries.check(series, station, drop_flagged=True)


def test_a_record_whose_name_is_no_station_code_needs_a_code(tmp_path):
    record = tmp_path / "grand junction.csv"
    shutil.copy(RECORD, record)
    with pytest.raises(ValueError, match=r"the record's file name: .* not 'grand junction' \(give code=\)"):
        rainseries.fit_observed(str(record))
    assert rainseries.fit_observed(str(record), code="GJ").name == "grand junction"


def test_a_record_beyond_the_classes_gives_a_station_without_a_table(tmp_path):
    # Five times Grand Junction's rain: years of 1000 mm or more, which no class holds.
    wet = tmp_path / "wet.csv"
    lines = open(RECORD).read().splitlines()
    out = [lines[0]]
    for line in lines[1:]:
        date, value = line.split(",")
        out.append("%s,%s" % (date, "%g" % (5 * float(value)) if value not in ("", "NA") else value))
    wet.write_text("\n".join(out) + "\n")
    r = run_tool([FIT, "observed", str(wet), "-o", str(tmp_path / "wet.toml")])
    assert r.returncode == 0, r.stderr
    with pytest.warns(UserWarning) as caught:
        station = rainseries.fit_observed(str(wet), code="wet")
    assert station.classes is None
    warning = str(caught[0].message)
    assert warning.startswith("station wet: no class table (annual totals are not checked): ")
    assert warning[len("station wet: "):] in r.stderr


def test_save_refuses_a_station_without_a_model_of_its_own_and_an_unwritable_place(tmp_path):
    with pytest.raises(ValueError, match="station 681100 holds no model of its own"):
        rainseries.Station.builtin(4).save(str(tmp_path / "w.toml"))
    station = rainseries.fit_observed(RECORD, code="GJ")
    target = tmp_path / "absent" / "GJ.toml"
    with pytest.raises(OSError, match=re.escape(str(target)) + ": cannot write: "):
        station.save(str(target))
    assert station.file is None
    station.save(str(tmp_path / "GJ.toml"))
    assert station.file == tmp_path / "GJ.toml" and [f.name for f in tmp_path.iterdir()] != []
    assert not [f for f in tmp_path.iterdir() if f.name not in ("GJ.toml", "absent")]


def test_save_never_writes_over_the_record(tmp_path):
    record = tmp_path / "GJ.txt"
    shutil.copy(RECORD, record)
    before = record.read_bytes()
    # A classic station file GJ.toml puts its parameter file GJ.txt beside it.
    with pytest.raises(ValueError, match="is an input of this command"):
        rainseries.fit_observed(str(record), model="classic", format="csv", save=str(tmp_path / "GJ.toml"))
    assert record.read_bytes() == before and not (tmp_path / "GJ.toml").exists()


def test_a_markov_station_takes_no_parameter_file():
    station = rainseries.fit_observed(RECORD, code="GJ")
    with pytest.raises(ValueError, match="station GJ is of the markov model, which has no parameter file"):
        rainseries.generate(station, 2, seed=1, params_dir=SAMPLES)


# ---- check -----------------------------------------------------------------

def batch_files(folder, station, years, series, seed):
    """Series files of catalogue `station` made by rainseries-batch in `folder`."""
    folder.mkdir(exist_ok=True)
    code = rainseries.Station.builtin(station).code
    shutil.copy(os.path.join(SAMPLES, code + ".txt"), folder / (code + ".txt"))
    r = run_tool([BATCH, "--station", str(station), "--years", str(years), "--series", str(series),
                  "--seed", str(seed), "--dir", str(folder)])
    assert r.returncode == 0, r.stderr
    return [str(folder / ("%s_%d_rain.txt" % (code, i))) for i in range(series)]


def tool_check(args):
    r = run_tool([CHECK] + args)
    assert r.returncode in (0, 1), r.stderr
    return r


def table_rows(text, title_start):
    """The lines of the report's table whose title starts with `title_start`: cells by row."""
    lines = text.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith(title_start))
    rows = []
    for line in lines[start + 2:]:
        if not line.strip():
            break
        rows.append(line.split())
    return rows


def test_check_of_series_files_is_the_tools_report(tmp_path):
    files = batch_files(tmp_path, 4, 30, 2, 5)
    params = os.path.join(SAMPLES, "681100.txt")
    tool = tool_check(["--params", params, "--station", "4"] + files)
    result = rainseries.check(files, rainseries.Station.builtin(4), params=params)
    assert result["text"] == tool.stdout
    assert result["passed"] == (tool.returncode == 0)
    assert result["observed"] is None
    model = result["model"]
    assert model["years"] == 60 and model["file_years"] == [30, 30]
    assert model["tests"] > 0 and "Windhoek" in model["station"]
    assert "%d statistical tests" % model["tests"] in tool.stdout
    rows = {r["name"]: r for r in result["rows"]}
    assert len(rows) == len(result["rows"]) == 12 * 4 + 5 + 10 + 16
    for cells in table_rows(tool.stdout, "Share of wet days"):
        row = rows["wet-day share " + cells[0]]
        assert cells[1] == "%.4f" % row["generated"] and cells[2] == "%.4f" % row["expected"]
        assert cells[-1] == row["verdict"]
    for cells in table_rows(tool.stdout, "Mean monthly total"):
        row = rows["mean monthly total " + cells[0]]
        assert cells[1] == "%.2f" % row["generated"] and cells[2] == "%.2f" % row["expected"]
        if row["p"] is None:
            assert row["verdict"] == "-" and cells[3] == "-" and " ".join(cells[4:]) == "(%s)" % row["why"]
        else:
            assert cells[3] == ("<0.0001" if row["p"] < 1e-4 else "%.4f" % row["p"])
            assert cells[4] == row["verdict"]
    annual = {" ".join(c[:-4]): c for c in table_rows(tool.stdout, "Annual totals") if len(c) >= 5}
    assert annual["mean"][1] == "%.2f" % rows["mean annual total"]["generated"]
    assert rows["largest daily value May"]["bound"] and rows["largest daily value May"]["p"] is None


def read_files(files):
    """The values of series files as an array (series, years, 365) of float32."""
    return np.array([[[float(v) for v in line.split("\t")] for line in open(f).read().splitlines()]
                     for f in files], dtype=np.float32)


def test_check_of_an_array_equals_the_check_of_its_files(tmp_path):
    files = batch_files(tmp_path, 4, 30, 2, 5)
    station = rainseries.Station.builtin(4)
    a = read_files(files)
    by_files = rainseries.check(files, station, params_dir=SAMPLES)
    by_array = rainseries.check(a, station, params_dir=SAMPLES)
    assert by_array["rows"] == by_files["rows"]
    assert by_array["off"] == by_files["off"]
    assert "  series 0: 30 years\n  series 1: 30 years\n" in by_array["text"]
    one = rainseries.check(a[0], station, params_dir=SAMPLES)
    assert one["model"]["years"] == 30


def test_check_against_the_observed_record_is_the_tools_report(tmp_path):
    tool_fit(tmp_path / "fit", ["--model", "classic"])
    station_file = str(tmp_path / "fit" / "GJ.toml")
    station = rainseries.Station.from_file(station_file)
    a = rainseries.generate(station, 260, 1, seed=2)
    series = tmp_path / "GJ_0_rain.txt"
    r = run_tool([BATCH, "--station-file", station_file, "--years", "260", "--series", "1",
                  "--seed", "2", "--dir", str(tmp_path)])
    assert r.returncode == 0, r.stderr
    tool = tool_check(["--station-file", station_file, "--observed", RECORD, str(series)])
    result = rainseries.check([str(series)], station, observed=RECORD)
    assert result["text"] == tool.stdout
    assert result["passed"] == (tool.returncode == 0)
    observed = result["observed"]
    assert (observed["record_years"], observed["blocks"], observed["unused_years"]) == (125, 2, 10)
    assert observed["season"] in tool.stdout
    rows = [r for r in result["rows"] if r["part"] == "observed"]
    assert len(rows) == 71 and any(r["held_by_fit"] for r in rows)
    for row in rows:
        label = row["name"] + (" (%s)" % row["unit"] if row["unit"] else "") + (" *" if row["held_by_fit"] else "")
        line = next(l for l in tool.stdout.splitlines() if l.startswith(label + "  "))
        assert line.split()[-1] == row["verdict"], label
    assert rainseries.check(read_files([series]), station, observed=RECORD)["rows"] == result["rows"]
    # The generated array itself (unrounded) gives the same verdicts.
    from_array = rainseries.check(a, station, observed=RECORD)
    assert [r["verdict"] for r in from_array["rows"]] == [r["verdict"] for r in result["rows"]]


def test_a_markov_station_is_checked_as_the_tool_checks_its_station_file(tmp_path):
    station = rainseries.fit_observed(RECORD, code="GJ")
    with pytest.raises(ValueError, match="station GJ is of the markov model, which has no parameter file"):
        rainseries.check(rainseries.generate(station, 3, seed=1), station, params="x.txt")
    r = run_tool([BATCH, "--station-file", str(_saved(station, tmp_path)), "--years", "250",
                  "--series", "1", "--seed", "9", "--dir", str(tmp_path)])
    assert r.returncode == 0, r.stderr
    series = str(tmp_path / "GJ_0_rain.txt")
    saved = rainseries.Station.from_file(str(tmp_path / "GJ.toml"))
    both = rainseries.check(series, saved, observed=RECORD)
    tool = tool_check(["--station-file", str(tmp_path / "GJ.toml"), "--observed", RECORD, series])
    assert both["text"] == tool.stdout
    assert both["model"]["reference_years"] > 0 and both["passed"] == (tool.returncode == 0)
    result = rainseries.check(series, station, observed=RECORD, model=False)
    assert result["model"] is None and all(r["part"] == "observed" for r in result["rows"])
    # The observed part does not depend on the parameters the tool is given.
    tool = tool_check(["--params", os.path.join(SAMPLES, "681100.txt"), "--no-station",
                       "--observed", RECORD, series])
    assert result["text"] == tool.stdout[tool.stdout.index("\nObserved against generated"):]
    assert result["off"] == result["observed"]["off"]


def _saved(station, folder):
    station.save(str(folder / "GJ.toml"))
    return folder / "GJ.toml"


def test_check_failures_name_the_file_and_reason(tmp_path):
    station = rainseries.Station.builtin(4)
    files = batch_files(tmp_path, 4, 3, 1, 1)
    missing = str(tmp_path / "681100_7_rain.txt")
    with pytest.raises(FileNotFoundError, match="series file .*681100_7_rain.txt"):
        rainseries.check([files[0], missing], station, params_dir=SAMPLES)
    bad = tmp_path / "bad_rain.txt"
    bad.write_text("1\t2\n")
    tool = run_tool([CHECK, "--params", os.path.join(SAMPLES, "681100.txt"), "--no-station", str(bad)])
    assert tool.returncode == 2
    with pytest.raises(ValueError) as raised:
        rainseries.check(str(bad), params=os.path.join(SAMPLES, "681100.txt"))
    assert "rainseries-check: error: " + str(raised.value) in tool.stderr
    with pytest.raises(FileNotFoundError, match="parameter file '.*absent.txt'"):
        rainseries.check(files, params=str(tmp_path / "absent.txt"))
    with pytest.raises(FileNotFoundError, match="parameter file '.*681100.txt'"):
        rainseries.check(np.zeros((1, 2, 365), np.float32), station, params_dir=str(tmp_path / "none"))
    with pytest.raises(FileNotFoundError, match="absent.csv: cannot read: "):
        rainseries.check(files, station, params_dir=SAMPLES, observed=str(tmp_path / "absent.csv"))
    with pytest.raises(ValueError, match="observed .*grand-junction.csv: 3 generated years make 0 block"):
        rainseries.check(files, station, params_dir=SAMPLES, observed=RECORD)


@pytest.mark.parametrize("series,kwargs,message", [
    (np.zeros((2, 3, 364), np.float32), {}, "series: an array of shape (series, years, 365) or (years, 365), not of (2, 3, 364)"),
    (np.zeros((0, 3, 365), np.float32), {}, "series: the array holds no year"),
    (np.full((1, 2, 365), np.nan, np.float32), {}, "series: series 0, year 0, day 0 is not a finite number"),
    ([], {}, "series: no series file given"),
    (np.zeros((1, 2, 365), np.float32), {"station": None}, "give the parameters: params=FILE, or a station"),
    (np.zeros((1, 2, 365), np.float32), {"model": False}, "model=False leaves nothing to check: give observed=RECORD"),
    (np.zeros((1, 2, 365), np.float32), {"observed": RECORD, "threshold": -1},
     "threshold: the wet-day threshold must be a positive number of mm, not -1"),
])
def test_check_rejects_bad_arguments_with_the_reason(series, kwargs, message):
    args = {"station": rainseries.Station.builtin(4), "params_dir": SAMPLES}
    args.update(kwargs)
    station = args.pop("station")
    if station is None:
        args.pop("params_dir")
    with pytest.raises(ValueError) as raised:
        rainseries.check(series, station, **args)
    assert str(raised.value) == message


@pytest.mark.parametrize("series,kind", [(3, "int"), ([1, 2], "int"), ([1.5], "float")])
def test_check_rejects_series_of_another_type(series, kind):
    with pytest.raises(TypeError) as raised:
        rainseries.check(series, rainseries.Station.builtin(4), params_dir=SAMPLES)
    assert str(raised.value) == "series: a numpy array, a series file path or a list of paths, not " + kind


def test_fit_and_check_run_beside_other_threads(tmp_path):
    # With the interpreter lock released, a fit and a check in threads give what they give alone.
    files = batch_files(tmp_path, 4, 30, 2, 8)
    station = rainseries.Station.builtin(4)
    results = {}
    threads = [threading.Thread(target=lambda: results.update(fit=rainseries.fit_observed(RECORD, code="GJ"))),
               threading.Thread(target=lambda: results.update(check=rainseries.check(files, station, params_dir=SAMPLES)))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results["fit"].markov == rainseries.fit_observed(RECORD, code="GJ").markov
    assert results["check"] == rainseries.check(files, station, params_dir=SAMPLES)


# ---- The guide's Python page (docs/python.md) -------------------------------

def test_the_guides_notebook_example_runs(monkeypatch):
    pytest.importorskip("matplotlib", reason="matplotlib (Debian python3-matplotlib) is not installed")
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    text = open(PYTHON_PAGE).read()
    after = text.index("A notebook: 100 series")
    block = re.search(r"```python\n(.*?)```", text[after:], re.S).group(1)
    monkeypatch.chdir(os.path.dirname(README))
    plt.close("all")
    namespace = {}
    exec(compile(block, "docs/python.md", "exec"), namespace)
    assert namespace["totals"].shape == (100, 30)
    bars = plt.gca().patches
    assert len(bars) == 20
    assert sum(b.get_height() for b in bars) == 100 * 30
    plt.close("all")


# ---- Ctrl-C ------------------------------------------------------------------

CHILD = r"""
import sys, hashlib, rainseries
windhoek = rainseries.Station.builtin(4)
try:
    print("started", flush=True)
    # Never a wet day: the series stalls only after ten million candidate years.
    rainseries.generate(windhoek, 2, seed=1, params=sys.argv[1])
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
except rainseries.StallError:
    print("stalled", flush=True)
a = rainseries.generate(windhoek, 5, 2, seed=3, params_dir=sys.argv[2])
print(hashlib.sha256(a.tobytes()).hexdigest(), flush=True)
"""


def test_ctrl_c_stops_a_long_generate_with_keyboard_interrupt(tmp_path):
    import hashlib
    dry = tmp_path / "dry.txt"
    dry.write_text("dry\n" + "".join("%d 0 0 0.1 0.01 100\n" % (m + 1) for m in range(12)))
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(dry), SAMPLES],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "started\n"
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=300)
    assert child.returncode == 0, err
    lines = out.splitlines()
    # Without the watch the run would go on to its stall and raise StallError first.
    assert lines[0] == "interrupted", out
    after = rainseries.generate(rainseries.Station.builtin(4), 5, 2, seed=3, params_dir=SAMPLES)
    assert lines[1] == hashlib.sha256(after.tobytes()).hexdigest()


@pytest.mark.parametrize("transient", [False, True])
def test_perturb_writes_the_station_rainseries_fit_scenario_writes(tmp_path, transient):
    base = os.path.join(os.environ["RAINSERIES_DATA"], "grand-junction-markov.toml")
    (tmp_path / "drier.toml").write_text(
        'name = "drier"\n[change]\nwet_days = -10\n'
        'wet_day_mean = [5, 5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 10]\n'
        '[options]\ntransient = %s\n' % ("true" if transient else "false"))
    tool = subprocess.run([FIT, "scenario", base, str(tmp_path / "drier.toml"), "-o",
                           str(tmp_path / "Drier.toml"), "--years", "2000"],
                          capture_output=True, text=True)
    assert tool.returncode == 0, tool.stderr
    station = rainseries.perturb(rainseries.Station.from_file(base), wet_days=-10,
                                 wet_day_mean=[5] * 6 + [10] * 6, name="drier", code="Drier",
                                 transient=transient, years=2000)
    (tmp_path / "py").mkdir()
    station.save(str(tmp_path / "py" / "Drier.toml"))
    assert (tmp_path / "py" / "Drier.toml").read_bytes() == (tmp_path / "Drier.toml").read_bytes()
    assert ("[transient_end]" in (tmp_path / "Drier.toml").read_text()) == transient
    assert station.fit_report in tool.stdout and "every target met" in station.fit_report


@pytest.mark.parametrize("kwargs,error,message", [
    ({"wet_days": 400}, ValueError, "a share cannot reach 1"),
    ({"wet_days": [1, 2]}, ValueError, "wet_days: one number or twelve"),
    ({"dry_spell": -100}, ValueError, "above -100"),
    ({"p99": "more"}, TypeError, "p99: a change in percent"),
    ({"classes": "keep"}, ValueError, "classes"),
    ({"total": 5, "wet_days": 1, "wet_day_mean": 1}, ValueError, "at most one of"),
])
def test_perturb_refuses_targets_it_cannot_meet_or_read(kwargs, error, message):
    base = rainseries.Station.from_file(
        os.path.join(os.environ["RAINSERIES_DATA"], "grand-junction-markov.toml"))
    with pytest.raises(error, match=re.escape(message)):
        rainseries.perturb(base, years=500, **kwargs)


def test_generate_over_a_list_runs_every_station_with_one_seed():
    base = rainseries.Station.from_file(
        os.path.join(os.environ["RAINSERIES_DATA"], "grand-junction-markov.toml"))
    drier = rainseries.perturb(base, wet_days=-20, years=500)
    both, seed = rainseries.generate([base, drier], 5, 3, return_seed=True)
    assert both.shape == (2, 3, 5, 365) and both.dtype == np.float32
    assert np.array_equal(both[0], rainseries.generate(base, 5, 3, seed))
    assert np.array_equal(both[1], rainseries.generate(drier, 5, 3, seed))
    assert (both[1] > 0).mean() < (both[0] > 0).mean()
    with pytest.raises(ValueError, match="the list is empty"):
        rainseries.generate([], 5)
    with pytest.raises(TypeError, match="every item"):
        rainseries.generate([base, 3], 5)


def test_generate_with_weather_returns_the_csv_files_temperature_and_radiation(tmp_path):
    path = os.path.join(os.environ["RAINSERIES_DATA"], "de-bilt-weather.toml")
    station = rainseries.Station.from_file(path)
    days = rainseries.generate(station, 3, 2, seed=41, weather=True)
    assert sorted(days) == ["rain", "srad", "tmax", "tmin"]
    for name in days:
        assert days[name].shape == (2, 3, 365) and days[name].dtype == np.float32, name
    assert np.array_equal(days["rain"], rainseries.generate(station, 3, 2, seed=41))
    assert np.all(days["tmin"] <= days["tmax"])
    assert np.all(days["srad"] >= 0)
    r = subprocess.run([BATCH, "--station-file", path, "--years", "3", "--series", "2",
                        "--seed", "41", "--dir", str(tmp_path), "--format", "csv"],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    for i in range(2):
        lines = (tmp_path / ("de-bilt-weather_%d_rain.csv" % i)).read_text().splitlines()
        assert lines[0] == "year,month,day,day_of_year,rain_mm,tmax_c,tmin_c,srad_mj"
        table = np.array([[float(v) for v in line.split(",")] for line in lines[1:]])
        assert table.shape == (3 * 365, 8)
        for column, name in [(5, "tmax"), (6, "tmin"), (7, "srad")]:
            mine = days[name][i].reshape(-1).astype(np.float64)
            assert np.abs(table[:, column] - mine).max() <= 0.0501, (i, name)
        assert np.allclose(table[:, 4], days["rain"][i].reshape(-1), atol=0.051)

    both = rainseries.generate([station, station], 3, 2, seed=41, weather=True)
    assert both["srad"].shape == (2, 2, 3, 365)
    assert np.array_equal(both["tmax"][1], days["tmax"])
    with pytest.raises(ValueError, match="has no weather model"):
        rainseries.generate(rainseries.Station.builtin(4), 3, params_dir=SAMPLES, weather=True)


def test_independent_streams_give_a_chunk_of_series_the_whole_ensembles_values():
    station = rainseries.Station.from_file(
        os.path.join(os.environ["RAINSERIES_DATA"], "grand-junction-markov.toml"))
    whole = rainseries.generate(station, 6, 5, seed=13, streams="independent")
    chunk = rainseries.generate(station, 6, 2, seed=13, first_index=3, streams="independent")
    assert np.array_equal(chunk, whole[3:5])
    # The default, one stream for the run, starts series first_index afresh.
    sequential = rainseries.generate(station, 6, 5, seed=13)
    assert not np.array_equal(sequential[3:5], chunk)
    with pytest.raises(ValueError, match="streams"):
        rainseries.generate(station, 6, 1, seed=13, streams="parallel")
    with pytest.raises(ValueError, match="first_index"):
        rainseries.generate(station, 6, 1, seed=13, first_index=-1)


# ---- Calls as the bindings take them ------------------------------------------

def test_a_call_the_bindings_cannot_take_raises_their_type_error():
    windhoek = rainseries.Station.builtin(4)
    with pytest.raises(TypeError) as raised:
        rainseries.generate(windhoek, 2, foo=1)
    message = str(raised.value)
    assert message.startswith("generate(): incompatible function arguments.")
    assert message.endswith("Invoked with: <rainseries.Station 4 681100 (Windhoek)>, 2; kwargs: foo=1")
    with pytest.raises(TypeError) as raised:
        windhoek.save()
    assert str(raised.value).startswith("save(): incompatible function arguments.")
    assert str(raised.value).endswith("Invoked with: <rainseries.Station 4 681100 (Windhoek)>")


def test_warnings_name_the_line_that_called_the_module(tmp_path):
    # Values of a few mm a year in hundredths of a unit: they look like inches.
    record = tmp_path / "inches.csv"
    record.write_text("date,rain\n" + "".join(
        "2001-%02d-%02d,%s\n" % (m, d, "0.05" if d == 1 else "0")
        for m in range(1, 13) for d in range(1, 29)))
    shutil.copy(os.path.join(SAMPLES, "681100.txt"), tmp_path / "half.txt")
    station = tmp_path / "half.toml"
    station.write_text('code = "half"\nname = "Half"\nscale = 1\n'
                       'classes = [0, 0, 0.25, 0.25, 0, 0, 0, 0, 0, 0]\nparams = "half.txt"\n')
    calls = [lambda: rainseries.check_record(str(record)),
             lambda: rainseries.Station.from_file(str(station))]
    for call in calls:
        with pytest.warns(UserWarning) as caught:
            call()
        assert [(w.filename, w.lineno) for w in caught] == [(__file__, call.__code__.co_firstlineno)]


def test_fit_observed_fits_the_weather_with_a_latitude_and_reads_temperature_units(tmp_path):
    record = os.path.join(os.environ["RAINSERIES_DATA"], "de-bilt.csv")
    station = rainseries.fit_observed(record, code="DB", latitude=52.1, longitude=5.18, elevation=2)
    days = rainseries.generate(station, 2, 1, seed=5, weather=True)
    assert sorted(days) == ["rain", "srad", "tmax", "tmin"]
    # The same file as rainseries-fit observed with the same place writes.
    station.save(str(tmp_path / "DB.toml"))
    r = subprocess.run([FIT, "observed", record, "-o", str(tmp_path / "DB2.toml"), "--latitude", "52.1",
                        "--longitude", "5.18", "--elevation", "2"], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "DB.toml").read_text() == (tmp_path / "DB2.toml").read_text().replace(
        'code = "DB2"', 'code = "DB"')
    with pytest.raises(ValueError, match=r"read as K \(the units given\)"):
        rainseries.fit_observed(record, code="DB", latitude=52.1, temperature_units="K")
    with pytest.raises(ValueError, match=r"temperature_units: \"C\", \"F\" or \"K\", not 'kelvin'"):
        rainseries.check_record(record, temperature_units="kelvin")
