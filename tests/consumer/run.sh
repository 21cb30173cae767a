#!/usr/bin/env bash
# Installs a built rainseries into a scratch prefix and uses it as another
# project would, through find_package: builds and runs the consumer project
# (tests/consumer) and the example (example/, whose output must be
# tests/consumer/annual-totals-GrandJ.txt).
#
#   run.sh BUILD_DIR SOURCE_DIR CXX_COMPILER [EXTRA_CXX_FLAGS]
#
# EXTRA_CXX_FLAGS go to the consumers' compile and link lines (the sanitizer
# build passes its -fsanitize flags, which the installed library needs).
set -euo pipefail
build=$1 source=$2 cxx=$3 flags=${4:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; exit 1; }
# What the package must hold.
for f in 'lib*/librainseries.a' include/rainseries/rainseries.h include/rainseries/config.h \
         'lib*/cmake/rainseries/rainseriesConfig.cmake' \
         'lib*/cmake/rainseries/rainseriesConfigVersion.cmake' \
         'lib*/cmake/rainseries/rainseriesTargets.cmake' bin/rainseries; do
    compgen -G "$prefix/$f" >/dev/null || { echo "run.sh: error: $f not installed" >&2; exit 1; }
done
# The library's headers stay in the source tree: only the API is installed.
if [ -n "$(find "$prefix/include/rainseries" -mindepth 1 -type d)" ]; then
    echo "run.sh: error: folders of private headers installed:" >&2
    find "$prefix/include/rainseries" -mindepth 1 -type d >&2
    exit 1
fi
# The exported targets name their dependencies by target (found again by the
# package's find_dependency), never by a path of the machine that built them.
if grep -n 'INTERFACE_LINK_LIBRARIES.*/' "$prefix"/lib*/cmake/rainseries/rainseriesTargets.cmake >&2; then
    echo "run.sh: error: the exported target links a library by its path" >&2
    exit 1
fi

# The installed rainseries-batch finds the NetCDF writer's plugin where it was
# installed (lib*/rainseries), and writes a file with it.
if [ -e "$build/apps/librainseries-netcdf.so" ]; then
    compgen -G "$prefix/lib*/rainseries/librainseries-netcdf.so" >/dev/null ||
        { echo "run.sh: error: lib*/rainseries/librainseries-netcdf.so not installed" >&2; exit 1; }
    mkdir "$scratch/netcdf"
    cp "$source/samples/Somewh.txt" "$scratch/netcdf/"
    (cd "$scratch/netcdf" && "$prefix/bin/rainseries-batch" --station 0 --years 1 --series 1 \
        --seed 1 --format netcdf >/dev/null) ||
        { echo "run.sh: error: the installed rainseries-batch wrote no NetCDF" >&2; exit 1; }
    [ -s "$scratch/netcdf/Somewh_rain.nc" ] ||
        { echo "run.sh: error: the installed rainseries-batch wrote no Somewh_rain.nc" >&2; exit 1; }
fi

build_against_package() {  # build_against_package PROJECT_DIR NAME
    cmake -S "$1" -B "$scratch/$2" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$scratch/$2-configure.log" 2>&1 ||
        { cat "$scratch/$2-configure.log"; exit 1; }
    cmake --build "$scratch/$2" >"$scratch/$2-build.log" 2>&1 || { cat "$scratch/$2-build.log"; exit 1; }
}

build_against_package "$source/tests/consumer" consumer
"$scratch/consumer/consumer" "$source/samples"

build_against_package "$source/example" example
"$scratch/example/annual-totals" "$source/samples/GrandJ.toml" >"$scratch/example.out"
diff -u "$source/tests/consumer/annual-totals-GrandJ.txt" "$scratch/example.out" ||
    { echo "run.sh: error: the example printed other totals" >&2; exit 1; }
echo "run.sh: the example's totals are as expected"
