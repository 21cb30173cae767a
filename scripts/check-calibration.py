#!/usr/bin/env python3
"""How often rainseries-check flags a series that is right: runs rainseries-batch
with many seeds and checks each series against the parameters that made it (a
parameter file of the program's own model, with and without quotas, and
station files of the markov model fitted to the Grand Junction record). With
the report's level of 1% for the report as a whole, about 1 report in 100 (or
fewer, as the tests are conservative) should show an OFF. Run on request:

    python3 scripts/check-calibration.py [SEEDS] [YEARS]

It builds nothing: run scripts/test-all.sh (or cmake --build build) first.
"""
import collections
import os
import shutil
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
batch = os.path.join(root, "build/apps/rainseries-batch")
check = os.path.join(root, "build/apps/rainseries-check")
fit = os.path.join(root, "build/apps/rainseries-fit")
seeds = int(sys.argv[1]) if len(sys.argv) > 1 else 50
years = int(sys.argv[2]) if len(sys.argv) > 2 else 2000

PWET = [0.3, 0.3, 0.25, 0.1, 0.03, 0.0, 0.0, 0.01, 0.02, 0.08, 0.15, 0.22]
params = "calibration station\n" + "\n".join(
    "%d 0 %g 0.12 0.05 90" % (m + 1, p) for m, p in enumerate(PWET)) + "\n"

record = os.path.join(root, "tests/data/grand-junction.csv")

# name, the station's options for both tools, the series file
setups = [("no quotas (fallback station)", ["--params", "Somewh.txt", "--station", "0"],
           "Somewh_0_rain.txt"),
          ("quotas and scale factor 1.3 (station 1)", ["--params", "680140.txt", "--station", "1"],
           "680140_0_rain.txt"),
          ("markov model of Grand Junction, its class table", ["--station-file", "gjq.toml"],
           "gjq_0_rain.txt"),
          ("markov model of Grand Junction, no class table", ["--station-file", "gjn.toml"],
           "gjn_0_rain.txt")]
with tempfile.TemporaryDirectory() as d:
    with open(os.path.join(d, "Somewh.txt"), "w") as f:
        f.write(params)
    shutil.copy(os.path.join(root, "samples/681100.txt"), os.path.join(d, "680140.txt"))
    for code, more in (("gjq", []), ("gjn", ["--no-classes"])):
        subprocess.run([fit, "observed", record, "-o", code + ".toml"] + more, cwd=d,
                       capture_output=True, check=True)
    for name, station, series in setups:
        flagged = 0
        which = collections.Counter()
        tests = 0
        for seed in range(1, seeds + 1):
            batch_station = [a for a in station if a != "--params" and not a.endswith(".txt")]
            subprocess.run([batch] + batch_station + ["--years", str(years), "--series", "1",
                            "--seed", str(seed)], cwd=d, capture_output=True, check=True)
            r = subprocess.run([check] + station + [series], cwd=d, capture_output=True, text=True)
            line = [l for l in r.stdout.splitlines() if l.startswith("verdict: ")][-1]
            tests = int(r.stdout.split("tests: ")[1].split()[0])
            if r.returncode == 1:
                flagged += 1
                for item in line.split("OFF: ")[1].split(", "):
                    which[item] += 1
            elif r.returncode != 0:
                sys.exit("check failed: " + r.stderr)
        print("%s: %d of %d reports (%d years, %d tests each) show an OFF%s"
              % (name, flagged, seeds, years, tests,
                 ": " + ", ".join("%s (%d)" % kv for kv in which.most_common()) if which else ""))
