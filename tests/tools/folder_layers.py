#!/usr/bin/env python3
"""Includes go one way between the folders of src/: each folder includes only
the folders before it in the order HACKING.md gives ("src order: ..."), so no
two folders depend on each other. Prints every include against the order.

Usage: folder_layers.py REPOSITORY_ROOT
"""
import os
import re
import sys

from harness import check, finish

root = sys.argv[1]
order_line = [l for l in open(os.path.join(root, "HACKING.md")) if l.strip().startswith("src order:")]
check("HACKING.md gives the order of src/'s folders", len(order_line) == 1)
order = order_line[0].split(":", 1)[1].split() if order_line else []
rank = {folder: i for i, folder in enumerate(order)}
src = os.path.join(root, "src")
folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
check("every folder of src/ has its place in the order", sorted(order) == folders,
      "order %s, folders %s" % (order, folders))
against = []
include = re.compile(r'\s*#\s*include\s+"([a-z_]+)/[^"]+"')
for folder in folders:
    for base, _, names in os.walk(os.path.join(src, folder)):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(base, name)
            for number, line in enumerate(open(path, encoding="utf-8"), 1):
                m = include.match(line)
                if not m or m.group(1) in ("rainseries", folder) or m.group(1) not in rank:
                    continue
                if folder in rank and rank[m.group(1)] > rank[folder]:
                    against.append("%s:%d includes %s, which comes after %s" %
                                   (os.path.relpath(path, root), number, line.strip(), folder))
check("no include against the order", not against, "\n  " + "\n  ".join(against))
finish()
