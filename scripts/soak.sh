#!/usr/bin/env bash
# Soak test of the interactive program: RUNS runs (default 1000) of build/rainseries
# with random answers and random valid and invalid parameter files, each in a
# fresh temporary folder, every outcome and output file checked (scripts/soak.py
# says what). Builds the program first when needed. Failed runs are kept in
# build/soak-failures/. Not part of the default test run.
#
#   bash scripts/soak.sh [RUNS]
#   SOAK_JOBS (default 2), SOAK_TIMEOUT seconds per run (default 180),
#   SOAK_SEED seed of the random inputs (default: the time), BUILD_DIR (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}
build=${BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake --preset dev -B "$build" >/dev/null
cmake --build "$build" -j2 --target rainseries >/dev/null
seed_args=()
[ -n "${SOAK_SEED:-}" ] && seed_args=(--seed "$SOAK_SEED")
exec python3 scripts/soak.py --program "$build/rainseries" --runs "$runs" \
    --jobs "${SOAK_JOBS:-2}" --timeout "${SOAK_TIMEOUT:-180}" \
    --failures "$build/soak-failures" "${seed_args[@]}"
