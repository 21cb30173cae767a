#!/usr/bin/env python3
"""rainseries-check on series made by rainseries-batch.

A long series from the right parameters passes every verdict; the same series
against parameters with pWet doubled in one month is flagged for that month;
malformed input files are errors that name the file and line and leave no
report; the pictures are well-formed SVG (also inside the HTML page). The
station comes from --station, a station file or the catalogue code of the
series files' names, and the report names it; models that cannot be meant are
warned of; SIGTERM leaves no report behind.

Usage: check_tool.py RAINSERIES_BATCH RAINSERIES_CHECK SAMPLE_PARAMS
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

batch, check_bin, sample = (os.path.abspath(a) for a in sys.argv[1:4])
from harness import check, finish


def params_text(pwet, mean=0.12, sd=0.05, rain_max=90):
    rows = ["%d 0 %g %g %g %g" % (m + 1, p, mean, sd, rain_max) for m, p in enumerate(pwet)]
    return "hand-made test station\n" + "\n".join(rows) + "\n"


# A wet summer, a dry winter with two months without rain, and a rate whose lower
# tail reaches below 0 (0.8% of wet days get 0 mm).
PWET = [0.3, 0.3, 0.25, 0.1, 0.03, 0.0, 0.0, 0.01, 0.02, 0.08, 0.15, 0.22]
DOUBLED = list(PWET)
DOUBLED[2] *= 2  # March


def run_check(args, cwd):
    r = subprocess.run([check_bin] + args, cwd=cwd, capture_output=True)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def verdict_line(out):
    lines = [l for l in out.splitlines() if l.startswith("verdict: ")]
    return lines[-1] if lines else ""


def svg_ok(svg_text):
    root = ET.fromstring(svg_text)
    texts = [t.text or "" for t in root.iter("{http://www.w3.org/2000/svg}text")]
    rects = list(root.iter("{http://www.w3.org/2000/svg}rect"))
    return (root.tag == "{http://www.w3.org/2000/svg}svg" and len(rects) > 20
            and "mean monthly total (mm)" in texts and "annual total (mm)" in texts
            and "spell length (days)" in texts and "share of wet days" not in svg_text.lower().split("<svg")[0])


with tempfile.TemporaryDirectory() as d:
    def write(name, text):
        with open(os.path.join(d, name), "w") as f:
            f.write(text)

    write("Somewh.txt", params_text(PWET))
    write("doubled.txt", params_text(DOUBLED))
    r = subprocess.run([batch, "--station", "0", "--years", "3000", "--series", "1", "--seed", "11"],
                       cwd=d, capture_output=True)
    assert r.returncode == 0, r.stderr

    status, out, err = run_check(["--params", "Somewh.txt", "Somewh_0_rain.txt"], d)
    check("series from its own parameters passes", status == 0 and verdict_line(out).startswith("verdict: all ")
          and " OFF" not in out and "note:" not in out and err == "", verdict_line(out) + err)
    check("no station: scale factor 1.0 is said", "scale factor 1.0 assumed" in out)
    tests = re.search(r"tests: (\d+) statistical tests", out)
    check("every month's wet share is tested", tests is not None and int(tests.group(1)) >= 40
          and out.count("exact binomial") == 1, out[:600])

    status, out, err = run_check(["--params", "doubled.txt", "Somewh_0_rain.txt"], d)
    v = verdict_line(out)
    check("pWet doubled in March is flagged", status == 1 and "wet-day share March" in v
          and "wet-day share February" not in v and "wet-day share April" not in v, v)

    # A station with a scale factor and class quotas: Grootfontein (1.3, 300-1000 mm).
    shutil.copy(sample, os.path.join(d, "680140.txt"))
    with open(sample) as f:
        lines = f.read().split("\n")
    rows = [l.split() for l in lines[1:] if l.strip()]
    rows[2][2] = str(float(rows[2][2]) * 2)
    write("680140-doubled.txt", lines[0] + "\n" + "\n".join(" ".join(r) for r in rows) + "\n")
    r = subprocess.run([batch, "--station", "1", "--years", "600", "--series", "2", "--seed", "5"],
                       cwd=d, capture_output=True)
    assert r.returncode == 0, r.stderr
    files = ["680140_0_rain.txt", "680140_1_rain.txt"]
    status, out, err = run_check(["--params", "680140.txt", "--station", "1"] + files, d)
    check("quota station with scale factor passes", status == 0 and verdict_line(out).startswith("verdict: all ")
          and "scale factor 1.3" in out and "selected by class quotas" in out, verdict_line(out) + err)
    status, out, err = run_check(["--params", "680140-doubled.txt", "--station", "1"] + files, d)
    check("quota station: pWet doubled in March is flagged", status == 1
          and "wet-day share March" in verdict_line(out), verdict_line(out))
    status, out, err = run_check(["--params", "680140.txt", "--station", "4"] + files, d)
    v = verdict_line(out)
    check("quota station checked as another station (other table, scale 1.0) is flagged",
          status == 1 and "annual class" in v and "largest daily value" in v, v)
    status, out, err = run_check(["--params", "680140.txt", "--no-station"] + files, d)
    v = verdict_line(out)
    check("scale factor left out (--no-station) is flagged", status == 1 and "mean wet-day amount" in v
          and "station: none given; scale factor 1.0 assumed, no class table" in out, v)

    # Without --station the catalogue code of the files' names gives the station.
    status, out, err = run_check(["--params", "680140.txt"] + files, d)
    check("station taken from the series files' names passes", status == 0
          and "station: Grootfontein (catalogue station 1, code 680140, taken from the series files' "
              "names; --no-station checks without it), scale factor 1.3, Grootfontein's class table\n" in out,
          out[:400] + err)
    shutil.copy(os.path.join(d, "Somewh_0_rain.txt"), os.path.join(d, "681100_7_rain.txt"))
    status, out, err = run_check(["--params", "680140.txt", files[0], "681100_7_rain.txt"], d)
    check("files of two codes give no station", "station: none given" in out, out[:300])
    status, out, err = run_check(["--params", "680140.txt", "--station", "1"] + files, d)
    check("--station names the station", status == 0 and
          "station: Grootfontein (catalogue station 1, code 680140), scale factor 1.3, "
          "Grootfontein's class table\n" in out, out[:300])

    # A station file gives the parameter file, scale factor and class table.
    write("mine.toml", 'code = "680140"\nname = "My Grootfontein"\nscale = 1.3\n'
          'classes = [0, 0, 0, 0.18, 0.19, 0.28, 0.12, 0.12, 0.07, 0.04]\nparams = "680140.txt"\n')
    status, out, err = run_check(["--station-file", "mine.toml", "--report", "mine.svg"] + files, d)
    check("--station-file passes and names the station", status == 0 and
          "parameters: 680140.txt\n" in out and
          "station: My Grootfontein (station file 'mine.toml', code 680140), scale factor 1.3, "
          "My Grootfontein's class table\n" in out, out[:300] + err)
    svg_text = open(os.path.join(d, "mine.svg")).read() if os.path.exists(os.path.join(d, "mine.svg")) else ""
    check("the pictures name the station and its table",
          "station: My Grootfontein (station file &apos;mine.toml&apos;, code 680140)" in svg_text
          and svg_text.count("My Grootfontein&apos;s class table") == 2, svg_text[:1500])
    write("typo.toml", 'code = "680140"\nname = "x"\nclases = [0]\nparams = "680140.txt"\n')
    station_errors = [
        ("station file with --params", ["--station-file", "mine.toml", "--params", "680140.txt"],
         "--station-file gives the parameter file, scale factor and class table: give it without "
         "--params, --station and --no-station"),
        ("station file with an unknown key", ["--station-file", "typo.toml"],
         "station file 'typo.toml', line 3: unknown key 'clases'; did you mean 'classes'?"),
        ("station file not there", ["--station-file", "none.toml"], "station file 'none.toml': cannot be read"),
        ("--station with --no-station", ["--params", "680140.txt", "--station", "1", "--no-station"],
         "--station and --no-station cannot both be given"),
    ]
    for name, args, must in station_errors:
        status, out, err = run_check(args + files, d)
        check("error: " + name, status == 2 and out == "" and
              err.startswith("rainseries-check: error: " + must), err)

    # A model that sends many years beyond the classes is warned of, with the share.
    write("wet.txt", params_text([0.6] * 12, mean=0.08, sd=0.01, rain_max=200))
    status, out, err = run_check(["--params", "wet.txt", "Somewh_0_rain.txt"], d)
    check("years beyond the classes are warned of", status in (0, 1) and re.search(
        r"^rainseries-check: warning: the model sends 100% of years to 1000 mm or more, "
        r"which no class holds and the generator never accepts; .*\(parameter file 'wet.txt'\)$", err, re.M)
        is not None, err)
    write("odd.txt", params_text([1.5] + PWET[1:]))
    status, out, err = run_check(["--params", "odd.txt", "Somewh_0_rain.txt"], d)
    check("implausible parameters are warned of", "rainseries-check: warning: parameter file 'odd.txt', "
          "January, pWet 1.5: a probability lies from 0 to 1" in err, err)

    # SIGTERM during a long check: status 143, no report, no temporary file.
    many = ["Somewh_0_rain.txt"] * 40
    p = subprocess.Popen([check_bin, "--params", "Somewh.txt", "--report", "cut.svg"] + many, cwd=d,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(0.5)
    running = p.poll() is None
    p.send_signal(signal.SIGTERM)
    p.wait()
    check("SIGTERM ends the check with 143 and no report", running and p.returncode == 143
          and not os.path.exists(os.path.join(d, "cut.svg")), "running %s, status %s" % (running, p.returncode))

    # Pictures.
    status, out, err = run_check(["--params", "Somewh.txt", "--report", "r.svg", "Somewh_0_rain.txt"], d)
    with open(os.path.join(d, "r.svg")) as f:
        svg = f.read()
    try:
        check("SVG report is well-formed with labelled charts", status == 0 and svg_ok(svg))
    except ET.ParseError as e:
        check("SVG report is well-formed", False, str(e))
    check("SVG report is self-contained", "http://" not in svg.replace("http://www.w3.org/2000/svg", "")
          and "https://" not in svg and "<image" not in svg and "<script" not in svg)
    status, out, err = run_check(["--params", "680140.txt", "--station", "1", "--report", "r.html"] + files, d)
    with open(os.path.join(d, "r.html")) as f:
        html = f.read()
    start, end = html.find("<svg"), html.find("</svg>")
    try:
        check("HTML report holds the text report and a well-formed SVG",
              html.startswith("<!DOCTYPE html>") and start > 0 and end > start
              and svg_ok(html[start:end + 6]) and "verdict: all" in html and "station&#x27;" not in html)
    except ET.ParseError as e:
        check("HTML report's SVG is well-formed", False, str(e))

    # Errors: nothing is half-reported.
    good = open(os.path.join(d, "Somewh_0_rain.txt")).read().split("\n")
    bad_count = list(good)
    bad_count[2] = "\t".join(bad_count[2].split("\t")[:364])
    bad_text = list(good)
    cells = bad_text[4].split("\t")
    cells[10] = "wet"
    bad_text[4] = "\t".join(cells)
    write("count.txt", "\n".join(bad_count))
    write("text.txt", "\n".join(bad_text))
    cases = [
        ("wrong count of values", ["Somewh_0_rain.txt", "count.txt"], ["count.txt", "line 3", "364 values"]),
        ("text where a number belongs", ["text.txt"], ["text.txt", "line 5", "value 11", "'wet'"]),
        ("missing series file", ["Somewh_0_rain.txt", "gone.txt"], ["gone.txt"]),
    ]
    for name, files_, must in cases:
        status, out, err = run_check(["--params", "Somewh.txt", "--report", "bad.svg"] + files_, d)
        check("malformed input: " + name, status == 2 and out == "" and err.startswith("rainseries-check: error: ")
              and all(m in err for m in must) and not os.path.exists(os.path.join(d, "bad.svg")), err)
    write("broken-params.txt", "header\n1 0 0.3 0.1\n")
    usage = [
        ("missing parameter file", ["--params", "none.txt", "Somewh_0_rain.txt"], "none.txt"),
        ("malformed parameter file", ["--params", "broken-params.txt", "Somewh_0_rain.txt"], "number 5 of 72"),
        ("no --params", ["Somewh_0_rain.txt"], "give the parameters: --params FILE (with --station N for a "
         "catalogue station) or --station-file FILE"),
        ("no series file", ["--params", "Somewh.txt"], "series"),
        ("--station not a number", ["--params", "Somewh.txt", "--station", "four", "Somewh_0_rain.txt"], "--station"),
        ("report of another kind", ["--params", "Somewh.txt", "--report", "r.png", "Somewh_0_rain.txt"], "--report"),
    ]
    for name, args, must in usage:
        status, out, err = run_check(args, d)
        check("error: " + name, status == 2 and out == "" and must in err
              and err.startswith("rainseries-check: error: "), err)
    # The report cannot be written: the check ran, its work failed.
    status, out, err = run_check(["--params", "Somewh.txt", "--report", "no/r.svg", "Somewh_0_rain.txt"], d)
    check("error: report in a missing folder", status == 1 and out == "" and "no/r.svg" in err
          and err.startswith("rainseries-check: error: "), err)
    status, out, err = run_check(["--help"], d)
    check("--help prints usage", status == 0 and "--params" in out and "--report" in out)
    leftovers = [f for f in os.listdir(d) if f.endswith(".tmp")]
    check("no temporary files left", leftovers == [], str(leftovers))

finish()
