#!/usr/bin/env python3
"""Dated series: the standard calendar in CSV and NetCDF, and the crop models'
weather files (APSIM .met, DSSAT .WTH) read back by readers written from the
formats' published descriptions, for stations fitted to De Bilt (KNMI, CC BY
4.0: see tests/data/README.md) and to Merced.

APSIM .met: a [section] line, comment lines starting with "!", constants
"name = value (unit)", then a line of column names, a line of units in
parentheses and one whitespace-separated row a day (year, day of the year).

DSSAT .WTH: "*WEATHER" (or "$WEATHER" for seven-digit dates) on the first
line, "!" comments, "@" lines naming the columns of the line below, each
value right-aligned to the end of its name: the site line (INSI, LAT, LONG,
ELEV, TAV, AMP, REFHT, WNDHT) and a row a day (@DATE yyddd or yyyyddd).

Usage: dated_formats.py RAINSERIES_BATCH RAINSERIES_FIT DATA_DIR
"""
import calendar
import datetime
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
import pandas as pd

from harness import check, finish

batch, fit, data = (os.path.abspath(a) for a in sys.argv[1:4])
SEED = 11


def run(folder, station, *extra):
    return subprocess.run([batch, "--station-file", station, "--seed", str(SEED), "--dir", folder]
                          + list(extra), capture_output=True, text=True)


def read_apsim(path):
    """Constants and daily rows of an APSIM .met file."""
    constants, names, units, rows = {}, None, None, []
    with open(path) as f:
        lines = [line.rstrip("\n") for line in f]
    if not re.fullmatch(r"\[[^\]]+\]", lines[0].strip()):
        raise ValueError("first line is not a [section]")
    for number, line in enumerate(lines[1:], start=2):
        text = line.split("!")[0].strip()
        if not text:
            continue
        m = re.fullmatch(r"(\w+)\s*=\s*(\S+)(\s*\(.*\))?", text)
        if m and names is None:
            constants[m.group(1).lower()] = float(m.group(2))
        elif names is None:
            names = text.lower().split()
        elif units is None:
            units = text.split()
            if len(units) != len(names) or not all(re.fullmatch(r"\(.*\)", u) for u in units):
                raise ValueError("line %d: units do not match the columns" % number)
        else:
            fields = text.split()
            if len(fields) != len(names):
                raise ValueError("line %d: %d fields for %d columns" %
                                 (number, len(fields), len(names)))
            rows.append([float(x) for x in fields])
    frame = pd.DataFrame(rows, columns=names)
    return constants, dict(zip(names, units)), frame


def fixed_fields(header, line):
    """Values of `line` under the names of an @ `header`, each ending where its name ends."""
    names = [(m.group(0), m.end()) for m in re.finditer(r"[^\s@]+", header)]
    values, start = {}, 0
    for name, end in names:
        values[name] = line[start:end].strip()
        start = end
    if line[start:].strip():
        raise ValueError("text beyond the last column: %r" % line)
    return values


def read_dssat(path):
    """Site values and daily rows (with dates) of a DSSAT .WTH file."""
    with open(path) as f:
        lines = [line.rstrip("\n") for line in f]
    if not (lines[0].startswith("*WEATHER") or lines[0].startswith("$WEATHER")):
        raise ValueError("first line is not *WEATHER or $WEATHER")
    long_dates = lines[0].startswith("$")
    site, rows, header = None, [], None
    for line in lines[1:]:
        if not line.strip() or line.startswith("!"):
            continue
        if line.startswith("@"):
            header = line
            continue
        fields = fixed_fields(header, line)
        if "INSI" in fields:
            site = fields
            continue
        date = fields["DATE"]
        if len(date) != (7 if long_dates else 5) or not date.isdigit():
            raise ValueError("date %r" % date)
        rows.append([int(date[:-3]), int(date[-3:])] +
                    [float(fields[k]) for k in ("SRAD", "TMAX", "TMIN", "RAIN")])
    return site, long_dates, pd.DataFrame(rows, columns=["yy", "day", "srad", "tmax", "tmin",
                                                         "rain"])


def dates_of(first_year, years):
    start = datetime.date(first_year, 1, 1)
    return [start + datetime.timedelta(days=k)
            for k in range((datetime.date(first_year + years, 1, 1) - start).days)]


def tav_amp(frame, dates):
    mean = (frame["maxt"] + frame["mint"]).to_numpy() / 2
    months = np.array([d.month for d in dates])
    monthly = [mean[months == m].mean() for m in range(1, 13)]
    return np.mean(monthly), max(monthly) - min(monthly)


