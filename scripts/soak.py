#!/usr/bin/env python3
"""Soak test of the interactive program rainseries.

Runs the built program many times, each in a fresh temporary folder, with random
answers (valid and invalid) and random parameter files (valid, malformed,
missing), and checks every run:

- the exit status docs/exit-statuses.md documents (0 all written, 1 a series skipped or
  failed, 2 an unusable answer), and the error message on standard error;
- no crash (no signal) and no hang (a time limit per run);
- no leftover temporary file, no stray file, an earlier series file left as it
  was when its replacement is not written;
- every series file against the rules of the format: `years` lines, each of 365
  values separated by 364 tabs and ending in one line feed, no carriage return,
  every value a non-negative number written as "%.6g" writes it, no value above
  the month's bound and none in a month whose pWet is 0; annual totals (float
  sums of the values as printed) in classes the station's table allows, and the
  class counts within their quotas;
- the summary on standard output against the file: the generated class shares,
  MAP, and the observed shares of the station's table.

Failed runs are kept, inputs and outputs, in a folder for reproduction.
"""

import argparse
import concurrent.futures
import math
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]
FIELDS = ["month number", "monthly total", "pWet", "rateMean", "rateSd", "rainMax"]
WHAT = ["the station number", "the number of years", "the number of series"]
WHITE = b" \t\n\v\f\r"
INT_MIN, INT_MAX = -2**31, 2**31 - 1
# Memory limit of a run: far above what 60 years need, far below what a huge
# number of years asks for, so that reserving the matrix fails the same way on
# every machine.
MEMORY_LIMIT = 4 << 30
# Totals this close to a class limit may fall on either side: the file rounds
# values to 6 significant digits, and float sums of the rounded values differ
# from those of the stored ones by at most a few hundredths of a mm.
CLASS_TOLERANCE = 0.05
VALUE_RE = re.compile(rb"^(0|[1-9][0-9]*(\.[0-9]+)?|0\.[0-9]+|[1-9](\.[0-9]+)?e[+-][0-9]{2,})$")


def f32(x):
    """x rounded to single precision."""
    return struct.unpack("f", struct.pack("f", x))[0]


def load_stations():
    """Station catalogue and class tables, read from src/stations/stations.cpp."""
    src = (ROOT / "src/stations/stations.cpp").read_text(encoding="utf-8")
    tables = {}
    for name, body in re.findall(r"const float (D\w+)\[10\] = \{([^}]*)\};", src):
        tables[name] = [f32(float(v.strip().rstrip("f"))) for v in body.split(",")]
    entries = {}
    literal = r'"(?:[^"\\]|\\.)*"'
    for num, code, table, factor, has in re.findall(
            r"\{(\d+),\s*" + literal + r"(?:\s*" + literal + r")*,\s*\"(\w+)\",\s*(D\w+),\s*"
            r"([\d.]+)f,\s*(kSet|kNone)\}", src):
        entries[int(num)] = {"code": code, "table": tables[table],
                             "ra": f32(float(factor)) if has == "kSet" else 1.0}
    if sorted(entries) != list(range(18)):
        sys.exit("soak: cannot read the station catalogue from stations.cpp")
    return entries


STATIONS = load_stations()


def station_of(number):
    return STATIONS[number] if 1 <= number <= 17 else STATIONS[0]


def quota(share, years):
    """Most years class of table share `share` takes: the smallest q with q / years >= share."""
    q = max(0, math.ceil(share * years) - 1)
    while q / years < share:
        q += 1
    return q


# ---------------------------------------------------------------- the dialogue


def read_answer(data, pos):
    """The answer reader as docs/getting-started.md describes it: (result, value, text, new pos)."""
    while pos < len(data) and data[pos] in WHITE:
        pos += 1
    if pos == len(data):
        return "end", None, b"", pos
    start = pos
    if data[pos] in b"+-":
        pos += 1
    digits = pos
    while pos < len(data) and 48 <= data[pos] <= 57:
        pos += 1
    if pos == digits:
        n = 0
        while n < 24 and pos < len(data) and data[pos] not in WHITE:
            pos += 1
            n += 1
        return "notNumber", None, data[start:pos], pos
    value = int(data[start:pos])
    if not INT_MIN <= value <= INT_MAX:
        return "outOfRange", None, data[start:pos], pos
    return "ok", value, data[start:pos], pos


