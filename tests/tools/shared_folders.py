#!/usr/bin/env python3
"""Runs that share a folder without seeing each other's processes, and the
tasks of a job array.

- A run in another pid namespace (another container on the machine; its
  processes as invisible to it as another host's) leaves a live run's lock
  and temporary files alone: the live run ends with its files complete; on
  the same files it is refused, naming the live run.
- A run that is pid 1 of its namespace and is killed with SIGKILL (the
  out-of-memory killer, `docker kill`) leaves its lock and a temporary file;
  the next run, pid 1 again, proceeds and removes them.
- NetCDF tasks of a job array (--first-index) write files of their own, which
  xarray joins along realization.

The pid namespaces need unshare(1) and the right to make them (root); where
there is none, those parts say so and are skipped.

Usage: shared_folders.py RAINSERIES_BATCH STATION_FILE netcdf|no-netcdf
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

batch, station = (os.path.abspath(a) for a in sys.argv[1:3])
with_netcdf = sys.argv[3] == "netcdf"
from harness import check, finish

YEARS = "200000"  # long enough to be caught while it writes


def can_unshare():
    try:
        return subprocess.run(["unshare", "--pid", "--fork", "true"], capture_output=True,
                              timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def wait_for(pattern, process, seconds=60):
    """The files matching `pattern` once one exists, while `process` runs."""
    end = time.time() + seconds
    while time.time() < end and process.poll() is None:
        found = glob.glob(pattern)
        if found:
            return found
        time.sleep(0.001)
    return []


def leftovers(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith((".tmp", ".lock")))


def another_namespace(folder, *args):
    return subprocess.run(["unshare", "--pid", "--fork", batch, "--station-file", station,
                           "--dir", folder] + list(args),
                          capture_output=True, text=True, timeout=300)


def live_run_in_another_namespace(work):
    folder = os.path.join(work, "shared")
    os.mkdir(folder)
    first = subprocess.Popen([batch, "--station-file", station, "--years", YEARS, "--series", "2",
                              "--dir", folder], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
    caught = wait_for(os.path.join(folder, "GrandJ_0_rain.txt.*.tmp"), first)
    os.kill(first.pid, signal.SIGSTOP)  # held while it writes: its lock and temporary file exist
    try:
        check("the first run was caught writing", bool(caught) and bool(
            glob.glob(os.path.join(folder, "GrandJ.*.lock"))), str(os.listdir(folder)))
        next_task = another_namespace(folder, "--years", "10", "--series", "1", "--first-index",
                                      "100")
        check("the next task, in another pid namespace, runs", next_task.returncode == 0,
              next_task.stderr)
        check("and leaves the live run's lock and temporary file",
              all(os.path.exists(f) for f in caught) and
              bool(glob.glob(os.path.join(folder, "GrandJ.*.lock"))), str(os.listdir(folder)))
        same = another_namespace(folder, "--years", "10", "--series", "1")
        check("a run on the same files, in another pid namespace, is refused naming the live run",
              same.returncode == 2 and "being written by another run (process %d" % first.pid
              in same.stderr, "%d %s" % (same.returncode, same.stderr))
    finally:
        os.kill(first.pid, signal.SIGCONT)
    _, err = first.communicate(timeout=300)
    check("the live run ends well", first.returncode == 0, err)
    years = [sum(1 for _ in open(os.path.join(folder, "GrandJ_%d_rain.txt" % i)))
             for i in (0, 1)]
    check("with its files complete", years == [int(YEARS)] * 2, str(years))
    check("and nothing left behind", leftovers(folder) == [], str(leftovers(folder)))


def killed_pid_one(work):
    folder = os.path.join(work, "container")
    os.mkdir(folder)
    outer = subprocess.Popen(["unshare", "--pid", "--fork", batch, "--station-file", station,
                              "--years", YEARS, "--series", "2", "--dir", folder],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    caught = wait_for(os.path.join(folder, "GrandJ_0_rain.txt.1.*.tmp"), outer)
    children = open("/proc/%d/task/%d/children" % (outer.pid, outer.pid)).read().split()
    for child in children:
        os.kill(int(child), signal.SIGKILL)
    outer.wait(timeout=60)
    left = leftovers(folder)
    check("pid 1 killed at once leaves its lock and a temporary file",
          bool(caught) and any(f.endswith(".lock") for f in left) and
          any(f.endswith(".tmp") for f in left), str(left))
    again = another_namespace(folder, "--years", "10", "--series", "2")
    check("the next run as pid 1 proceeds", again.returncode == 0, again.stderr)
    check("and removes what the killed run left", leftovers(folder) == [], str(leftovers(folder)))


def netcdf_tasks(work):
    folder = os.path.join(work, "array")
    os.mkdir(folder)
    for first in ("0", "2"):
        run = subprocess.run([batch, "--station-file", station, "--years", "3", "--series", "2",
                              "--first-index", first, "--format", "netcdf", "--dir", folder],
                             capture_output=True, text=True, timeout=120)
        check("NetCDF task from series %s runs" % first, run.returncode == 0, run.stderr)
    names = sorted(os.listdir(folder))
    check("each task keeps its own file", names == ["GrandJ_2-3_rain.nc", "GrandJ_rain.nc"],
          str(names))
    try:
        import xarray
    except ImportError:
        print("skipped: no xarray to join the tasks' files")
        return
    joined = xarray.open_mfdataset(os.path.join(folder, "GrandJ_*rain.nc"), combine="by_coords")
    check("xarray joins them along realization",
          list(joined["realization"].values) == [0, 1, 2, 3] and joined["pr"].shape[0] == 4,
          str(joined))
    joined.close()


work = tempfile.mkdtemp()
try:
    if can_unshare():
        live_run_in_another_namespace(work)
        killed_pid_one(work)
    else:
        print("skipped: no pid namespace can be made here (unshare --pid needs root)")
    if with_netcdf:
        netcdf_tasks(work)
    else:
        print("skipped: this build writes no NetCDF")
finally:
    shutil.rmtree(work, ignore_errors=True)
finish()
