#!/usr/bin/env bash
# Installs the built rainseries into a scratch prefix, builds the consumer
# project (tests/consumer) against it through find_package, and runs it.
#
#   run.sh BUILD_DIR SAMPLES_DIR CXX_COMPILER [EXTRA_CXX_FLAGS]
#
# EXTRA_CXX_FLAGS go to the consumer's compile and link lines (the sanitizer
# build passes its -fsanitize flags, which the installed library needs).
set -euo pipefail
build=$1 samples=$2 cxx=$3 flags=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; exit 1; }
# What the package must hold.
for f in 'lib*/librainseries.a' include/rainseries/generation/run.h \
         include/rainseries/core/diagnostics.h 'lib*/cmake/rainseries/rainseriesConfig.cmake' \
         'lib*/cmake/rainseries/rainseriesConfigVersion.cmake' \
         'lib*/cmake/rainseries/rainseriesTargets.cmake' bin/rainseries; do
    compgen -G "$scratch/prefix/$f" >/dev/null ||
        { echo "run.sh: error: $f not installed" >&2; exit 1; }
done

cmake -S "$here" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$scratch/configure.log" ||
    { cat "$scratch/configure.log"; exit 1; }
cmake --build "$scratch/consumer" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
"$scratch/consumer/consumer" "$samples"
