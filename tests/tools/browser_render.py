#!/usr/bin/env python3
"""The report's pictures render in a headless browser (Debian's chromium).

Writes an SVG and an HTML report, and an HTML report with the observed part
(--observed: a 30-year series of the same model as the record), takes a
screenshot of each with headless chromium and checks that the PNG is there,
decodes, and is not blank: it has dark pixels (text, axes), the blue of the
bars and the red of the markers; the observed report also the light blue of
its 90% bands. Exits with 77 (skipped) only when no browser is installed.

Usage: browser_render.py RAINSERIES_BATCH RAINSERIES_CHECK SAMPLE_PARAMS [SCREENSHOT_FOLDER]
(the screenshots are copied to SCREENSHOT_FOLDER when it is given, to look at)
"""
import os
import shutil
import subprocess
import sys
import tempfile

from screenshot import colours, decode_png, find_browser, screenshot

batch, check_bin, sample = (os.path.abspath(a) for a in sys.argv[1:4])
keep = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None

browser = find_browser()
if browser is None:
    print("SKIP: no headless browser found (chromium, chromium-browser or google-chrome); "
          "scripts/test-all.sh installs Debian's chromium")
    sys.exit(77)


failures = 0
with tempfile.TemporaryDirectory() as d:
    shutil.copy(sample, os.path.join(d, "Somewh.txt"))
    subprocess.run([batch, "--station", "0", "--years", "300", "--series", "1", "--seed", "2"],
                   cwd=d, capture_output=True, check=True)
    # The record: 30 years of the same model, from another seed.
    subprocess.run([batch, "--station", "0", "--years", "30", "--series", "1", "--seed", "9",
                    "--first-index", "1"], cwd=d, capture_output=True, check=True)
    reports = [("report.svg", [], 1700), ("report.html", [], 1700),
               ("observed.html", ["--observed", "Somewh_1_rain.txt"], 4500),
               ("observed.svg", ["--observed", "Somewh_1_rain.txt"], 4500)]
    for report, extra, window in reports:
        r = subprocess.run([check_bin, "--params", "Somewh.txt", "--report", report] + extra +
                           ["Somewh_0_rain.txt"], cwd=d, capture_output=True)
        assert r.returncode in (0, 1), r.stderr
        if extra:
            assert b"Observed against generated" in r.stdout, r.stdout[-2000:]
        shot = os.path.join(d, report + ".png")
        b = screenshot(browser, os.path.join(d, report), shot, window, d)
        if not os.path.exists(shot) or os.path.getsize(shot) == 0:
            print("FAIL %s: no screenshot (browser exit %d): %s" % (report, b.returncode, b.stderr[-500:]))
            failures += 1
            continue
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(shot, keep)
        width, height, rows = decode_png(shot)
        dark, blue, red, band, total = colours(rows)
        ok = dark > total * 0.002 and blue > total * 0.01 and red > 0 and (band > 0 or not extra)
        print("%s %s: %dx%d screenshot, %d dark, %d bar and %d marker pixels of %d sampled"
              % ("ok  " if ok else "FAIL", report, width, height, dark, blue, red, total))
        failures += 0 if ok else 1

print("%d passed, %d failed" % (len(reports) - failures, failures))
sys.exit(1 if failures else 0)
