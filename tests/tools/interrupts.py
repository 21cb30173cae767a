#!/usr/bin/env python3
"""Interrupted programs leave nothing behind, and runs that share a folder do
not write each other's files.

Each program (the interactive one, rainseries-batch in every format,
rainseries-check writing a report, rainseries-fit) is started RUNS times and
sent SIGINT, SIGTERM, SIGHUP or SIGPIPE after a random moment; afterwards no
temporary file and no lock file may be left, the exit status is 128 + the
signal (or 0 when the program ended first), and a series file announced on
standard output is either there or named on standard error as not written. The
batch tool's seed line is out before it generates. Two batch runs started
together into one folder: one writes, the other stops with status 2 naming it.

Usage: interrupts.py RAINSERIES RAINSERIES_BATCH RAINSERIES_CHECK RAINSERIES_FIT
                     SAMPLE_PARAMS RECORD   (RUNS: environment, default 100)
"""
import glob
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

program, batch, check_bin, fit, sample, record = (os.path.abspath(a) for a in sys.argv[1:7])
from harness import check, finish

RUNS = int(os.environ.get("RUNS", "100"))
SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE]
rng = random.Random(int(os.environ.get("INTERRUPT_SEED", "20261215")))
print("seed of the interrupts: %s" % os.environ.get("INTERRUPT_SEED", "20261215"))


def leftovers(folder):
    """Temporary and lock files anywhere under `folder`."""
    found = []
    for root, _, files in os.walk(folder):
        found += [os.path.join(root, f) for f in files if f.endswith((".tmp", ".lock"))]
    return found


def interrupt(name, command, folder, stdin=None, runs=RUNS):
    """Starts `command` in `folder` `runs` times, each interrupted at a random moment."""
    bad = []
    statuses = {}
    for run in range(runs):
        sig = rng.choice(SIGNALS)
        p = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        if stdin is not None:
            p.stdin.write(stdin.encode())
        p.stdin.close()
        p.stdin = None
        time.sleep(rng.uniform(0.0, 0.25))
        try:
            p.send_signal(sig)
        except ProcessLookupError:
            pass
        out, err = p.communicate()
        out, err = out.decode(errors="replace"), err.decode(errors="replace")
        statuses[p.returncode] = statuses.get(p.returncode, 0) + 1
        left = leftovers(folder)
        if left:
            bad.append("run %d (%s): left %s" % (run, sig.name, left))
            for f in left:
                os.remove(f)
        if p.returncode not in (0, 128 + sig) and not (p.returncode < 0 and -p.returncode == sig):
            bad.append("run %d (%s): exit status %d: %s" % (run, sig.name, p.returncode, err[-300:]))
        for announced in re.findall(r"Output is in file'([^']+)'", out):
            there = os.path.exists(os.path.join(folder, announced))
            if not there and announced not in err:
                bad.append("run %d (%s): %s announced, not written, not named: %s" %
                           (run, sig.name, announced, err[-300:]))
    check("%s: %d interrupted runs leave no temporary or lock file and end with 128 + the signal"
          % (name, runs), not bad, "; ".join(bad[:5]))
    print("  exit statuses: %s" % ", ".join("%d: %d" % kv for kv in sorted(statuses.items())))


with tempfile.TemporaryDirectory() as d:
    shutil.copy(sample, os.path.join(d, "681100.txt"))
    shutil.copy(record, os.path.join(d, "record.csv"))
    # The interactive program: Windhoek, years long enough to be caught writing.
    interrupt("rainseries", [program], d, stdin="4\n3000\n3\n")
    for fmt in ("tsv", "csv", "netcdf"):
        interrupt("rainseries-batch --format " + fmt,
                  [batch, "--station", "4", "--years", "3000", "--series", "3", "--seed", "1",
                   "--format", fmt, "--dir", "."], d)
    series = subprocess.run([batch, "--station", "4", "--years", "400", "--series", "2", "--seed",
                             "2", "--dir", "."], cwd=d, capture_output=True)
    files = sorted(glob.glob(os.path.join(d, "681100_*_rain.txt")))
    interrupt("rainseries-check --report",
              [check_bin, "--params", "681100.txt", "--report", "report.html"] + files, d)
    interrupt("rainseries-fit", [fit, "observed", "record.csv", "-o", "GJ.toml", "--validate"], d)

    # The seed line is out before the series are generated.
    out_path = os.path.join(d, "log.txt")
    with open(out_path, "w") as log:
        p = subprocess.Popen([batch, "--station", "4", "--years", "200000", "--series", "1",
                              "--dir", "."], cwd=d, stdout=log, stderr=subprocess.PIPE)
        time.sleep(0.3)
        p.send_signal(signal.SIGTERM)
        p.communicate()
    with open(out_path) as log:
        text = log.read()
    check("an interrupted batch run's log keeps its seed line",
          re.match(r"seed \d+\n", text) is not None and p.returncode == 143, repr(text[:80]))

with tempfile.TemporaryDirectory() as d:
    shutil.copy(sample, os.path.join(d, "681100.txt"))
    # Two runs started together into one folder, with different seeds.
    runs = [subprocess.Popen([batch, "--station", "4", "--years", "4000", "--series", "2",
                              "--seed", str(seed), "--dir", "."], cwd=d, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True) for seed in (5, 6)]
    results = [p.communicate() + (p.returncode, p.pid) for p in runs]
    statuses = sorted(r[2] for r in results)
    stopped = [r for r in results if r[2] == 2]
    wrote = [r for r in results if r[2] == 0]
    check("two runs into one folder: one writes, the other stops with status 2",
          statuses == [0, 2], str([(r[2], r[1][-200:]) for r in results]))
    if len(stopped) == 1 and len(wrote) == 1:
        check("the run that stops names the other and writes nothing",
              "being written by another run (process %d" % wrote[0][3] in stopped[0][1]
              and "Output is in file" not in stopped[0][0], stopped[0][1])
        seed = re.match(r"seed (\d+)", wrote[0][0]).group(1)
        with tempfile.TemporaryDirectory() as alone:
            shutil.copy(sample, os.path.join(alone, "681100.txt"))
            subprocess.run([batch, "--station", "4", "--years", "4000", "--series", "2", "--seed",
                            seed, "--dir", "."], cwd=alone, capture_output=True)
            same = all(open(os.path.join(d, n), "rb").read() ==
                       open(os.path.join(alone, n), "rb").read()
                       for n in ("681100_0_rain.txt", "681100_1_rain.txt"))
        check("the files are the writing run's alone", same)
    check("no lock file is left", not leftovers(d), str(leftovers(d)))

finish()
