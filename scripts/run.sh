#!/usr/bin/env bash
# Builds rainseries and starts it in the folder run/ (created when missing, not
# tracked), which holds a copy of the sample station parameter files. Series
# files are written there.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program alone needs only a C++ compiler and CMake: no tests, no tools.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DRAINSERIES_TESTS=OFF \
    -DRAINSERIES_TOOLS=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target rainseries >/dev/null
mkdir -p run
cp samples/*.txt run/
cd run
exec ../build-run/rainseries
