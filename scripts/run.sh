#!/usr/bin/env bash
# Builds rainseries and starts it in the folder run/ (created when missing, not
# tracked), which holds a copy of the sample station parameter files. Series
# files are written there.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target rainseries >/dev/null
mkdir -p run
cp samples/*.txt run/
cd run
exec ../build/rainseries
