#!/usr/bin/env bash
# Builds rainseries and starts it in the folder run/ (created when missing, not
# tracked), which holds a copy of the sample station parameter files. Series
# files are written there.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program alone needs only a C++ compiler and CMake: the release preset
# (build-release/) builds no tests, tools, benchmarks or fuzz targets.
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null
mkdir -p run
cp samples/*.txt run/
cd run
exec ../build-release/rainseries