with tempfile.TemporaryDirectory() as tmp:
    merced = os.path.join(tmp, "Merced.toml")
    r = subprocess.run([fit, "observed", os.path.join(data, "merced.csv"), "-o", merced,
                        "--latitude", "37.29", "--longitude", "-120.48", "--elevation", "47"],
                       capture_output=True, text=True)
    check("Merced fitted with its temperature", r.returncode == 0, r.stderr)
    stations = {"de-bilt": os.path.join(data, "de-bilt-weather.toml"), "Merced": merced}
    codes = {}
    for label, station in stations.items():
        with open(station) as f:
            codes[label] = re.search(r'^code = "([^"]+)"', f.read(), re.M).group(1)

    FIRST, YEARS = 1898, 8  # 1900 is no leap year, 1904 is
    for label, station in stations.items():
        out = os.path.join(tmp, label)
        os.mkdir(out)
        code = codes[label]
        dated = ["--years", str(YEARS), "--series", "2", "--calendar", "standard",
                 "--start-year", str(FIRST)]
        for fmt in ("apsim", "dssat", "csv"):
            r = run(out, station, "--format", fmt, *dated)
            check("%s: --format %s runs" % (label, fmt), r.returncode == 0, r.stderr)
        dates = dates_of(FIRST, YEARS)
        csv = pd.read_csv(os.path.join(out, code + "_1_rain.csv"))

        constants, units, met = read_apsim(os.path.join(out, code + "_1_weather.met"))
        check("%s .met: the columns and units" % label,
              list(met.columns) == ["year", "day", "radn", "maxt", "mint", "rain"] and
              units["radn"] == "(MJ/m^2)" and units["maxt"] == "(oC)" and units["rain"] == "(mm)",
              str(units))
        check("%s .met: a row for every day of the dated years" % label,
              len(met) == len(dates) and
              list(zip(met["year"].astype(int), met["day"].astype(int))) ==
              [(d.year, d.timetuple().tm_yday) for d in dates])
        feb29 = [d.year for d in dates if d.month == 2 and d.day == 29]
        check("%s: 29 February exactly in the leap years" % label,
              feb29 == [y for y in range(FIRST, FIRST + YEARS) if calendar.isleap(y)] and
              1900 not in feb29 and 1904 in feb29 and
              (met.groupby("year").size() == [366 if calendar.isleap(y) else 365
                                                for y in range(FIRST, FIRST + YEARS)]).all())
        tav, amp = tav_amp(met, dates)
        check("%s .met: latitude, tav and amp" % label,
              "latitude" in constants and abs(constants["tav"] - tav) < 0.01 and
              abs(constants["amp"] - amp) < 0.01,
              "%s against tav %.3f amp %.3f" % (constants, tav, amp))
        check("%s .met: Tmin <= Tmax, radiation above 0, rain not below 0" % label,
              (met["mint"] <= met["maxt"]).all() and (met["radn"] > 0).all() and
              (met["rain"] >= 0).all())
        check("%s .met: the values of the CSV file, to a tenth" % label,
              np.allclose(met["rain"], csv["rain_mm"], atol=0.051) and
              np.allclose(met["maxt"], csv["tmax_c"], atol=1e-9) and
              np.allclose(met["radn"], csv["srad_mj"], atol=1e-9))

        site, long_dates, wth = read_dssat(os.path.join(out, code + "_1_weather.WTH"))
        check("%s .WTH: the site line" % label,
              len(site["INSI"]) == 4 and abs(float(site["TAV"]) - tav) < 0.06 and
              abs(float(site["AMP"]) - amp) < 0.06 and float(site["LAT"]) != 0 and
              float(site["REFHT"]) == -99, str(site))
        check("%s .WTH: yyddd dates of the dated years" % label,
              not long_dates and
              list(zip(wth["yy"], wth["day"])) ==
              [(d.year % 100, d.timetuple().tm_yday) for d in dates])
        check("%s .WTH: the values of the .met file" % label,
              np.allclose(wth[["srad", "tmax", "tmin", "rain"]].to_numpy(),
                          met[["radn", "maxt", "mint", "rain"]].to_numpy(), atol=1e-9))

    # The leap days are added: the model's 365 days keep their rain.
    out = os.path.join(tmp, "days")
    os.mkdir(out)
    station = stations["de-bilt"]
    r1 = run(out, station, "--years", "6", "--series", "1", "--format", "csv", "--first-index",
             "0")
    os.rename(os.path.join(out, codes["de-bilt"] + "_0_rain.csv"), os.path.join(out, "noleap.csv"))
    r2 = run(out, station, "--years", "6", "--series", "1", "--format", "csv", "--calendar",
             "standard", "--start-year", "2000")
    noleap = pd.read_csv(os.path.join(out, "noleap.csv"))
    dated = pd.read_csv(os.path.join(out, codes["de-bilt"] + "_0_rain.csv"))
    kept = dated[~((dated["month"] == 2) & (dated["day"] == 29))]
    check("the standard calendar keeps every day's rain of the model's years",
          r1.returncode == 0 and r2.returncode == 0 and
          list(noleap.columns) == ["year", "month", "day", "day_of_year", "rain_mm", "tmax_c",
                                   "tmin_c", "srad_mj"] and
          list(dated.columns[:2]) == ["date", "year"] and
          len(dated) == 6 * 365 + 2 and
          (kept["rain_mm"].to_numpy() == noleap["rain_mm"].to_numpy()).all() and
          (pd.to_datetime(dated["date"]) ==
           pd.date_range("2000-01-01", "2005-12-31", freq="D")).all())

    # More than 100 years: four-digit years, $WEATHER.
    r = run(out, station, "--years", "101", "--series", "1", "--format", "dssat", "--calendar",
            "standard", "--start-year", "1950")
    site, long_dates, wth = read_dssat(os.path.join(out, codes["de-bilt"] + "_0_weather.WTH"))
    check("a .WTH file of 101 years has yyyyddd dates",
          r.returncode == 0 and long_dates and wth["yy"].iloc[0] == 1950 and
          wth["yy"].iloc[-1] == 2050 and len(wth) == len(dates_of(1950, 101)))

    # NetCDF on the standard calendar, when this build has it.
    r = run(out, station, "--years", "5", "--series", "2", "--format", "netcdf", "--calendar",
            "standard", "--start-year", "2003")
    if r.returncode == 0:
        import xarray as xr
        with xr.open_dataset(os.path.join(out, codes["de-bilt"] + "_rain.nc")) as ds:
            times = pd.to_datetime(ds["time"].values)
            check("NetCDF: the standard calendar's days",
                  ds["time"].attrs.get("calendar", ds["time"].encoding.get("calendar")) ==
                  "standard" and
                  (times == pd.date_range("2003-01-01", "2007-12-31", freq="D")).all() and
                  ds["pr"].shape == (2, len(times)) and ds["tasmax"].shape == ds["pr"].shape)
            r = run(out, station, "--years", "5", "--series", "2", "--format", "csv",
                    "--calendar", "standard", "--start-year", "2003")
            second = pd.read_csv(os.path.join(out, codes["de-bilt"] + "_1_rain.csv"))
            check("NetCDF: the CSV file's values",
                  np.allclose(ds["pr"].values[1], second["rain_mm"], rtol=1e-5) and
                  np.allclose(ds["tasmax"].values[1], second["tmax_c"], atol=0.051))
    else:
        check("NetCDF: not built here", "no NetCDF output" in r.stderr, r.stderr)

    # Requests that cannot be used.
    gj = os.path.join(tmp, "rain-only.toml")
    with open(station) as f, open(gj, "w") as g:
        g.write(f.read().split("[temperature]")[0].replace('code = "', 'code = "rainonly'))
    refusals = [
        (["--format", "apsim", "--years", "2", "--series", "1"], "standard calendar"),
        (["--calendar", "standard", "--years", "2", "--series", "1"], "--start-year"),
        (["--start-year", "2000", "--years", "2", "--series", "1"], "--calendar standard"),
        (["--calendar", "standard", "--start-year", "1500", "--years", "2", "--series", "1"],
         "1583"),
        (["--calendar", "standard", "--start-year", "9999", "--years", "2", "--series", "1"],
         "9999"),
    ]
    for extra, words in refusals:
        r = run(out, station, *extra)
        check("refused: %s" % " ".join(extra),
              r.returncode == 2 and words in r.stderr and
              r.stderr.startswith("rainseries-batch: error:"), r.stderr)
    r = run(out, gj, "--format", "dssat", "--calendar", "standard", "--start-year", "2000",
            "--years", "2", "--series", "1")
    check("refused: a station without temperature in the dssat format",
          r.returncode == 2 and "no temperature and radiation" in r.stderr and
          not [n for n in os.listdir(out) if n.startswith("rainonly")], r.stderr)

finish()
