#!/usr/bin/env python3
"""The examples of the README and the user's guide (docs/*.md), run as written.

A page marks what a reader can run with an HTML comment on the line before a
fenced block, which the rendered page does not show:

    <!-- runnable -->      the next ```sh or ```python block is run
    <!-- output -->        the next fenced block holds lines that the runnable
                           block before it prints (standard output and error
                           together), in that order; a line "..." stands for
                           lines left out and is not looked for
    <!-- file: NAME -->    the next fenced block is the file NAME, which the
                           page's blocks read: it is written first

Each page runs in a scratch folder of its own, which holds copies of samples/,
tests/data/ and scripts/ (the paths the examples name, relative to the
repository's folder) and build/python, the built module; the blocks run in page
order, each in a process of its own (bash -e -o pipefail, or the Python
interpreter on a file), with the built programs and that interpreter (as
python3) first on PATH and the module on PYTHONPATH. A block that fails, or an
output line that does not come, fails the test naming the page and the block.
Links between the pages (a page, or a page's heading as #anchor) must lead
somewhere.

Usage: doc_examples.py SOURCE_DIR PYTHON MODULE_DIR RAINSERIES RAINSERIES_BATCH
                       RAINSERIES_FIT RAINSERIES_CHECK
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

source, python, module_dir, *programs = (os.path.abspath(a) for a in sys.argv[1:8])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish

BLOCK_SECONDS = 300
MARKER = re.compile(r"^<!--\s*(runnable|output|file:\s*(\S+))\s*-->\s*$")
FENCE = re.compile(r"^```(\w*)\s*$")


class Block:
    def __init__(self, kind, language, line, text, name=None):
        self.kind, self.language, self.line, self.text, self.name = kind, language, line, text, name
        self.output = None  # the <!-- output --> block that follows a runnable one


def parse(page, text):
    """The marked blocks of a page, and the problems of its markers."""
    lines = text.split("\n")
    blocks, problems = [], []
    i = 0
    while i < len(lines):
        m = MARKER.match(lines[i])
        if not m:
            if re.search(r"<!--\s*(runnable|output|file:)", lines[i]):
                problems.append("line %d: a marker stands alone on its line, at its start" % (i + 1))
            i += 1
            continue
        kind = "file" if m.group(2) else m.group(1)
        fence = FENCE.match(lines[i + 1]) if i + 1 < len(lines) else None
        if not fence:
            problems.append("line %d: %s marker not followed by a fenced block" % (i + 1, kind))
            i += 1
            continue
        end = next((j for j in range(i + 2, len(lines)) if lines[j].startswith("```")), None)
        if end is None:
            problems.append("line %d: the fenced block does not end" % (i + 2))
            break
        block = Block(kind, fence.group(1), i + 2, "\n".join(lines[i + 2:end]) + "\n", m.group(2))
        block.end = end
        if kind == "runnable" and block.language not in ("sh", "bash", "python"):
            problems.append("line %d: a runnable block is sh or python, not '%s'" % (i + 2, block.language))
        elif kind == "output":
            # The runnable block it belongs to is the fenced block just before it.
            before = blocks[-1] if blocks else None
            if (before is None or before.kind != "runnable" or before.output is not None
                    or any(l.startswith("```") for l in lines[before.end + 1:i])):
                problems.append("line %d: an output block follows a runnable block" % (i + 2))
            else:
                before.output = block
        else:
            blocks.append(block)
        i = end + 1
    return blocks, problems


def missing_output(expected, printed):
    """The first expected line that the printed text lacks (in order), or None."""
    got = [l.rstrip() for l in printed.split("\n")]
    at = 0
    for want in (l.rstrip() for l in expected.split("\n")):
        if not want or want == "...":
            continue
        try:
            at = got.index(want, at) + 1
        except ValueError:
            return want
    return None


def slug(heading):
    """The anchor a Markdown renderer gives a heading (GitHub's rule)."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    with open(path) as f:
        text = re.sub(r"^```.*?^```", "", f.read(), flags=re.M | re.S)
    return {slug(h) for h in re.findall(r"^#+ (.*)$", text, re.M)}


def check_links(page, path, text):
    """Every relative link of the page leads to a file and, with #anchor, to a heading of it."""
    bad = []
    for target in re.findall(r"\]\(([^)\s]+)\)", re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)):
        if re.match(r"^[a-z]+:", target):
            continue
        file, _, anchor = target.partition("#")
        where = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
        if not os.path.exists(where):
            bad.append(target + " (no such file)")
        elif anchor and (not where.endswith(".md") or anchor not in anchors(where)):
            bad.append(target + " (no such heading)")
    check("%s: its links lead to files and headings" % page, not bad, "; ".join(bad))


