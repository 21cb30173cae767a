#!/usr/bin/env python3
"""A station of one's own in three commands, as the README shows them.

The observed Grand Junction record is fitted to a station file, 100 series of
30 years are generated from it and checked:

    rainseries-fit observed grand-junction.csv -o GrandJ.toml --model classic
    rainseries-batch --station-file GrandJ.toml --years 30 --series 100 --seed 1 --dir out
    rainseries-check --station-file GrandJ.toml out/GrandJ_*_rain.txt

The series files carry the station's code, their class shares follow the
record's, and the check runs and names the station. The check's verdict is the
model's, not the tools': its exit status is reported, and only an error (2)
fails this test.

Usage: own_station.py RAINSERIES_FIT RAINSERIES_BATCH RAINSERIES_CHECK RECORD
"""
import glob
import os
import subprocess
import sys
import tempfile
import tomllib

fit, batch, check_bin, record = (os.path.abspath(a) for a in sys.argv[1:5])
from harness import check, finish

# Largest difference allowed between a class's share of the 3000 generated
# years and its share of the record's complete years. The quotas let each 30-year
# series take up to ceil(30 share) years of a class, so the shares are not
# matched exactly.
TOLERANCE = 0.05

with tempfile.TemporaryDirectory() as d:
    os.mkdir(os.path.join(d, "out"))
    r = subprocess.run([fit, "observed", record, "-o", "GrandJ.toml", "--model", "classic"], cwd=d,
                       capture_output=True, text=True)
    check("the fit writes the station file", r.returncode == 0 and r.stderr == ""
          and "station file written: GrandJ.toml" in r.stdout, r.stderr)
    lines = r.stdout.splitlines()
    head = [i for i, l in enumerate(lines) if l.startswith("observed annual class shares")]
    observed = [float(v) for v in lines[head[0] + 2].split()] if head else []
    with open(os.path.join(d, "GrandJ.toml"), "rb") as f:
        station = tomllib.load(f)
    classes = station.get("classes", [])
    check("the station file: code, parameter file and the record's class shares",
          station.get("code") == "GrandJ" and station.get("params") == "GrandJ.txt"
          and len(observed) == 11 and observed[10] == 0 and len(classes) == 10
          and all(abs(c - o) < 0.0005 for c, o in zip(classes, observed)), "%s %s" % (station, observed))

    r = subprocess.run([batch, "--station-file", "GrandJ.toml", "--years", "30", "--series", "100",
                        "--seed", "1", "--dir", "out"], cwd=d, capture_output=True, text=True)
    check("the batch run succeeds", r.returncode == 0, r.stderr)
    names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(d, "out", "*")))
    check("100 series files GrandJ_0_rain.txt ... GrandJ_99_rain.txt",
          names == sorted("GrandJ_%d_rain.txt" % i for i in range(100)), str(names[:5]))
    counts = [0] * 10
    years = 0
    for name in names:
        with open(os.path.join(d, "out", name)) as f:
            rows = [l for l in f.read().split("\n") if l.strip()]
        years += len(rows)
        for row in rows:
            counts[min(int(sum(float(v) for v in row.split("\t")) / 100), 9)] += 1
    shares = [c / years for c in counts] if years else [0] * 10
    print("record shares    " + " ".join("%.3f" % c for c in classes))
    print("generated shares " + " ".join("%.3f" % s for s in shares))
    check("30 years in every file", years == 3000, str(years))
    check("the class shares follow the record's (within %g)" % TOLERANCE, len(classes) == 10 and
          all(abs(s - c) <= TOLERANCE for s, c in zip(shares, classes))
          and all(s == 0 for s, c in zip(shares, classes) if c == 0), str(shares))

    files = sorted(os.path.join("out", n) for n in names)
    r = subprocess.run([check_bin, "--station-file", "GrandJ.toml"] + files, cwd=d, capture_output=True, text=True)
    verdict = [l for l in r.stdout.splitlines() if l.startswith("verdict: ")]
    print("rainseries-check exit status %d: %s" % (r.returncode, verdict[-1] if verdict else r.stderr))
    check("the check runs and names the station", r.returncode in (0, 1) and len(verdict) == 1 and
          "station: grand-junction (station file 'GrandJ.toml', code GrandJ), scale factor 1, "
          "grand-junction's class table\n" in r.stdout and "series: 3000 years in 100 files" in r.stdout,
          r.stdout[:300] + r.stderr)

finish()
