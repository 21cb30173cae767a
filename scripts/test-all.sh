#!/usr/bin/env bash
# Builds rainseries with every warning an error and runs all its tests.
# Installs the Debian packages it needs when they are missing (as root, or via sudo).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make googletest libgtest-dev libcli11-dev python3 chromium clang-14 libclang-rt-14-dev)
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

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRAINSERIES_WERROR=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