def answer_error(what, result, text):
    t = text.decode("latin-1")
    if result == "notNumber":
        return f"rainseries: error: answer for {what}: '{t}' is not a whole number\n"
    if result == "outOfRange":
        return f"rainseries: error: answer for {what}: {t} is outside the range of a whole number (int)\n"
    return f"rainseries: error: answer for {what}: input ended before it was given\n"


def random_answer(rng, kind):
    """Text of one answer; `kind` is station, years or series."""
    r = rng.random()
    if r < 0.02:
        return rng.choice(["abc", "x", "-", "+", "zwei", "#", "--4", "e5"])
    if r < 0.03:
        return rng.choice(["99999999999", "-99999999999", "2147483648", "123456789012345678901234567890"])
    if r < 0.04:
        return str(rng.choice([0, -1, -7, -2147483648]))
    if r < 0.05 and kind == "years":
        return str(rng.randint(10**8, INT_MAX))  # a valid int, but no memory for the matrix
    if r < 0.07:
        return "+" + str({"station": rng.randint(0, 19), "years": rng.randint(1, 60),
                          "series": rng.randint(0, 3)}[kind])
    if r < 0.09:
        return random_answer(rng, kind) + rng.choice(["abc", ".5", "x"])  # the rest is read next
    if kind == "station":
        return str(rng.randint(0, 19))
    if kind == "years":
        return str(rng.randint(1, 60) if rng.random() < 0.8 else rng.randint(1, 12))
    return str(rng.randint(1, 3) if rng.random() < 0.9 else 0)


def random_input(rng):
    parts = [random_answer(rng, k) for k in ("station", "years", "series")]
    if rng.random() < 0.02:
        parts = parts[:rng.randint(0, 2)]  # input ends early
    seps = [rng.choice(["\n", " ", "\t", "\r\n", "  \n "]) for _ in parts]
    text = "".join(p + s for p, s in zip(parts, seps))
    if rng.random() < 0.05:
        text += "tail that is never read\n"
    return text.encode()


# ---------------------------------------------------------- parameter files


def fmt_number(rng, v):
    return rng.choice(["%g", "%.4f", "%.6e", "%.3g", "%.8g"]) % v


def valid_months(rng, station):
    """Twelve (pWet, rateMean, rateSd, rainMax) around the middle of the classes
    that the station's table allows. Few wet days and rates that scatter widely
    make the annual totals spread (coefficient of variation near 1), so that
    every class the table asks for is within reach and most series fill."""
    table = station["table"]
    allowed = [c for c in range(10) if table[c] > 0]
    if len(allowed) == 10:  # no check: any total below 1000 mm
        centre = rng.uniform(30, 700)
    else:
        weight = sum(table[c] for c in allowed)
        centre = sum(table[c] * (100 * c + 50) for c in allowed) / weight
        centre *= rng.uniform(0.8, 1.1)
    p = []
    for _ in range(12):
        r = rng.random()
        p.append(0.0 if r < 0.15 else 1.0 if r < 0.16 else rng.uniform(0.005, 0.2))
    if sum(p) == 0:
        p[rng.randrange(12)] = 0.1
    wet_days = sum(d * q for d, q in zip(MONTH_DAYS, p))
    target = rng.uniform(6, 30)  # expected wet days a year
    # Now and then many wet days with steady rates: totals near the centre only,
    # so that classes far from it may stay out of reach and the series is given up.
    narrow = rng.random() < 0.03
    if narrow:
        target = rng.uniform(60, 120)
        p = [max(q, 0.1) if q < 1.0 else q for q in p]
        wet_days = sum(d * q for d, q in zip(MONTH_DAYS, p))
    if wet_days > target:
        p = [q if q >= 1.0 else q * target / wet_days for q in p]
        wet_days = sum(d * q for d, q in zip(MONTH_DAYS, p))
    # Shape of a wet day's amount for a rate of mean 1: the rate's spread and
    # the bound; its mean amount by simulation, then scaled to the target.
    spread = 0.0 if narrow else rng.uniform(0.0, 0.8)
    bound = rng.uniform(4.0, 15.0)
    draws = []
    for _ in range(4000):
        rate = rng.gauss(1.0, spread)
        amount = min(rng.expovariate(1.0) / rate, bound) if rate != 0 else bound
        draws.append(amount if amount > 0 else 0.0)
    unit_mean = sum(draws) / len(draws)
    scale = unit_mean * station["ra"] * wet_days / centre  # rate of mean 1 -> rate `scale`
    months = []
    for q in p:
        jitter = rng.uniform(0.8, 1.25)
        rain_max = bound / (scale * jitter) if rng.random() < 0.95 else math.inf
        months.append((round(q, 5), scale * jitter, scale * jitter * spread, rain_max))
    return months


