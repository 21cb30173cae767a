#!/usr/bin/env python3
"""rainseries-batch against the interactive program.

For each case the interactive program runs in one folder with its answers on
standard input; it seeds from the clock, so the Unix seconds before and after the
run bound its seed. rainseries-batch then runs in a fresh copy of the folder with
each seed of that range; one of them must give the same standard output after the
dialogue, the same standard error (but for the program's name), the same exit
status and the same files, byte for byte.

Usage: batch_vs_interactive.py RAINSERIES RAINSERIES_BATCH SAMPLE_PARAMS
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

interactive, batch, sample = (os.path.abspath(a) for a in sys.argv[1:4])
with open(sample, "rb") as f:
    SAMPLE = f.read()

# A small hand-made parameter file: a wet summer and a dry winter, with a rate
# distribution whose lower tail reaches below 0 (days of 0 mm among the wet ones).
SMALL = b"hand-made test station\n" + b"".join(
    b"%d 0 %.3f 0.08 0.04 90\n" % (m, p)
    for m, p in zip(range(1, 13), [0.3, 0.3, 0.25, 0.1, 0.03, 0.01, 0.01, 0.01, 0.02, 0.08, 0.15, 0.22]))
MALFORMED = b"header\n1 0 0.3 0.1 0.03 120\n2 0 0.3 zero 0.03 120\n"

# name, station, years, series, files in the folder, expected exit status
CASES = [
    ("fallback station, no quotas", 0, 4, 2, {"Somewh.txt": SMALL}, 0),
    ("scale factor 1.3 and quotas (Grootfontein)", 1, 6, 1, {"680140.txt": SAMPLE}, 0),
    ("quotas 300-400 mm only (ErichC)", 14, 5, 2, {"ErichC.txt": SAMPLE}, 0),
    ("missing parameter file (Windhoek)", 4, 3, 2, {"680140.txt": SAMPLE}, 1),
    ("malformed parameter file (Gellap)", 9, 3, 1, {"Gellap.txt": MALFORMED}, 1),
    ("no series requested", 2, 3, 0, {"680180.txt": SMALL}, 0),
]

DIALOGUE_END = b"Enter number of time series (=files) you want to have:\n"


def folder_contents(path):
    out = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as f:
            out[name] = f.read()
    return out


def prepare(root, name, files):
    d = os.path.join(root, name)
    os.mkdir(d)
    for fname, data in files.items():
        with open(os.path.join(d, fname), "wb") as f:
            f.write(data)
    return d


failures = 0
with tempfile.TemporaryDirectory() as root:
    for i, (name, station, years, series, files, status) in enumerate(CASES):
        work = prepare(root, "interactive%d" % i, files)
        answers = b"%d\n%d\n%d\n" % (station, years, series)
        before = int(time.time())
        ran = subprocess.run([interactive], cwd=work, input=answers, capture_output=True)
        after = int(time.time())
        if ran.returncode != status:
            print("FAIL %s: interactive exit status %d, expected %d" % (name, ran.returncode, status))
            failures += 1
            continue
        cut = ran.stdout.find(DIALOGUE_END)
        assert cut >= 0, ran.stdout
        want_stdout = ran.stdout[cut + len(DIALOGUE_END):]
        want_stderr = ran.stderr.replace(b"rainseries: ", b"rainseries-batch: ")
        want_files = folder_contents(work)
        matched = None
        for seed in range(before, after + 1):
            bwork = prepare(root, "batch%d-%d" % (i, seed), files)
            b = subprocess.run([batch, "--station", str(station), "--years", str(years),
                                "--series", str(series), "--seed", str(seed)],
                               cwd=bwork, capture_output=True)
            first, _, rest = b.stdout.partition(b"\n")
            if first != b"seed %d" % seed:
                print("FAIL %s: first line %r is not the seed %d" % (name, first, seed))
                failures += 1
                break
            # The batch tool's own warnings (parameters, years beyond the
            # classes) are not the interactive program's.
            errors = b"".join(l for l in b.stderr.splitlines(True)
                              if not l.startswith(b"rainseries-batch: warning: "))
            if (rest == want_stdout and errors == want_stderr and b.returncode == status
                    and folder_contents(bwork) == want_files):
                matched = seed
                break
        if matched is None:
            print("FAIL %s: no seed in %d..%d reproduces the interactive run" % (name, before, after))
            failures += 1
        else:
            wrote = len(want_files) - len(files)
            print("ok   %s: seed %d, %d series files, exit %d" % (name, matched, wrote, status))

    # The files of a run depend on the seed: two seeds must not agree.
    a = prepare(root, "seedA", {"Somewh.txt": SMALL})
    b = prepare(root, "seedB", {"Somewh.txt": SMALL})
    for d, seed in ((a, "1"), (b, "2")):
        subprocess.run([batch, "--station", "0", "--years", "3", "--series", "1", "--seed", seed],
                       cwd=d, capture_output=True, check=True)
    if folder_contents(a) == folder_contents(b):
        print("FAIL seeds 1 and 2 give the same series")
        failures += 1
    else:
        print("ok   seeds 1 and 2 give different series")

print("%d passed, %d failed" % (len(CASES) + 1 - failures, failures))
sys.exit(1 if failures else 0)
