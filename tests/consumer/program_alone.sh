#!/usr/bin/env bash
# Builds the interactive program as a machine with only a C++ compiler and
# CMake builds it: every optional package hidden from CMake, so the library
# holds series generation alone. Then runs one end-to-end case with it, and
# checks that the library asks for no symbol of the parts left out.
#
#   program_alone.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build

hidden=()
for package in Boost NLopt Eigen3 tomlplusplus netCDF CLI11 GTest benchmark pybind11 Python3; do
    hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release "${hidden[@]}" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
grep -q '^#define RAINSERIES_ANALYSIS 0$' "$build/include/rainseries/config.h" ||
    { echo "program_alone.sh: error: the build without Boost, NLopt and Eigen still fits and checks" >&2
      exit 1; }
cmake --build "$build" --target rainseries --parallel 2 >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; exit 1; }

# Every symbol of the library's own that one of its objects needs is defined
# in it: a program calling any declared function links.
library=$(find "$build" -name librainseries.a)
missing=$(comm -23 <(nm -C "$library" | sed -n 's/^ *U //p' | grep 'rainseries::' | sort -u) \
                   <(nm -C --defined-only "$library" | sed -E 's/^[0-9a-f]+ [A-Za-z] //' | sort -u))
if [ -n "$missing" ]; then
    echo "program_alone.sh: error: the library without fitting and checking needs:" >&2
    echo "$missing" >&2
    exit 1
fi

# The API is the same in every build: a program calling the parts left out
# compiles, links, and is told which packages the build lacked.
c++ -std=c++20 -ffp-contract=off -I "$source/include" -I "$build/include" \
    "$source/tests/consumer/parts_not_built.cpp" "$library" -pthread -o "$scratch/parts_not_built"
"$scratch/parts_not_built" "$source/samples"

bash "$source/tests/run_case.sh" "$build/rainseries" "$source/tests/e2e/no-check-two-series"
