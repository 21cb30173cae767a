#!/usr/bin/env bash
# Builds rainseries as a user builds it to install it, with the release preset,
# in a scratch folder, and runs run.sh on that build: the package it installs
# must declare only what it holds (station files, where toml++ is installed)
# and serve the consumer project and the example.
#
#   release.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build-release

cd "$source"
cmake --preset release -B "$build" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
cmake --build "$build" --parallel 2 >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
grep -q '^#define RAINSERIES_STATION_FILES 1$' "$build/include/rainseries/config.h" ||
    { echo "release.sh: error: the release build reads no station files although toml++ is installed" >&2
      cat "$scratch/configure.log"; exit 1; }
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
bash "$source/tests/consumer/run.sh" "$build" "$source" "$cxx"
