"""Screenshots of the reports in a headless browser (Debian's chromium), and
the colours a reader sees in them, for the tool tests that render reports."""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

BAND = (0xb9, 0xcf, 0xe6)  # the light blue of the observed report's 90% bands


def find_browser():
    """The path of a headless browser, or None."""
    return next((shutil.which(b) for b in ("chromium", "chromium-browser", "google-chrome")
                 if shutil.which(b)), None)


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


def screenshot(browser, page, shot, height, work):
    """Takes a 1000-pixel-wide screenshot of `page` into `shot`; returns the
    browser's result (the screenshot may be missing)."""
    profile = tempfile.mkdtemp(dir=work)
    return subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                           "--no-first-run", "--disable-background-networking",
                           "--disable-component-update", "--disable-sync",
                           "--user-data-dir=" + profile, "--screenshot=" + shot,
                           "--window-size=1000,%d" % height, "file://" + os.path.abspath(page)],
                          capture_output=True, timeout=180)


def colours(rows):
    """Counts of sampled pixels (every fourth of every fourth row): dark (text,
    axes), bar blue, marker red, band blue, and the number sampled."""
    sample = [p for row in rows[::4] for p in row[::4]]
    dark = sum(1 for p in sample if max(p) < 90)
    blue = sum(1 for p in sample if p[2] > 150 and p[0] < 110 and p[1] < 160)
    red = sum(1 for p in sample if p[0] > 150 and p[1] < 90 and p[2] < 90)
    band = sum(1 for p in sample if p == BAND)
    return dark, blue, red, band, len(sample)
