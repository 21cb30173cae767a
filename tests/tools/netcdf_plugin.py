#!/usr/bin/env python3
"""The NetCDF writer is a plugin found beside rainseries-batch: a copy of the
program without it writes text but refuses NetCDF (status 2, naming the file
looked for) before writing anything; a file of that name that is no plugin is
refused with the loader's reason, and the plugin of another build (the build
named in it changed) as such; with the plugin copied beside it, it writes.

Usage: netcdf_plugin.py RAINSERIES_BATCH SAMPLE_PARAMS
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

batch, sample = (os.path.abspath(a) for a in sys.argv[1:3])
from harness import check, finish

PLUGIN = "librainseries-netcdf.so"

with tempfile.TemporaryDirectory() as root:
    bin_dir = os.path.join(root, "bin")
    os.mkdir(bin_dir)
    program = os.path.join(bin_dir, "rainseries-batch")
    shutil.copy(batch, program)
    shutil.copy(sample, os.path.join(root, "Somewh.txt"))
    run = [program, "--station", "0", "--years", "1", "--series", "1", "--seed", "1"]

    def files():
        return sorted(f for f in os.listdir(root) if f.startswith("Somewh_"))

    r = subprocess.run(run, cwd=root, capture_output=True)
    check("a text run needs no plugin", r.returncode == 0 and files() == ["Somewh_0_rain.txt"],
          "status %d, stderr %r, files %r" % (r.returncode, r.stderr.decode(), files()))
    os.remove(os.path.join(root, "Somewh_0_rain.txt"))

    beside = os.path.join(bin_dir, PLUGIN)
    with open(os.path.join(os.path.dirname(batch), PLUGIN), "rb") as f:
        plugin = f.read()
    # The build the plugin names: the version and a token of 12 hexadecimal digits.
    other_build, renamed = re.subn(rb"(\d+\.\d+\.\d+\+)[0-9a-f]{12}\x00",
                                   b"\\g<1>zzzzzzzzzzzz\x00", plugin)
    check("the plugin names its build", renamed >= 1 and other_build != plugin)
    # name, what lies beside the program, text the error must hold
    cases = [
        ("missing plugin", None, "'%s'" % beside),
        ("a plugin that is no shared object", b"not a shared object\n",
         "'%s' cannot be loaded: " % beside),
        ("the plugin of another build", other_build,
         "'%s' comes from another build of rainseries (" % beside),
    ]
    # Cut short, as an interrupted copy or install leaves it: refused, never
    # mapped (its segments beyond the end would end the program with SIGBUS).
    for size in (1000, 200000, len(plugin) - 100):
        cases.append(("the plugin cut to %d bytes" % size, plugin[:size],
                      "'%s' cannot be loaded: the file is cut short: it holds %d bytes" % (beside, size)))
    for name, content, must in cases:
        if content is not None:
            with open(beside, "wb") as f:
                f.write(content)
        r = subprocess.run(run + ["--format", "netcdf"], cwd=root, capture_output=True)
        err = r.stderr.decode()
        check(name, r.returncode == 2 and err.startswith("rainseries-batch: error: --format netcdf: ")
              and must in err and r.stdout == b"seed 1\n" and files() == [],
              "status %d, stderr %r, files %r" % (r.returncode, err, files()))

    shutil.copy(os.path.join(os.path.dirname(batch), PLUGIN), beside)
    r = subprocess.run(run + ["--format", "netcdf"], cwd=root, capture_output=True)
    check("the plugin beside the program writes", r.returncode == 0 and files() == ["Somewh_rain.nc"],
          "status %d, stderr %r, files %r" % (r.returncode, r.stderr.decode(), files()))

finish()
