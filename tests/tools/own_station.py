#!/usr/bin/env python3
"""A station of one's own in three commands, as the README shows them.

The commands of the README's section "Your own station in three commands" are
run as written there, in a fresh folder holding the record at the path they
name: the observed Grand Junction record is fitted to a station file, 100
series of 30 years are generated from it and checked against the model and the
record. The series files carry the station's code, their class shares follow
the record's, and the check runs and names the station. The check's verdict is
the model's, not the tools': its exit status is reported, and only an error (2)
fails this test.

Usage: own_station.py RAINSERIES_FIT RAINSERIES_BATCH RAINSERIES_CHECK RECORD README
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import tomllib

fit, batch, check_bin, record, readme = (os.path.abspath(a) for a in sys.argv[1:6])
from harness import check, finish

# The recipe: the lines of the first code block of the README's section (a
# fenced block, as tools.doc_examples runs it), the tools' names replaced by the
# built tools.
with open(readme) as f:
    text = f.read()
heading = re.search(r"^#+ Your own station in three commands\n", text, re.M)
section = text[heading.end():] if heading else ""
fence = re.search(r"^```sh\n(.*?)^```$", section, re.M | re.S)
recipe = [line.strip() for line in fence.group(1).splitlines()] if fence else []
tools = {"rainseries-fit": fit, "rainseries-batch": batch, "rainseries-check": check_bin}

# Largest difference allowed between a class's share of the 3000 generated
# years and its share of the record's complete years. The quotas let each 30-year
# series take up to ceil(30 share) years of a class, so the shares are not
# matched exactly.
TOLERANCE = 0.05

def run(line, cwd):
    """Runs one line of the recipe with the built tools, in a shell (for its glob)."""
    words = line.split(" ", 1)
    command = tools.get(words[0], words[0]) + (" " + words[1] if len(words) > 1 else "")
    return subprocess.run(command, shell=True, cwd=cwd, capture_output=True, text=True)


check("the recipe is four lines: fit, folder, batch run, check",
      len(recipe) == 4 and recipe[0].startswith("rainseries-fit observed ")
      and recipe[1].startswith("mkdir") and recipe[2].startswith("rainseries-batch ")
      and recipe[3].startswith("rainseries-check "), str(recipe))

with tempfile.TemporaryDirectory() as d:
    os.makedirs(os.path.join(d, "tests", "data"))
    shutil.copy(record, os.path.join(d, "tests", "data", "grand-junction.csv"))
    r = run(recipe[0], d)
    check("the fit writes the station file", r.returncode == 0 and r.stderr == ""
          and "station file written: GrandJ.toml" in r.stdout, r.stderr)
    with open(os.path.join(d, "GrandJ.toml"), "rb") as f:
        station = tomllib.load(f)
    classes = station.get("classes", [])
    check("the station file: code, the markov model and the record's class shares",
          station.get("code") == "GrandJ" and station.get("model") == "markov"
          and len(classes) == 10 and sum(classes) > 0.98, str(station))

    r = run(recipe[1], d)
    check("the folder is made", r.returncode == 0 and os.path.isdir(os.path.join(d, "out")), r.stderr)
    r = run(recipe[2], d)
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

    r = run(recipe[3], d)
    verdict = [l for l in r.stdout.splitlines() if l.startswith("verdict: ")]
    observed_verdict = [l for l in r.stdout.splitlines() if l.startswith("observed: ")]
    print("rainseries-check exit status %d: %s; %s" % (
        r.returncode, verdict[0] if verdict else r.stderr, observed_verdict[-1] if observed_verdict else ""))
    check("the check runs, names the station and compares with the record",
          r.returncode in (0, 1) and len(verdict) >= 1 and len(observed_verdict) == 1 and
          "station: grand-junction (station file 'GrandJ.toml', code GrandJ), scale factor 1, "
          "grand-junction's class table\n" in r.stdout and "series: 3000 years in 100 files" in r.stdout,
          r.stdout[:300] + r.stderr)

finish()
