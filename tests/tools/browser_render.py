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
import struct
import subprocess
import sys
import tempfile
import zlib

batch, check_bin, sample = (os.path.abspath(a) for a in sys.argv[1:4])
keep = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None

browser = next((shutil.which(b) for b in ("chromium", "chromium-browser", "google-chrome")
                if shutil.which(b)), None)
if browser is None:
    print("SKIP: no headless browser found (chromium, chromium-browser or google-chrome); "
          "scripts/test-all.sh installs Debian's chromium")
    sys.exit(77)


def decode_png(path):
    """Returns (width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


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
        profile = tempfile.mkdtemp(dir=d)
        b = subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                            "--no-first-run", "--disable-background-networking", "--disable-component-update",
                            "--disable-sync", "--user-data-dir=" + profile, "--screenshot=" + shot,
                            "--window-size=1000,%d" % window, "file://" + os.path.join(d, report)],
                           capture_output=True, timeout=180)
        if not os.path.exists(shot) or os.path.getsize(shot) == 0:
            print("FAIL %s: no screenshot (browser exit %d): %s" % (report, b.returncode, b.stderr[-500:]))
            failures += 1
            continue
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(shot, keep)
        width, height, rows = decode_png(shot)
        dark = sum(1 for row in rows[::4] for p in row[::4] if max(p) < 90)
        blue = sum(1 for row in rows[::4] for p in row[::4] if p[2] > 150 and p[0] < 110 and p[1] < 160)
        red = sum(1 for row in rows[::4] for p in row[::4] if p[0] > 150 and p[1] < 90 and p[2] < 90)
        total = len(rows[::4]) * len(rows[0][::4])
        band = sum(1 for row in rows[::4] for p in row[::4] if p == (0xb9, 0xcf, 0xe6))
        ok = dark > total * 0.002 and blue > total * 0.01 and red > 0 and (band > 0 or not extra)
        print("%s %s: %dx%d screenshot, %d dark, %d bar and %d marker pixels of %d sampled"
              % ("ok  " if ok else "FAIL", report, width, height, dark, blue, red, total))
        failures += 0 if ok else 1

print("%d passed, %d failed" % (len(reports) - failures, failures))
sys.exit(1 if failures else 0)
