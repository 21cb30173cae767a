#!/usr/bin/env python3
"""rainseries-check --observed and rainseries-fit observed --validate, run as a
user runs them on the Grand Junction record.

The program's own model, fitted to the record (independent days), passes the
check against its parameters but is reported OFF against the record for
persistence and dry spells: exit status 1. The markov model, fitted to the same
record, passes the check against its own model and the persistence and
dry-spell rows against the record. Both reports render in a headless browser. Errors exit 2 with the file named.
The order in which the series files are given changes no byte of the check's output.
--validate writes NAME-validation.html beside the parameter or station file.

Usage: observed_check.py RAINSERIES_BATCH RAINSERIES_CHECK RAINSERIES_FIT RECORD_CSV
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from screenshot import colours, decode_png, find_browser, screenshot

batch, check_bin, fit, record = (os.path.abspath(a) for a in sys.argv[1:5])
failures = 0


def expect(condition, what):
    global failures
    print(("ok   " if condition else "FAIL ") + what)
    failures += 0 if condition else 1


def row(report, name):
    """The fields of the row `name` in the observed part of a text report."""
    part = report.split("Observed against generated", 1)[1]
    for line in part.splitlines():
        if line.startswith(name + " ") or line.startswith(name + "  "):
            return line.split()
    return None


def verdict(report, name):
    """The verdict of the row `name` in the observed part of a text report."""
    fields = row(report, name)
    return fields[-1] if fields else None


def z(report, name):
    """The z of the row `name` in the observed part of a text report."""
    fields = row(report, name)
    return float(fields[-2]) if fields else float("nan")


with tempfile.TemporaryDirectory() as d:
    def run(*args):
        return subprocess.run(list(args), cwd=d, capture_output=True, text=True)

    r = run(fit, "observed", record, "-o", "gj.txt", "--validate", "--validate-years", "1500")
    expect(r.returncode == 0, "fit --validate exits 0 (%d: %s)" % (r.returncode, r.stderr[-300:]))
    page = os.path.join(d, "gj-validation.html")
    expect(os.path.exists(page), "fit --validate writes gj-validation.html")
    if os.path.exists(page):
        html = open(page, encoding="utf-8").read()
        expect("<script" not in html and "<svg" in html and "12 blocks of 125 years" in html,
               "the validation page is self-contained and used 12 blocks of 125 years")
    expect(re.search(r"validation: 1500 years .* 12 blocks: \d+ OFF", r.stdout) is not None,
           "fit --validate prints the count of OFF rows: " + r.stdout[-200:].replace("\n", " | "))

    shutil.copy(os.path.join(d, "gj.txt"), os.path.join(d, "Somewh.txt"))
    run(batch, "--station", "0", "--years", "1500", "--series", "1", "--seed", "5")
    r = run(check_bin, "--params", "Somewh.txt", "--observed", record, "--report", "gj.html",
            "Somewh_0_rain.txt")
    expect(r.returncode == 1, "check --observed on Grand Junction exits 1 (%d: %s)"
           % (r.returncode, r.stderr[-300:]))
    expect("verdict: all" in r.stdout, "the check against the parameters itself passes")
    for name in ("P(wet after wet)", "P(wet after dry)", "dry spells, year: mean length (days)",
                 "dry spells, year: longest per year (mean) (days)",
                 "dry spells, season: mean length (days)"):
        expect(verdict(r.stdout, name) == "OFF", "OFF: " + name)
    expect(verdict(r.stdout, "Jan mean total (mm) *") == "ok",
           "the monthly total, held by the fit, is ok and marked")
    expect(os.path.exists(os.path.join(d, "gj.html")), "the report with the observed part is written")
    classic = r.stdout

    # The markov model: the default for a station file.
    r = run(fit, "observed", record, "-o", "gjm.toml", "--no-classes", "--validate",
            "--validate-years", "1500")
    expect(r.returncode == 0 and os.path.exists(os.path.join(d, "gjm-validation.html")),
           "markov fit --validate writes gjm-validation.html (%d: %s)"
           % (r.returncode, r.stderr[-300:]))
    run(batch, "--station-file", "gjm.toml", "--years", "1500", "--series", "1", "--seed", "5")
    r = run(check_bin, "--station-file", "gjm.toml", "--observed", record, "--report", "gjm.html",
            "gjm_0_rain.txt")
    expect(r.returncode in (0, 1) and "verdict: all" in r.stdout
           and "the series come from the markov model" in r.stdout,
           "the markov series pass the check against their own model (%d: %s)"
           % (r.returncode, r.stderr[-300:]))
    for name in ("P(wet after wet)", "P(wet after dry)", "dry spells, year: mean length (days)",
                 "dry spells, season: mean length (days)", "wet spells, year: mean length (days)"):
        expect(verdict(r.stdout, name) == "ok", "markov, ok: %s (z %s)" % (name, z(r.stdout, name)))
    longest = "dry spells, year: longest per year (mean) (days)"
    expect(abs(z(r.stdout, longest)) < abs(z(classic, longest)),
           "markov: the longest dry spell per year is nearer the record (z %g against %g)"
           % (z(r.stdout, longest), z(classic, longest)))
    expect(os.path.exists(os.path.join(d, "gjm.html")), "the markov report is written")

    # Both reports render in a headless browser: text, bars, markers and bands.
    browser = find_browser()
    if browser is None:
        print("skip the rendering: no headless browser (scripts/test-all.sh installs chromium)")
    for page in ("gj.html", "gjm.html"):
        if browser is None or not os.path.exists(os.path.join(d, page)):
            continue
        shot = os.path.join(d, page + ".png")
        screenshot(browser, os.path.join(d, page), shot, 4500, d)
        if not os.path.exists(shot) or os.path.getsize(shot) == 0:
            expect(False, page + " renders in " + browser)
            continue
        dark, blue, red, band, total = colours(decode_png(shot)[2])
        expect(dark > total * 0.002 and blue > total * 0.01 and red > 0 and band > 0,
               "%s renders: %d dark, %d bar, %d marker and %d band pixels of %d sampled"
               % (page, dark, blue, red, band, total))

    # The order of the series files changes nothing: 12 series of 90 years,
    # cut into blocks of the record's 125 years that straddle the files, in
    # numeric, alphabetical (as the shell lists them), reversed and shuffled order.
    run(batch, "--station", "0", "--years", "90", "--series", "12", "--seed", "9",
        "--first-index", "5")
    numeric = ["Somewh_%d_rain.txt" % i for i in range(5, 17)]
    orders = [numeric, sorted(numeric), numeric[::-1],
              [numeric[i] for i in (7, 2, 11, 0, 5, 9, 1, 10, 3, 6, 8, 4)]]
    outputs = [run(check_bin, "--params", "Somewh.txt", "--observed", record, *order)
               for order in orders]
    expect(all(o.returncode == outputs[0].returncode and o.stdout == outputs[0].stdout
               and o.stderr == outputs[0].stderr for o in outputs)
           and "blocks" in outputs[0].stdout and outputs[0].returncode in (0, 1),
           "the check's output is the same in every order of the series files (%s)"
           % [o.returncode for o in outputs])

    # Errors: exit 2, the file or the reason named, no report left behind.
    cases = [
        (["--observed", "missing.csv"], r"missing\.csv: cannot read"),
        (["--observed", record, "--threshold", "-1"], r"threshold"),
    ]
    with open(os.path.join(d, "bad.csv"), "w") as f:
        f.write("date,value\n2001-01-01,1.5\n2001-01-02,lots\n")
    cases.append((["--observed", "bad.csv"], r"bad\.csv:3: "))
    for extra, pattern in cases:
        r = run(check_bin, "--params", "Somewh.txt", "--report", "bad.html", *extra,
                "Somewh_0_rain.txt")
        expect(r.returncode == 2 and re.search("^rainseries-check: error: .*" + pattern, r.stderr)
               is not None and not os.path.exists(os.path.join(d, "bad.html")),
               "%s: exit 2 and '%s' (%d: %s)" % (" ".join(extra), pattern, r.returncode,
                                                   r.stderr.strip()))
    # Too few generated years for two blocks of the record.
    run(batch, "--station", "0", "--years", "200", "--series", "1", "--seed", "5",
        "--first-index", "1")
    r = run(check_bin, "--params", "Somewh.txt", "--observed", record, "Somewh_1_rain.txt")
    expect(r.returncode == 2 and "200 generated years make 1 block(s) of the record's 125 years"
           in r.stderr, "too few generated years: exit 2 (%s)" % r.stderr.strip())

print("%d failed" % failures)
sys.exit(1 if failures else 0)
