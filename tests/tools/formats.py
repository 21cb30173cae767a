#!/usr/bin/env python3
"""rainseries-batch --format: csv and netcdf hold the tsv files' values, dated.

Reads the NetCDF file with xarray (CF time decoding, the noleap calendar, the
attributes), checks the attributes the CF conventions ask for, and loads the
CSV files with pandas as dated daily series.

Usage: formats.py RAINSERIES_BATCH SAMPLE_PARAMS WEATHER_STATION_FILE
"""
import os
import shutil
import subprocess
import sys
import tempfile

import cftime
import netCDF4
import numpy as np
import pandas as pd
import xarray as xr

from harness import check, finish

batch, sample, weather_station = (os.path.abspath(a) for a in sys.argv[1:4])
YEARS, SERIES, SEED = 4, 3, 7
CODE = "681100"  # station 4, Windhoek


def run(folder, *extra):
    shutil.copy(sample, os.path.join(folder, CODE + ".txt"))
    return subprocess.run([batch, "--station", "4", "--years", str(YEARS), "--series",
                           str(SERIES), "--seed", str(SEED), "--dir", folder] + list(extra),
                          capture_output=True, text=True)


def read_text(path):
    with open(path) as f:
        return f.read()


def cf_problems(path):
    """What the CF conventions (1.8) ask of this kind of file and it lacks."""
    problems = []
    with netCDF4.Dataset(path) as nc:
        if getattr(nc, "Conventions", "") != "CF-1.8":
            problems.append("global Conventions is not CF-1.8")
        for name in ("title", "source", "history"):
            if not getattr(nc, name, ""):
                problems.append("global %s missing" % name)
        for name, var in nc.variables.items():
            # Coordinate variables: one dimension of their own name.
            if name in nc.dimensions and var.dimensions != (name,):
                problems.append("coordinate %s has dimensions %s" % (name, var.dimensions))
            for dim in var.dimensions:
                if dim not in nc.dimensions:
                    problems.append("%s uses unknown dimension %s" % (name, dim))
        time = nc.variables["time"]
        if not time.units.startswith("days since "):
            problems.append("time units " + time.units)
        if time.calendar not in ("noleap", "365_day"):
            problems.append("time calendar " + time.calendar)
        bounds = nc.variables.get(getattr(time, "bounds", ""))
        if bounds is None or bounds.dimensions[0] != "time" or bounds.shape[1] != 2:
            problems.append("time bounds missing or not (time, 2)")
        elif not np.array_equal(bounds[:, 0], time[:]) or np.any(bounds[:, 1] <= bounds[:, 0]):
            problems.append("time bounds do not enclose the times")
        pr = nc.variables["pr"]
        if pr.standard_name != "lwe_thickness_of_precipitation_amount":
            problems.append("pr standard_name " + pr.standard_name)
        if pr.units not in ("mm", "m"):
            problems.append("pr units " + pr.units)
        method = getattr(pr, "cell_methods", "")
        if method and method.split(":")[0] not in pr.dimensions:
            problems.append("pr cell_methods names no dimension: " + method)
        if nc.variables["realization"].standard_name != "realization":
            problems.append("realization standard_name")
    return problems


