#!/usr/bin/env bash
# Builds rainseries with every warning an error and runs all its tests, then runs
# them again under AddressSanitizer and UndefinedBehaviorSanitizer, runs
# clang-tidy and cppcheck, and fuzzes the readers for a bounded time.
# Installs the Debian packages it needs when they are missing (as root, or via sudo).
#
# STAGES selects stages (default: all): test asan tsan analyse fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make googletest libgtest-dev libcli11-dev libtomlplusplus-dev
          libboost-math-dev libnlopt-dev libnlopt-cxx-dev libeigen3-dev libnetcdf-dev pybind11-dev python3 python3-dev python3-numpy python3-pytest
          python3-xarray python3-netcdf4 python3-pandas python3-matplotlib chromium
          python3-dask python3-distributed python3-cftime
          python3-venv python3-pip python3-setuptools python3-wheel
          clang-tidy cppcheck clang-14 libclang-rt-14-dev)
# Only the browser test needs chromium; where it cannot be installed that test is
# skipped and says so, and the rest still runs.
optional=(chromium)
missing=()
missing_optional=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 && continue
    if [[ " ${optional[*]} " == *" $p "* ]]; then missing_optional+=("$p"); else missing+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_optional[@]} -gt 0 ]; then
    echo "installing: ${missing[*]} ${missing_optional[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
    if [ ${#missing_optional[@]} -gt 0 ]; then
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing_optional[@]}" ||
            echo "warning: could not install ${missing_optional[*]}; the browser test will be skipped"
    fi
fi

stages=${STAGES:-test asan tsan analyse fuzz}
jobs=$(nproc)
stage() { [[ " $stages " == *" $1 "* ]]; }

# The configurations are the presets of CMakePresets.json: dev (build/), asan
# (build-asan/), tsan (build-tsan/), fuzz (build-fuzz/, in scripts/fuzz.sh).
build=${BUILD_DIR:-build}
if stage test || stage analyse; then
    cmake --preset dev -B "$build"
    cmake --build "$build" -j"$jobs"
fi
if stage test; then
    echo "==== test"
    # Beside the unit and end-to-end tests: consumer.release_preset builds the
    # release preset, installs it and builds example/ against it;
    # python.pip_install pip-installs ./python into a scratch virtual environment.
    ctest --test-dir "$build" --output-on-failure -j"$jobs"
fi

if stage asan; then
    echo "==== asan"
    cmake --preset asan
    cmake --build --preset asan -j"$jobs"
    # The test preset sets ASAN_OPTIONS=allocator_may_return_null=1 (allocations
    # the allocator cannot serve return null, as they do without the sanitizer,
    # so the program's own handling of them is what runs), detect_leaks=1, and
    # halt_on_error for UBSan.
    ctest --preset asan -j"$jobs"
fi

if stage tsan; then
    echo "==== tsan"
    # The tests that run series on several threads: the run tests, the golden run,
    # the interactive program's cases and the batch tool's.
    cmake --preset tsan
    cmake --build --preset tsan -j"$jobs"
    # As in the asan stage, an allocation that cannot be served returns null.
    # A run interrupted by a signal ends at once with 128 + the signal while its
    # writing thread is alive: that is the program's design, not a leak (a
    # std::thread that is never joined ends the program in its destructor), so
    # ThreadSanitizer's report of threads alive at exit is off.
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:report_thread_leaks=0 \
        RAINSERIES_SANITIZED=1 \
        ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
        -R '^(RunSeries|ParallelRun|SeriesFile|SeededGolden)\.|^FrontDoor\.IndependentStreams|^e2e\.|^tools\.batch_'
fi

if stage analyse; then
    echo "==== analyse"
    run-clang-tidy-14 -p "$build" -quiet -j "$jobs" "$PWD/(src|apps|tests)/.*\.cpp$"
    cppcheck --enable=warning,performance,portability --library=googletest --inline-suppr \
        --error-exitcode=1 --std=c++20 -q -I include -I src -I apps -I . src apps tests benchmarks fuzz example
fi

if stage fuzz && [ -f scripts/fuzz.sh ]; then
    echo "==== fuzz"
    bash scripts/fuzz.sh
fi
