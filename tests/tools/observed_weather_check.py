#!/usr/bin/env python3
"""rainseries-check --observed with a station that has temperature and radiation.

Series of the De Bilt station file (fitted with its weather; data derived from
KNMI's record, CC BY 4.0, see tests/data/README.md) are made by rainseries-batch
with a seed and checked against the De Bilt record: with --seed the report
gains the 192 temperature and radiation rows, the same as the CSV files' run
would give; without it, one line says why they are left out and the rain's
report is otherwise the same; --seed without --observed is refused (2). With
--drop-flagged, a frost night put into the record's July is dropped from it and
the report says so; --drop-flagged without --observed is refused (2).

Usage: observed_weather_check.py RAINSERIES_BATCH RAINSERIES_CHECK STATION_FILE RECORD
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

from harness import check, finish

batch, check_bin, station, record = (os.path.abspath(a) for a in sys.argv[1:5])
SEED = 3

with tempfile.TemporaryDirectory() as folder:
    made = subprocess.run([batch, "--station-file", station, "--years", "41", "--series", "3",
                           "--seed", str(SEED), "--first-index", "2", "--dir", folder],
                          capture_output=True, text=True)
    check("batch runs", made.returncode == 0, made.stderr)
    files = sorted(glob.glob(os.path.join(folder, "*_rain.txt")))
    base = [check_bin, "--station-file", station, "--observed", record]

    seeded = subprocess.run(base + ["--seed", str(SEED)] + files, capture_output=True, text=True)
    check("seeded check runs", seeded.returncode in (0, 1), seeded.stderr)
    out = seeded.stdout
    closing = re.search(r"^temperature and radiation: (?:all (\d+) statistics ok|(\d+) OFF, "
                        r"(\d+) weak of (\d+) statistics)$", out, re.M)
    check("192 weather rows", closing is not None and "192" in closing.groups(), out[-2000:])
    check("weather made again from the seed", "made again from seed 3" in out)
    rows = re.findall(r"^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (Tmax|Tmin|Tmax-Tmin|"
                      r"frost|radiation).* (ok|weak|OFF)$", out, re.M)
    check("every weather row has its verdict", len(rows) == 192, str(len(rows)))
    off = sum(1 for r in rows if r[2] == "OFF")
    check("exit status follows the OFF rows",
          (seeded.returncode == 1) == (off > 0 or "OFF:" in out), str(seeded.returncode))

    unseeded = subprocess.run(base + files, capture_output=True, text=True)
    check("unseeded check runs", unseeded.returncode in (0, 1), unseeded.stderr)
    check("without the seed one line says why",
          "no temperature and radiation rows: the station has a weather model, but the seed"
          in unseeded.stdout)
    check("without the seed the rain's report is the same",
          unseeded.stdout.split("\nTemperature and radiation")[0] ==
          out.split("\nTemperature and radiation")[0])

    refused = subprocess.run([check_bin, "--station-file", station, "--seed", "3"] + files,
                             capture_output=True, text=True)
    check("--seed without --observed is refused", refused.returncode == 2 and
          "--seed" in refused.stderr, refused.stderr)

    # A frost night in July: quality control flags it, --drop-flagged drops it.
    faulty = os.path.join(folder, "faulty.csv")
    with open(record, encoding="utf-8") as given, open(faulty, "w", encoding="utf-8") as out_file:
        for line in given:
            if line.startswith("2003-07-20,"):
                fields = line.rstrip("\n").split(",")
                fields[3] = "-3.0"
                line = ",".join(fields) + "\n"
            out_file.write(line)
    dropped = subprocess.run([check_bin, "--station-file", station, "--observed", faulty,
                              "--drop-flagged", "--seed", str(SEED)] + files,
                             capture_output=True, text=True)
    check("check with --drop-flagged runs", dropped.returncode in (0, 1), dropped.stderr)
    check("the report says what was dropped",
          "\ndropped from the record: 0 flagged months, 0 observed days; 1 flagged temperature\n"
          in dropped.stdout, dropped.stdout[:1500])
    kept = subprocess.run([check_bin, "--station-file", station, "--observed", faulty,
                           "--seed", str(SEED)] + files, capture_output=True, text=True)
    july = lambda text: re.search(r"^Jul frost-day share .*$", text, re.M)
    check("the frost night counts in July only when kept",
          july(kept.stdout) is not None and july(dropped.stdout) is not None and
          july(kept.stdout).group(0) != july(dropped.stdout).group(0) and
          july(dropped.stdout).group(0) == july(out).group(0),
          f"{july(kept.stdout)} {july(dropped.stdout)}")
    refused = subprocess.run([check_bin, "--station-file", station, "--drop-flagged"] + files,
                             capture_output=True, text=True)
    check("--drop-flagged without --observed is refused", refused.returncode == 2 and
          "--drop-flagged" in refused.stderr, refused.stderr)

finish()