with tempfile.TemporaryDirectory() as root:
    folders = {f: os.path.join(root, f) for f in ("tsv", "csv", "netcdf")}
    for fmt, folder in folders.items():
        os.mkdir(folder)
        r = run(folder, "--format", fmt) if fmt != "tsv" else run(folder)
        check("--format %s runs" % fmt, r.returncode == 0, r.stderr)
    tsv = [[line.split("\t") for line in open(os.path.join(folders["tsv"], "%s_%d_rain.txt" % (CODE, i))).read().splitlines()]
           for i in range(SERIES)]

    # NetCDF through xarray.
    path = os.path.join(folders["netcdf"], CODE + "_rain.nc")
    check("one .nc file and nothing else",
          sorted(os.listdir(folders["netcdf"])) == sorted([CODE + ".txt", CODE + "_rain.nc"]),
          str(os.listdir(folders["netcdf"])))
    ds = xr.open_dataset(path)
    check("dimensions", dict(ds.pr.sizes) == {"realization": SERIES, "time": YEARS * 365},
          str(dict(ds.pr.sizes)))
    check("pr is float32", ds.pr.dtype == np.float32, str(ds.pr.dtype))
    check("time decoded to the noleap calendar",
          isinstance(ds.time.values[0], cftime.DatetimeNoLeap)
          and ds.time.encoding.get("calendar") == "noleap", repr(ds.time.values[0]))
    check("first and last day",
          ds.time.values[0] == cftime.DatetimeNoLeap(1, 1, 1)
          and ds.time.values[-1] == cftime.DatetimeNoLeap(YEARS, 12, 31),
          "%r %r" % (ds.time.values[0], ds.time.values[-1]))
    check("1 March follows 28 February",
          ds.time.values[59] == cftime.DatetimeNoLeap(1, 3, 1), repr(ds.time.values[59]))
    check("pr attributes",
          ds.pr.attrs.get("standard_name") == "lwe_thickness_of_precipitation_amount"
          and ds.pr.attrs.get("units") == "mm", str(ds.pr.attrs))
    attrs = ds.attrs
    check("global attributes",
          attrs.get("Conventions") == "CF-1.8" and attrs.get("station_code") == CODE
          and attrs.get("station_name") == "Windhoek" and int(attrs.get("seed")) == SEED
          and "--format netcdf" in attrs.get("command_line", "")
          and attrs.get("program") == "rainseries-batch"
          and len(attrs.get("station_class_table", [])) == 10
          and len(attrs.get("model_p_wet", [])) == 12, str(attrs))
    check("realizations are the series indices", list(ds.realization.values) == list(range(SERIES)))
    values = ds.pr.values
    same = all("%.6g" % float(values[i, y * 365 + d]) == tsv[i][y][d]
               for i in range(SERIES) for y in range(YEARS) for d in range(365))
    check("pr equals the tsv files' values", same)
    problems = cf_problems(path)
    check("CF conventions", not problems, "; ".join(problems))
    ds.close()

    # CSV through pandas, as dated daily series.
    same = True
    for i in range(SERIES):
        name = os.path.join(folders["csv"], "%s_%d_rain.csv" % (CODE, i))
        text = pd.read_csv(name, dtype={"rain_mm": str})
        frame = pd.read_csv(name)
        dates = xr.cftime_range("0001-01-01", periods=YEARS * 365, freq="D", calendar="noleap")
        dated = pd.Series(frame.rain_mm.values, index=dates)
        check("csv %d columns" % i,
              list(frame.columns) == ["year", "month", "day", "day_of_year", "rain_mm"],
              str(list(frame.columns)))
        check("csv %d rows are the days of the noleap calendar" % i,
              list(frame.year) == list(dates.year) and list(frame.month) == list(dates.month)
              and list(frame.day) == list(dates.day)
              and list(frame.day_of_year) == list(dates.dayofyear))
        check("csv %d March of year 2 as a dated slice" % i,
              len(dated.loc["0002-03-01":"0002-03-31"]) == 31)
        same = same and list(text.rain_mm) == [v for year in tsv[i] for v in year]
    check("csv values equal the tsv files' values", same)

    # Several station files (the scenarios of a stress test) into one NetCDF
    # file with a scenario dimension: each scenario holds what its station's
    # own run writes with the same seed. A pattern is expanded by the program.
    stations = os.path.join(root, "stations")
    os.mkdir(stations)
    codes = {}
    for number, name in ((4, "b-windhoek.toml"), (2, "a-other.toml")):
        text = subprocess.run([batch, "--print-station", str(number)], capture_output=True,
                              text=True).stdout
        code = text.split('code = "')[1].split('"')[0]
        codes[name] = code
        shutil.copy(sample, os.path.join(stations, code + ".txt"))
        with open(os.path.join(stations, name), "w") as f:
            f.write(text)
    order = [codes[n] for n in sorted(codes)]
    several = os.path.join(root, "several")
    os.mkdir(several)
    common = ["--years", str(YEARS), "--series", str(SERIES), "--seed", str(SEED)]
    r = subprocess.run([batch, "--station-file", os.path.join(stations, "*.toml"), "--dir",
                        several, "--format", "netcdf"] + common, capture_output=True, text=True)
    check("several station files: one scenarios_rain.nc",
          r.returncode == 0 and os.listdir(several) == ["scenarios_rain.nc"]
          and r.stdout.count("station ") >= 2,
          "%d %s %s" % (r.returncode, r.stderr, os.listdir(several)))
    ds = xr.open_dataset(os.path.join(several, "scenarios_rain.nc"))
    check("scenario dimension beside realization",
          dict(ds.pr.sizes) == {"scenario": 2, "realization": SERIES, "time": YEARS * 365}
          and list(ds.scenario.values) == order
          and all('code = "%s"' % c in t for c, t in zip(order, ds.station_file.values)),
          "%s %s" % (dict(ds.pr.sizes), list(ds.scenario.values)))
    for s, code in enumerate(order):
        alone = os.path.join(root, "alone-" + code)
        os.mkdir(alone)
        name = [n for n in codes if codes[n] == code][0]
        r = subprocess.run([batch, "--station-file", os.path.join(stations, name), "--dir", alone,
                            "--format", "netcdf"] + common, capture_output=True, text=True)
        with xr.open_dataset(os.path.join(alone, code + "_rain.nc")) as own:
            check("scenario %s equals its station's own run" % code,
                  r.returncode == 0 and np.array_equal(ds.pr.values[s], own.pr.values))
    problems = cf_problems(os.path.join(several, "scenarios_rain.nc"))
    check("CF conventions with scenarios", not problems, "; ".join(problems))
    ds.close()
    # Repeated in text: each station's own files, as its own run writes them.
    text_run = os.path.join(root, "several-tsv")
    os.mkdir(text_run)
    r = subprocess.run([batch, "--station-file"] +
                       [os.path.join(stations, n) for n in ("b-windhoek.toml", "a-other.toml")] +
                       ["--dir", text_run] + common, capture_output=True, text=True)
    check("several station files in tsv: every station's files",
          r.returncode == 0 and sorted(os.listdir(text_run)) == sorted(
              "%s_%d_rain.txt" % (c, i) for c in order for i in range(SERIES))
          and all(read_text(os.path.join(text_run, "681100_%d_rain.txt" % i))
                  == "\n".join("\t".join(y) for y in tsv[i]) + "\n" for i in range(SERIES)),
          "%d %s" % (r.returncode, r.stderr))
    # Refusals before anything is written; a failing scenario leaves no file.
    for args, what in (([os.path.join(stations, "b-windhoek.toml")] * 2, "681100"),
                       ([os.path.join(stations, "*.csv")], "matches no file")):
        empty = os.path.join(root, "refused-" + str(len(args)))
        os.mkdir(empty)
        r = subprocess.run([batch, "--station-file"] + args + ["--dir", empty, "--format",
                                                               "netcdf"] + common,
                           capture_output=True, text=True)
        check("refused with exit 2 naming %s" % what,
              r.returncode == 2 and what in r.stderr and os.listdir(empty) == [],
              "%d %s" % (r.returncode, r.stderr))
    # The second scenario's parameter file is malformed: found when its run starts.
    with open(os.path.join(stations, codes["b-windhoek.toml"] + ".txt"), "w") as f:
        f.write("title\n1 2 x\n")
    failing = os.path.join(root, "failing")
    os.mkdir(failing)
    r = subprocess.run([batch, "--station-file", os.path.join(stations, "*.toml"), "--dir",
                        failing, "--format", "netcdf"] + common, capture_output=True, text=True)
    check("a scenario that fails after another was written: exit 1, no file",
          r.returncode == 1 and os.listdir(failing) == [], "%d %s" % (r.returncode, r.stderr))

    # A station with temperature and radiation: CSV columns and NetCDF
    # variables of the same days; the rain of every format is the rain the
    # station writes without them.
    plain_station = os.path.join(root, "rain-only.toml")
    with open(weather_station) as f:
        text = f.read()
    with open(plain_station, "w") as f:
        f.write(text[:text.index("\n# Tmax and Tmin")] + "\n")
    weather = {}
    for name, station in (("weather", weather_station), ("rain-only", plain_station)):
        for fmt in ("tsv", "csv", "netcdf"):
            folder = os.path.join(root, "%s-%s" % (name, fmt))
            os.mkdir(folder)
            r = subprocess.run([batch, "--station-file", station, "--years", "3", "--series", "2",
                                "--seed", "5", "--dir", folder, "--format", fmt],
                               capture_output=True, text=True)
            check("%s %s runs" % (name, fmt), r.returncode == 0, r.stderr)
            weather[name, fmt] = folder
    code = text.split('code = "')[1].split('"')[0]
    same_rain = all(read_text(os.path.join(weather["weather", "tsv"], f))
                    == read_text(os.path.join(weather["rain-only", "tsv"], f))
                    for f in os.listdir(weather["weather", "tsv"]))
    check("the rain is the same with and without the weather", same_rain)
    frame = pd.read_csv(os.path.join(weather["weather", "csv"], "%s_0_rain.csv" % code))
    plain = pd.read_csv(os.path.join(weather["rain-only", "csv"], "%s_0_rain.csv" % code))
    check("csv has the weather columns after the rain",
          list(frame.columns) == ["year", "month", "day", "day_of_year", "rain_mm", "tmax_c",
                                  "tmin_c", "srad_mj"]
          and list(frame.rain_mm) == list(plain.rain_mm)
          and (frame.tmin_c <= frame.tmax_c).all(), str(list(frame.columns)))
    with xr.open_dataset(os.path.join(weather["weather", "netcdf"], code + "_rain.nc")) as ds:
        check("netcdf has tasmax, tasmin and rsds with CF units",
              ds.tasmax.attrs.get("units") == "degC" and ds.rsds.attrs.get("units") == "W m-2"
              and ds.tasmax.attrs.get("standard_name") == "air_temperature"
              and ds.attrs.get("station_latitude") == 52.1, str(ds))
        check("netcdf weather equals the csv's to a tenth",
              np.abs(ds.tasmax.values[0] - frame.tmax_c.values).max() <= 0.051
              and np.abs(ds.rsds.values[0] * 0.0864 - frame.srad_mj.values).max() <= 0.051)

    # Failures: an unknown format; a run that fails leaves no .nc file.
    bad = os.path.join(root, "bad")
    os.mkdir(bad)
    r = run(bad, "--format", "xls")
    check("unknown --format: exit 2 naming the option",
          r.returncode == 2 and "--format" in r.stderr, "%d %s" % (r.returncode, r.stderr))
    os.remove(os.path.join(bad, CODE + ".txt"))
    r = subprocess.run([batch, "--station", "4", "--years", "2", "--series", "2", "--seed", "1",
                        "--dir", bad, "--format", "netcdf"], capture_output=True, text=True)
    check("netcdf run without parameters: exit 1, no file left",
          r.returncode == 1 and os.listdir(bad) == [],
          "%d %s" % (r.returncode, os.listdir(bad)))

    # A disk that fills while the file is written (a file size limit, with
    # SIGXFSZ ignored): the system's reason, once, and the run stops there.
    full = os.path.join(root, "full")
    os.mkdir(full)
    shutil.copy(sample, os.path.join(full, CODE + ".txt"))
    r = subprocess.run(["bash", "-c", "trap '' XFSZ; ulimit -f 400; exec \"$@\"", "limit", batch,
                        "--station", "4", "--years", "3000", "--series", "20", "--seed", "1",
                        "--dir", full, "--format", "netcdf", "--threads", "1"],
                       capture_output=True, text=True)
    errors = [l for l in r.stderr.splitlines() if ": error: " in l]
    announced = r.stdout.count("Output is in file")
    check("netcdf on a full disk: the system's reason, one error, the run stops",
          r.returncode == 1 and len(errors) == 1 and "File too large" in errors[0]
          and "HDF error" not in r.stderr and announced < 20
          and sorted(os.listdir(full)) == [CODE + ".txt"],
          "%d %d %s %s" % (r.returncode, announced, r.stderr[-400:], os.listdir(full)))

finish()