def param_file(rng, station):
    """(kind, file bytes or None, months or None, expected problem pattern or None)."""
    months = valid_months(rng, station)
    tokens = []
    for m, (q, rate, sd, rain_max) in enumerate(months):
        total = rng.uniform(0, 150)
        tokens += [str(m + 1), fmt_number(rng, total), fmt_number(rng, q), fmt_number(rng, rate),
                   fmt_number(rng, sd), "1e39" if math.isinf(rain_max) else fmt_number(rng, rain_max)]
    # The stored values are what the program reads from the tokens.
    stored = [tuple(f32(float(tokens[6 * m + k])) for k in (2, 3, 4, 5)) for m in range(12)]
    if rng.random() < 0.08:
        tokens[6 * rng.randrange(12) + rng.choice([0, 1])] = "1e39"  # read as infinity, ignored
    kind = "valid"
    problem = None
    r = rng.random()
    if r < 0.03:
        return "missing", None, None, None
    if r < 0.20:
        j = rng.randrange(72)
        head = re.escape(f"number {j + 1} of 72 ({MONTHS[j // 6]}, {FIELDS[j % 6]}) ")
        sub = rng.randrange(5)
        if sub == 0:
            kind, tokens = "truncated", tokens[:j]
            problem = head + re.escape(f"is missing: the file ends after {j} numbers")
        elif sub == 1:
            word = rng.choice(["n/a", "NaN", "inf", "x12", "--", ",", "e5", "one"])
            kind, tokens[j] = "text token", word
            problem = head + re.escape(f"cannot be read: '{word}' is not a number")
        elif sub == 2:
            big = rng.choice(["1e400", "-2e308", "1" + "0" * 320, "9.9e99999"])
            kind, tokens[j] = "too large for a double", big
            problem = head + re.escape("cannot be read: '") + r"[^']*" + re.escape(
                "' is too large for a number")
        else:
            # Bytes that no number begins with, then any bytes; "binary" ends the
            # file there, white space and all.
            first = bytes([rng.choice(b"!#$%&()*/:;<=>?@[]^_`{|}~\x00\x01\x02\x7f\x80\xfe\xff")])
            if sub == 3:
                rest = bytes(rng.choice([b for b in range(256) if b not in WHITE]) for _ in range(rng.randint(0, 6)))
                kind, tokens[j] = "garbage", (first + rest).decode("latin-1")
            else:
                rest = bytes(rng.randrange(256) for _ in range(rng.randint(0, 40)))
                kind, tokens = "binary", tokens[:j] + [(first + rest).decode("latin-1")]
            problem = head + re.escape("cannot be read: '") + r".*" + re.escape("' is not a number")
    eol = rng.choice(["\n", "\r\n"])
    layout = rng.random()
    if layout < 0.7:
        body = eol.join(" ".join(tokens[i:i + 6]) for i in range(0, len(tokens), 6))
    elif layout < 0.85:
        body = "\t".join(tokens)
    else:
        body = " ".join(tokens)
    header = rng.choice(["Station parameters", "month total pWet rateMean rateSd rainMax", ""])
    data = (header + eol + body + eol).encode("latin-1")
    return kind, data, (stored if kind == "valid" else None), problem


# ----------------------------------------------------------------- checks


