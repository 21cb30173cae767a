#!/usr/bin/env python3
"""rainseries-batch with station files, the catalogue listing, --first-index,
parameter warnings and interrupted runs.

Usage: batch_station_file.py RAINSERIES_BATCH SAMPLE_PARAMS
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

batch, sample = (os.path.abspath(a) for a in sys.argv[1:3])
from harness import check, finish


def run(args, cwd):
    return subprocess.run([batch] + args, cwd=cwd, capture_output=True)


def files(folder):
    return sorted(os.listdir(folder))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


with tempfile.TemporaryDirectory() as root:
    # --print-station gives a station file that, with the same parameter file,
    # writes byte for byte what --station writes: one station with quotas (4),
    # one without (2).
    for number, code in ((4, "681100"), (2, "680180")):
        cat = os.path.join(root, "cat%d" % number)
        own = os.path.join(root, "own%d" % number)
        out = os.path.join(own, "out")
        for d in (cat, own, os.path.join(own, "params"), out):
            os.mkdir(d)
        shutil.copy(sample, os.path.join(cat, code + ".txt"))
        shutil.copy(sample, os.path.join(own, "params", "mine.txt"))
        printed = run(["--print-station", str(number)], root)
        text = printed.stdout.decode()
        check("--print-station %d prints a station file" % number, printed.returncode == 0
              and 'code = "%s"\n' % code in text and ("\nclasses = [" in text) == (number == 4), text)
        write(os.path.join(own, "st.toml"), text.replace('params = "%s.txt"' % code,
                                                         'params = "params/mine.txt"'))
        a = run(["--station", str(number), "--years", "40", "--series", "3", "--seed", "11",
                 "--dir", cat], root)
        b = run(["--station-file", os.path.join(own, "st.toml"), "--years", "40", "--series", "3",
                 "--seed", "11", "--dir", out], root)
        names = ["%s_%d_rain.txt" % (code, i) for i in range(3)]
        same = a.returncode == 0 and b.returncode == 0 and files(out) == names and all(
            read(os.path.join(cat, n)) == read(os.path.join(out, n)) for n in names)
        check("station file writes what --station %d writes" % number, same,
              (a.stderr + b.stderr).decode())
        check("station file prints what --station %d prints" % number, a.stdout == b.stdout)

    # Series files named after the code, written to the current folder by default.
    here = os.path.join(root, "here")
    os.mkdir(here)
    shutil.copy(sample, os.path.join(root, "GrandJ.txt"))
    write(os.path.join(root, "GrandJ.toml"),
          'code = "GrandJ"\nname = "Grand Junction"\nparams = "GrandJ.txt"\n')
    r = run(["--station-file", "../GrandJ.toml", "--years", "5", "--series", "2", "--seed", "1"], here)
    check("series files named after the code, in the current folder",
          r.returncode == 0 and files(here) == ["GrandJ_0_rain.txt", "GrandJ_1_rain.txt"],
          r.stderr.decode())

    # --first-index numbers the files from K: two tasks split one ensemble.
    split = os.path.join(root, "split")
    os.mkdir(split)
    for first, seed in (("0", "5"), ("2", "6")):
        r = run(["--station-file", "GrandJ.toml", "--years", "3", "--series", "2",
                 "--seed", seed, "--first-index", first, "--dir", split], root)
    check("--first-index numbers the series files from K", r.returncode == 0 and files(split) ==
          ["GrandJ_%d_rain.txt" % i for i in range(4)], r.stderr.decode())
    check("--first-index names the file in the messages", b"Output is in file'GrandJ_2_rain.txt'"
          in r.stdout and b"GrandJ_0_rain" not in r.stdout, r.stdout.decode()[:300])

    # Bad station files: exit 2, the message names file, line, key and reason.
    bad = [
        ("misspelt key", 'code = "A"\nname = "A"\nparams = "GrandJ.txt"\nclases = []\n',
         "line 4: unknown key 'clases'; did you mean 'classes'?"),
        ("negative scale", 'code = "A"\nname = "A"\nparams = "GrandJ.txt"\nscale = -2\n',
         "line 4, key 'scale': the scale factor must be a finite number above 0, not -2"),
        ("missing parameter file", 'code = "A"\nname = "A"\nparams = "none.txt"\n',
         "line 3, key 'params': the parameter file"),
        ("bad code", 'code = "A B"\nname = "A"\nparams = "GrandJ.txt"\n', "line 1, key 'code'"),
    ]
    for name, text, must in bad:
        write(os.path.join(root, "bad.toml"), text)
        r = run(["--station-file", "bad.toml", "--years", "2", "--series", "1"], root)
        err = r.stderr.decode()
        check("station file: " + name, r.returncode == 2 and err.startswith(
              "rainseries-batch: error: station file 'bad.toml', ") and must in err
              and r.stdout == b"", "status %d, %r" % (r.returncode, err))
    write(os.path.join(root, "warn.toml"), 'code = "W"\nname = "W"\nparams = "GrandJ.txt"\n'
          'classes = [0, 0.5, 0.4, 0, 0, 0, 0, 0, 0, 0]\n')
    r = run(["--station-file", "warn.toml", "--years", "2", "--series", "1", "--seed", "1"], root)
    check("a class table summing to 0.9 is a warning", r.returncode == 0 and
          b"rainseries-batch: warning: station file 'warn.toml', line 4, key 'classes': "
          b"the shares sum to 0.9" in r.stderr, r.stderr.decode())

    # A station file of the markov model needs no parameter file, and a seed
    # reproduces its series byte for byte.
    twelve = lambda v: "[" + ", ".join([v] * 12) + "]"
    write(os.path.join(root, "mk.toml"),
          'code = "MK"\nname = "Markov"\nmodel = "markov"\n\n[markov]\nfamily = "gamma"\n'
          'year_cv = 0.1\np_wet_dry = %s\np_wet_wet = %s\nshape = %s\nscale = %s\n'
          % (twelve("0.15"), twelve("0.4"), twelve("0.7"), twelve("4")))
    outputs = []
    for folder in ("m1", "m2"):
        os.mkdir(os.path.join(root, folder))
        r = run(["--station-file", "../mk.toml", "--years", "30", "--series", "1", "--seed", "8"],
                os.path.join(root, folder))
        check("markov station file runs (%s)" % folder, r.returncode == 0 and
              files(os.path.join(root, folder)) == ["MK_0_rain.txt"], r.stderr.decode())
        outputs.append(read(os.path.join(root, folder, "MK_0_rain.txt"))
                       if r.returncode == 0 else b"")
    check("markov series reproduce from the seed", outputs[0] == outputs[1] and outputs[0] != b"",
          "the two series differ")

    # Exactly one of --station and --station-file.
    for args, must in ((["--years", "2", "--series", "1"], "--station N"),
                       (["--station", "4", "--station-file", "GrandJ.toml", "--years", "2",
                         "--series", "1"], "cannot both be given")):
        r = run(args, root)
        check("station choice: " + must, r.returncode == 2 and must in r.stderr.decode(),
              r.stderr.decode())

    # The catalogue listing.
    r = run(["--list-stations"], root)
    lines = r.stdout.decode().split("\n")
    check("--list-stations lists the seventeen stations", r.returncode == 0 and len(lines) == 20
          and lines[4].split()[:5] == ["4", "681100", "1", "200-700", "mm"]
          and lines[2].split()[:4] == ["2", "680180", "1", "no"], r.stdout.decode())
    r = run(["--print-station", "18"], root)
    check("--print-station beyond the catalogue", r.returncode == 2 and
          "--print-station must be a menu number from 1 to 17, not 18" in r.stderr.decode(),
          r.stderr.decode())

    # Parameters that cannot be meant are warned of, naming file, month and field.
    with open(sample) as f:
        rows = f.read().split("\n")
    march = rows[3].split()
    march[2] = "1.5"
    rows[3] = " ".join(march)
    write(os.path.join(root, "odd.txt"), "\n".join(rows))
    write(os.path.join(root, "odd.toml"), 'code = "Odd"\nname = "Odd"\nparams = "odd.txt"\n')
    r = run(["--station-file", "odd.toml", "--years", "2", "--series", "1", "--seed", "1"], root)
    check("pWet above 1 warned of", r.returncode == 0 and
          b"warning: parameter file 'odd.txt', March, pWet 1.5: " in r.stderr, r.stderr.decode())
    # A model sending many years to 1000 mm or more is warned of with the share.
    write(os.path.join(root, "wet.toml"),
          'code = "Wet"\nname = "Wet"\nparams = "GrandJ.txt"\nscale = 2.5\n')
    r = run(["--station-file", "wet.toml", "--years", "2", "--series", "1", "--seed", "1"], root)
    check("share of years beyond the classes warned of", r.returncode == 0 and
          b"% of years to 1000 mm or more" in r.stderr, r.stderr.decode())
    r = run(["--station-file", "GrandJ.toml", "--years", "2", "--series", "1", "--seed", "1"], root)
    check("no warning for a plausible model", r.returncode == 0 and r.stderr == b"",
          r.stderr.decode())

    # An interrupted run leaves no temporary file and ends with 128 + the signal.
    for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
        big = os.path.join(root, "big%d" % status)
        os.mkdir(big)
        p = subprocess.Popen([batch, "--station-file", "GrandJ.toml", "--years", "20000",
                              "--series", "40", "--seed", "2", "--dir", big], cwd=root,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seen = False
        deadline = time.time() + 120
        while time.time() < deadline and p.poll() is None:
            if any(n.endswith(".tmp") for n in os.listdir(big)):
                p.send_signal(sig)
                seen = True
                break
            time.sleep(0.0005)
        p.wait()
        left = files(big)
        check("signal %d during a write: status %d, no temporary file" % (sig, status),
              seen and p.returncode == status and not any(n.endswith(".tmp") for n in left)
              and len(left) < 40, "seen %s, status %s, files %s" % (seen, p.returncode, left))

finish()