def scratch_folder(root, name):
    folder = os.path.join(root, name)
    os.makedirs(os.path.join(folder, "tests"))
    os.makedirs(os.path.join(folder, "build"))
    shutil.copytree(os.path.join(source, "samples"), os.path.join(folder, "samples"))
    shutil.copytree(os.path.join(source, "tests", "data"), os.path.join(folder, "tests", "data"))
    shutil.copytree(os.path.join(source, "scripts"), os.path.join(folder, "scripts"))
    os.symlink(module_dir, os.path.join(folder, "build", "python"))
    return folder


def environment(bin_dir):
    env = dict(os.environ)
    program_dirs = []
    for p in programs:
        if os.path.dirname(p) not in program_dirs:
            program_dirs.append(os.path.dirname(p))
    env["PATH"] = os.pathsep.join([bin_dir] + program_dirs + [env.get("PATH", "/usr/bin:/bin")])
    env["PYTHONPATH"] = module_dir
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["MPLBACKEND"] = "Agg"  # the notebook's plt.show() draws into no window
    return env


def run_page(page, path, root, env):
    with open(path) as f:
        text = f.read()
    check_links(page, path, text)
    blocks, problems = parse(page, text)
    check("%s: its markers each stand before a block of their kind" % page, not problems, "; ".join(problems))
    runnable = [b for b in blocks if b.kind == "runnable" and b.language in ("sh", "bash", "python")]
    if not runnable and not [b for b in blocks if b.kind == "file"]:
        return
    folder = scratch_folder(root, re.sub(r"\W", "_", page))
    for b in blocks:
        if b.kind == "file":
            name = os.path.join(folder, b.name)
            os.makedirs(os.path.dirname(name), exist_ok=True)
            with open(name, "w") as f:
                f.write(b.text)
    for n, b in enumerate(runnable, 1):
        what = "%s, block %d (line %d, %s)" % (page, n, b.line, b.language)
        script = os.path.join(folder, ".doc-block-%d.%s" % (n, "py" if b.language == "python" else "sh"))
        with open(script, "w") as f:
            f.write(b.text)
        command = [python, script] if b.language == "python" else ["bash", "-e", "-o", "pipefail", script]
        try:
            r = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, timeout=BLOCK_SECONDS)
            status, printed = r.returncode, r.stdout
        except subprocess.TimeoutExpired as e:
            status, printed = "killed after %d s" % BLOCK_SECONDS, (e.stdout or b"").decode(errors="replace")
        os.remove(script)
        check("%s runs" % what, status == 0,
              "exit status %s; it printed:\n%s" % (status, printed[-3000:]))
        if b.output is not None and status == 0:
            lacking = missing_output(b.output.text, printed)
            check("%s prints the lines of its output block (line %d)" % (what, b.output.line),
                  lacking is None, "no line %r (in order) in:\n%s" % (lacking, printed[-3000:]))


pages = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))
with tempfile.TemporaryDirectory() as root:
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir)
    os.symlink(python, os.path.join(bin_dir, "python3"))  # the interpreter the module was built for
    env = environment(bin_dir)
    for path in pages:
        run_page(os.path.relpath(path, source), path, root, env)

finish()
