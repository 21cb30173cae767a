#!/usr/bin/env python3
"""rainseries-batch's command line: usage, bad and missing options, the seed line.

Usage: batch_options.py RAINSERIES_BATCH SAMPLE_PARAMS
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

batch, sample = (os.path.abspath(a) for a in sys.argv[1:3])
from harness import check, finish


with tempfile.TemporaryDirectory() as root:
    shutil.copy(sample, os.path.join(root, "Somewh.txt"))
    base = ["--station", "0", "--years", "2", "--series", "1"]
    # name, arguments, text the error must contain (it names the option)
    bad = [
        ("missing --station", ["--years", "2", "--series", "1"], "--station"),
        ("missing --years", ["--station", "0", "--series", "1"], "--years"),
        ("missing --series", ["--station", "0", "--years", "2"], "--series"),
        ("--station not a number", ["--station", "x1", "--years", "2", "--series", "1"], "--station"),
        ("--years not a number", ["--station", "0", "--years", "3.5", "--series", "1"], "--years"),
        ("--years 0", ["--station", "0", "--years", "0", "--series", "1"], "--years"),
        ("--years negative", ["--station", "0", "--years", "-4", "--series", "1"], "--years"),
        ("--series negative", ["--station", "0", "--years", "2", "--series", "-1"], "--series"),
        ("--seed negative", base + ["--seed", "-5"], "--seed"),
        ("--seed not a number", base + ["--seed", "noon"], "--seed"),
        ("--seed without value", base + ["--seed"], "--seed"),
        ("--dir missing folder", base + ["--dir", os.path.join(root, "nowhere")], "--dir"),
        ("unknown option", base + ["--colour", "red"], "unknown option '--colour' (see --help)"),
        ("misspelt option", ["--stations", "4", "--years", "2", "--series", "1"],
         "unknown option '--stations'; did you mean --station?"),
        ("--series -1 in words", ["--station", "0", "--years", "2", "--series", "-1"],
         "--series must be 0 or more, not -1"),
        ("--years 0 in words", ["--station", "0", "--years", "0", "--series", "1"],
         "--years must be 1 or more, not 0"),
        ("--series beyond an int", ["--station", "0", "--years", "2", "--series", "1" + "0" * 300],
         "--series must be at most 2147483647, not '1000"),
        ("--seed beyond 64 bits", base + ["--seed", "18446744073709551616"],
         "--seed must be a whole number from 0 to 18446744073709551615, not '18446744073709551616'"),
        ("--first-index negative", base + ["--first-index", "-3"], "--first-index must be 0 or more, not -3"),
        ("--threads 0", base + ["--threads", "0"], "--threads must be 1 or more, not 0"),
        ("--threads negative", base + ["--threads", "-2"], "--threads must be 1 or more, not -2"),
        ("--threads not a number", base + ["--threads", "two"], "--threads"),
    ]
    for name, args, must in bad:
        for leftover in ("Somewh_0_rain.txt",):
            if os.path.exists(os.path.join(root, leftover)):
                os.remove(os.path.join(root, leftover))
        r = subprocess.run([batch] + args, cwd=root, capture_output=True)
        err = r.stderr.decode()
        check(name, r.returncode == 2 and err.startswith("rainseries-batch: error: ")
              and must in err and r.stdout == b"" and not os.path.exists(os.path.join(root, "Somewh_0_rain.txt")),
              "status %d, stderr %r" % (r.returncode, err))

    r = subprocess.run([batch, "--help"], cwd=root, capture_output=True)
    out = r.stdout.decode()
    check("--help prints usage", r.returncode == 0 and all(o in out for o in
          ["--station", "--station-file", "--years", "--series", "--seed", "--dir", "--first-index",
           "--list-stations", "--print-station"]) and r.stderr == b"", out)

    # Without --seed a random seed is taken and printed first; two runs started
    # in the same second differ.
    r = subprocess.run([batch] + base, cwd=root, capture_output=True)
    first = r.stdout.split(b"\n", 1)[0].decode()
    with open(os.path.join(root, "Somewh_0_rain.txt"), "rb") as f:
        random_file = f.read()
    other_run = subprocess.run([batch] + base, cwd=root, capture_output=True)
    second = other_run.stdout.split(b"\n", 1)[0].decode()
    check("random seed printed first", r.returncode == 0 and first.startswith("seed ")
          and first[5:].isdigit() and int(first[5:]) < 2 ** 64, first)
    check("two runs without --seed take different seeds", first != second, first + " " + second)
    # ... and repeating the printed seed gives the same file.
    os.remove(os.path.join(root, "Somewh_0_rain.txt"))
    r2 = subprocess.run([batch] + base + ["--seed", first[5:]], cwd=root, capture_output=True)
    with open(os.path.join(root, "Somewh_0_rain.txt"), "rb") as f:
        check("the printed seed repeats the run", r2.stdout == r.stdout and f.read() == random_file)
    big = subprocess.run([batch] + base + ["--seed", "18446744073709551615"], cwd=root,
                         capture_output=True)
    check("the largest seed is taken as it is", big.returncode == 0 and
          big.stdout.startswith(b"seed 18446744073709551615\n"), big.stderr.decode())

    # --dir: parameter files read from and series files written to that folder.
    other = os.path.join(root, "other")
    os.mkdir(other)
    shutil.copy(sample, os.path.join(other, "681100.txt"))
    r = subprocess.run([batch, "--station", "4", "--years", "3", "--series", "2", "--seed", "7",
                        "--dir", other], cwd=root, capture_output=True)
    check("--dir folder used for both files", r.returncode == 0 and sorted(os.listdir(other)) ==
          ["681100.txt", "681100_0_rain.txt", "681100_1_rain.txt"]
          and not os.path.exists(os.path.join(root, "681100_0_rain.txt")), r.stderr.decode())

    # --threads: the same output, files and exit status on one thread and two,
    # a series file that cannot be written (a folder in its place) included.
    runs = {}
    for threads in ("1", "2"):
        folder = os.path.join(root, "threads" + threads)
        os.mkdir(folder)
        shutil.copy(sample, os.path.join(folder, "681100.txt"))
        os.mkdir(os.path.join(folder, "681100_1_rain.txt"))
        r = subprocess.run([batch, "--station", "4", "--years", "400", "--series", "4", "--seed", "5",
                            "--threads", threads], cwd=folder, capture_output=True)
        files = {}
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            files[name] = None if os.path.isdir(path) else open(path, "rb").read()
        runs[threads] = (r.returncode, r.stdout, r.stderr, files)
    one, two = runs["1"], runs["2"]
    check("--threads 2 prints, writes and exits as --threads 1", one == two,
          "status %d/%d, stderr %r / %r" % (one[0], two[0], one[2], two[2]))
    check("--threads 1: the folder in the way is reported, the next series written",
          one[0] == 1 and b"681100_1_rain.txt' not written: " in one[2]
          and sorted(one[3]) == ["681100.txt", "681100_0_rain.txt", "681100_1_rain.txt",
                                 "681100_2_rain.txt", "681100_3_rain.txt"], repr(one[2]))

    # No progress display when standard error is not a terminal, even for a long run.
    r = subprocess.run([batch, "--station", "14", "--years", "3000", "--series", "1", "--seed", "3",
                        "--dir", other], cwd=root, capture_output=True)
    shutil.copy(sample, os.path.join(other, "ErichC.txt"))
    r = subprocess.run([batch, "--station", "14", "--years", "3000", "--series", "1", "--seed", "3",
                        "--dir", other], cwd=root, capture_output=True)
    check("no progress on a standard error that is no terminal", r.returncode == 0 and r.stderr == b"",
          r.stderr[:200].decode(errors="replace"))

    # Progress on a terminal: standard error on a pseudo-terminal, a run of a
    # station whose quotas reject most candidate years, long enough to last a
    # second, in many series, so that the line is drawn at the end of a series
    # after the first second however slowly a loaded machine runs it.
    import pty
    with open(sample) as f:
        lines = f.read().split("\n")
    wetter = [lines[0]] + [" ".join(w if i != 2 else str(float(w) * 1.4) for i, w in enumerate(l.split()))
                           for l in lines[1:] if l.strip()]
    with open(os.path.join(other, "ErichC.txt"), "w") as f:
        f.write("\n".join(wetter) + "\n")
    args = [batch, "--station", "14", "--years", "2000", "--series", "30", "--seed", "3", "--dir", other]
    plain = subprocess.run(args, cwd=root, capture_output=True)
    master, slave = pty.openpty()
    started = time.time()
    p = subprocess.Popen(args, cwd=root, stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    out = p.stdout.read()
    err = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        err += chunk
    p.wait()
    took = time.time() - started
    os.close(master)
    check("progress leaves standard output as it is", out == plain.stdout and p.returncode == 0)
    shown = b"candidates tried" in err
    if took > 1.5:
        check("progress shown on a terminal for a run of %.1f s" % took,
              shown and b" of 30: " in err and b" of 2000 years accepted, " in err
              and b" s left" in err, repr(err[:200]))
    elif took < 0.9:
        check("no progress for a run of %.1f s" % took, not shown, repr(err[:200]))
    check("progress line erased at the end", not shown or err.endswith(b"\r\x1b[K"), repr(err[-80:]))

finish()