def check_series_file(data, years, station, months):
    """Problems of one series file (a list of texts) and its class counts (or
    None where a total lies within the tolerance of a class limit)."""
    problems = []
    if b"\r" in data:
        problems.append("carriage return in the file")
    if not data.endswith(b"\n"):
        problems.append("last line does not end in a line feed")
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    if len(lines) != years:
        problems.append(f"{len(lines)} lines, expected {years}")
    ra = station["ra"]
    table = station["table"]
    counts = [0] * 10
    ambiguous = []
    for n, line in enumerate(lines, 1):
        fields = line.split(b"\t")
        if len(fields) != 365:
            problems.append(f"line {n}: {len(fields) - 1} tabs")
            continue
        total = 0.0
        day = 0
        for m, days in enumerate(MONTH_DAYS):
            p_wet, _, _, rain_max = months[m]
            bound = f32(ra * rain_max) * (1 + 1e-5) if math.isfinite(rain_max) else math.inf
            for field in fields[day:day + days]:
                day += 1
                if not VALUE_RE.match(field) or (b"%.6g" % float(field)) != field:
                    problems.append(f"line {n}, day {day}: '{field[:30].decode('latin-1')}' is not a value as %.6g writes it")
                    break
                v = float(field)
                if v > bound:
                    problems.append(f"line {n}, day {day}: {field.decode()} above ra x rainMax = {bound:g}")
                if v != 0 and p_wet == 0:
                    problems.append(f"line {n}, day {day}: {field.decode()} in a month with pWet 0")
                total = f32(total + f32(v))
        classes = {int((total + d) // 100) for d in (-CLASS_TOLERANCE, 0, CLASS_TOLERANCE)}
        classes = {c for c in classes if 0 <= c <= 9 and table[c] > 0}
        if not classes:
            problems.append(f"line {n}: annual total {total:.3f} mm in no class the table allows")
        elif len(classes) == 1:
            counts[classes.pop()] += 1
        else:
            ambiguous.append(sorted(classes))
    if problems:
        return problems[:10], None
    # Some assignment of the ambiguous years must keep every class within its quota.
    quotas = [quota(table[c], years) for c in range(10)]
    feasible = False
    for pick in range(1 << len(ambiguous)) if len(ambiguous) <= 12 else [0]:
        trial = list(counts)
        for i, options in enumerate(ambiguous):
            trial[options[(pick >> i) & 1 if len(options) > 1 else 0]] += 1
        if all(trial[c] <= quotas[c] for c in range(10)):
            feasible = True
            break
    if not feasible:
        problems.append(f"class counts {counts} (+{len(ambiguous)} at a limit) exceed the quotas {quotas}")
    return problems, (counts if not ambiguous else None)


SUMMARY_RE = re.compile(
    r"\nclass probabilities\n  <100\| <200\| <300\| <400\| <500\| <600\| <700\| <800\| <900\|<1000\| "
    r"MAP = (\S+)\n(.*)\tgenerated\n(.*)\tobserved\n")


def summary_line(values):
    return "".join("%6s" % ("%.2g" % v) for v in values)


def expected_outcome(answers):
    """From the answers alone: (status or None, error text or None, station, years, copies)."""
    pos = 0
    values = []
    for what in WHAT:
        result, value, text, pos = read_answer(answers, pos)
        if result != "ok":
            return 2, answer_error(what, result, text), None, None, None
        values.append(value)
        if what == WHAT[1] and value < 1:
            return 2, f"rainseries: error: the number of years must be at least 1, not {value}\n", None, None, None
    station, years, copies = values
    cells = years * 365
    if cells * 4 > MEMORY_LIMIT:
        return 1, (f"rainseries: error: cannot reserve the daily matrix for {years} years "
                   f"({cells} values, {cells * 4} bytes)\n"), station, years, copies
    return None, None, station, years, copies


def check_run(work, answers, param_name, kind, months, problem, stale, proc):
    """Problems of one finished run (a list of texts) and its outcome label."""
    out = proc.stdout.decode("utf-8", "replace")
    err = proc.stderr.decode("utf-8", "replace")
    status = proc.returncode
    problems = []
    if status < 0:
        return [f"killed by signal {-status}"], "crash", [0, 0]
    want_status, want_err, number, years, copies = expected_outcome(answers)
    files = sorted(p.name for p in work.iterdir())
    tmp = [f for f in files if f.endswith(".tmp")]
    if tmp:
        problems.append(f"temporary files left: {tmp}")
    if not out.startswith("Select station (with data base details):\n"):
        problems.append("standard output does not start with the menu")
    station = station_of(number) if number is not None else None
    code = station["code"] if station else None
    expected_files = {param_name} if param_name else set()
    if stale is not None:
        expected_files.add(stale[0])

    if want_status is not None:
        label = {2: "unusable answer", 1: "matrix not reserved"}[want_status]
        if status != want_status or err != want_err:
            problems.append(f"exit status {status}, stderr {err!r}; expected {want_status}, {want_err!r}")
        written = []
        summaries_wanted = 0
    elif copies <= 0:
        label = "no series requested"
        if status != 0 or err:
            problems.append(f"exit status {status}, stderr {err!r} for {copies} series")
        written = []
        summaries_wanted = 0
    elif kind == "missing":
        label = "parameter file missing"
        note = f"File '{code}.txt' not found. No file opened!\n"
        if status != 1 or err or out.count(note) != copies:
            problems.append(f"exit status {status}, {out.count(note)} not-found notes for {copies} series, stderr {err!r}")
        written = []
        summaries_wanted = copies
    elif kind != "valid":
        label = "parameter file malformed"
        lines = err.splitlines()
        pattern = re.compile(re.escape(f"rainseries: error: parameter file '{code}.txt': ") + problem)
        if status != 1 or len(lines) != copies or not all(pattern.match(l) for l in lines):
            problems.append(f"exit status {status}, stderr {err!r}; expected {copies} lines like {pattern.pattern}")
        written = []
        summaries_wanted = copies
    else:
        given_up = re.fullmatch(
            re.escape(f"rainseries: error: station {code}: series ") + r"(\d+)" +
            r" given up after \d+ candidate years, the last 10000000 all rejected: the parameters do not"
            r" reach the classes still open \([^)]*\); no series file written\n", err)
        if status == 0 and not err:
            label = "all written"
            written = list(range(copies))
            summaries_wanted = copies
        elif status == 1 and given_up:
            label = "given up (quotas out of reach)"
            written = list(range(int(given_up.group(1))))
            summaries_wanted = len(written)
        else:
            label = "unexpected"
            problems.append(f"exit status {status}, stderr {err!r} for a valid parameter file")
            written = []
            summaries_wanted = len(SUMMARY_RE.findall(out))
    for i in written:
        expected_files.add(f"{code}_{i}_rain.txt")
    if set(files) != expected_files:
        problems.append(f"files {files}, expected {sorted(expected_files)}")

    summaries = list(SUMMARY_RE.finditer(out))
    if len(summaries) != summaries_wanted:
        problems.append(f"{len(summaries)} summaries on standard output, expected {summaries_wanted}")
    checked = [0, 0]  # series files and their years
    for i in written:
        name = f"{code}_{i}_rain.txt"
        if name not in files:
            continue
        data = (work / name).read_bytes()
        checked[0] += 1
        checked[1] += data.count(b"\n")
        file_problems, counts = check_series_file(data, years, station, months)
        problems += [f"{name}: {p}" for p in file_problems]
        if file_problems or i >= len(summaries):
            continue
        s = summaries[i]
        fd = f32(1.0 / years)
        if s.group(3) != summary_line(station["table"]):
            problems.append(f"{name}: observed line {s.group(3)!r}, table {summary_line(station['table'])!r}")
        if counts is not None and s.group(2) != summary_line([c * fd for c in counts]):
            problems.append(f"{name}: generated line {s.group(2)!r}, file gives {summary_line([c * fd for c in counts])!r}")
        totals = [sum(float(v) for v in line.split(b"\t")) for line in data.split(b"\n")[:-1]]
        printed = float(s.group(1))
        if abs(printed - sum(totals) * fd) > 1e-3 * max(1.0, abs(printed)):
            problems.append(f"{name}: MAP {printed}, file gives {sum(totals) * fd:.6g}")
    if stale is not None and 0 not in written:
        if (work / stale[0]).exists() and (work / stale[0]).read_bytes() != stale[1]:
            problems.append(f"{stale[0]} from an earlier run changed although series 0 was not written")
    return problems, label, checked


# ----------------------------------------------------------------- driver


# The program runs under the memory limit, without core files.
LIMITED = ["/bin/sh", "-c", f'ulimit -v {MEMORY_LIMIT >> 10}; ulimit -c 0; exec "$0"']


def one_run(program, seed, index, timeout, failures_dir):
    started = time.time()
    rng = random.Random(f"{seed}-{index}")
    answers = random_input(rng)
    _, _, number, years, copies = expected_outcome(answers)
    station = station_of(number if number is not None else rng.randint(0, 19))
    kind, data, months, problem = param_file(rng, station)
    stale = None
    param_name = f"{station['code']}.txt" if data is not None else None
    with tempfile.TemporaryDirectory(prefix="rainseries-soak-") as tmp:
        work = Path(tmp)
        if data is not None:
            (work / param_name).write_bytes(data)
        if rng.random() < 0.2:
            stale = (f"{station['code']}_0_rain.txt", b"an earlier run's series\n")
            (work / stale[0]).write_bytes(stale[1])
        t0 = int(time.time())
        try:
            proc = subprocess.run(LIMITED + [program], input=answers, cwd=work, capture_output=True,
                                  timeout=timeout)
            problems, label, checked = check_run(work, answers, param_name, kind, months, problem, stale, proc)
        except subprocess.TimeoutExpired as e:
            proc = subprocess.CompletedProcess([program], -9, e.stdout or b"", e.stderr or b"")
            problems, label, checked = [f"no end within {timeout} s"], "hang", [0, 0]
        t1 = int(time.time())
        if problems:
            keep = failures_dir / f"run-{index:05d}"
            shutil.rmtree(keep, ignore_errors=True)
            shutil.copytree(work, keep / "after")
            (keep / "before").mkdir()
            if data is not None:
                (keep / "before" / param_name).write_bytes(data)
            if stale is not None:
                (keep / "before" / stale[0]).write_bytes(stale[1])
            (keep / "input").write_bytes(answers)
            (keep / "stdout").write_bytes(proc.stdout or b"")
            (keep / "stderr").write_bytes(proc.stderr or b"")
            (keep / "status").write_text(f"{proc.returncode}\n")
            (keep / "problems").write_text(
                "\n".join(problems) + "\n\nparameter file: " + kind +
                f"\nsoak seed {seed}, run {index}\n"
                f"input: the answers; before/, after/: the working folder before and after the run\n"
                f"the program started within seconds {t0} ... {t1}; for each such second S,\n"
                f"  rainseries-batch --seed S --station {number} --years {years} --series {copies}\n"
                f"in a copy of before/ repeats the run byte for byte.\n")
    return index, label, proc.returncode, problems, time.time() - started, checked


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", required=True, help="the built rainseries")
    ap.add_argument("--runs", type=int, default=1000)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=float, default=180.0, help="seconds per run")
    ap.add_argument("--seed", type=int, default=None, help="seed of the random inputs")
    ap.add_argument("--failures", default="build/soak-failures", help="folder for failed runs")
    args = ap.parse_args()
    program = str(Path(args.program).resolve())
    seed = args.seed if args.seed is not None else int(time.time())
    failures_dir = Path(args.failures).resolve()
    shutil.rmtree(failures_dir, ignore_errors=True)
    failures_dir.mkdir(parents=True)
    print(f"soak: {args.runs} runs of {program}, {args.jobs} at a time, input seed {seed}", flush=True)

    labels, statuses, times, failed = {}, {}, {}, []
    lock = threading.Lock()
    start = time.time()
    done = files_checked = years_checked = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(one_run, program, seed, i, args.timeout, failures_dir)
                   for i in range(args.runs)]
        for fut in concurrent.futures.as_completed(futures):
            index, label, status, problems, seconds, checked = fut.result()
            with lock:
                done += 1
                labels[label] = labels.get(label, 0) + 1
                times[label] = times.get(label, 0.0) + seconds
                files_checked += checked[0]
                years_checked += checked[1]
                statuses[status] = statuses.get(status, 0) + 1
                if problems:
                    failed.append((index, problems))
                    print(f"soak: run {index} FAILED: {problems[0]}", flush=True)
                if done % 100 == 0:
                    print(f"soak: {done} runs, {time.time() - start:.0f} s", flush=True)

    print(f"\nsoak: {args.runs} runs in {time.time() - start:.0f} s (input seed {seed})")
    print(f"series files checked: {files_checked}, with {years_checked} years")
    print("exit status: " + ", ".join(f"{s}: {n}" for s, n in sorted(statuses.items())))
    print("outcomes:")
    for label, n in sorted(labels.items(), key=lambda kv: -kv[1]):
        print(f"  {n:6d}  {label} ({times[label] / n:.2f} s a run)")
    if failed:
        print(f"{len(failed)} runs FAILED; inputs and outputs kept in {failures_dir}/:")
        for index, problems in sorted(failed):
            print(f"  run-{index:05d}: {problems[0]}")
        return 1
    shutil.rmtree(failures_dir, ignore_errors=True)
    print("no failures")
    return 0


if __name__ == "__main__":
    sys.exit(main())
