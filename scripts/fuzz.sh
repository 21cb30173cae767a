#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++-14, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a bounded time on a
# scratch copy of its seed corpus and regression inputs, so the repository is
# not modified. Fails on any crash, leak, timeout (10 s per input) or property
# violation (fuzz/checks.h); the failing input is kept in
# build-fuzz/artifacts/<target>/ (copy it to fuzz/regressions/<target>/ once the
# cause is fixed, so the unit tests replay it).
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   targets to run (default: all of them)
#   FUZZ_BUILD_DIR build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(${FUZZ_TARGETS:-param_file answers series_text format_value station_file record scenario_file scenario_grid})
# Longest input per target: a parameter file, a dialogue's answers, a few
# years of a series file, a thousand floats, a station file with its [markov]
# table, weather and transient end (De Bilt's is 30 kB), a few years of a daily
# record, a scenario file, a grid of a hundred scenarios.
declare -A max_len=([param_file]=4096 [answers]=256 [series_text]=16384 [format_value]=4096
                    [station_file]=40960 [record]=16384 [scenario_file]=4096 [scenario_grid]=8192)

for tool in clang++-14; do
    command -v "$tool" >/dev/null || { echo "fuzz.sh: error: $tool not found (Debian packages clang-14, libclang-rt-14-dev)" >&2; exit 2; }
done

# The fuzz preset of CMakePresets.json: clang++-14, RAINSERIES_FUZZ=ON, no tests or tools.
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

scratch="$build/scratch"
artifacts="$build/artifacts"
failed=()
for t in "${targets[@]}"; do
    [ -n "${max_len[$t]:-}" ] || { echo "fuzz.sh: error: unknown target '$t'" >&2; exit 2; }
    corpus="$scratch/$t"
    rm -rf "$corpus" "$artifacts/$t"
    mkdir -p "$corpus" "$artifacts/$t"
    cp fuzz/corpus/"$t"/* "$corpus/"
    if [ -d "fuzz/regressions/$t" ]; then
        find "fuzz/regressions/$t" -maxdepth 1 -type f -exec cp {} "$corpus/" \;
    fi
    echo "== fuzzing $t for ${seconds} s"
    status=0
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        "$build/fuzz/fuzz_$t" "$corpus" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len="${max_len[$t]}" -print_final_stats=1 \
        -artifact_prefix="$artifacts/$t/" >"$build/fuzz_$t.log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )|cov: .*corp:' \
        "$build/fuzz_$t.log" | tail -n 3 || true
    if [ "$status" -ne 0 ]; then
        echo "== $t FAILED (exit status $status); log: $build/fuzz_$t.log"
        grep -E 'ERROR|property violated|runtime error|Test unit written' "$build/fuzz_$t.log" | head -n 10 || true
        failed+=("$t")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz.sh: failing targets: ${failed[*]} (inputs in $artifacts/)"
    exit 1
fi
echo "fuzz.sh: all ${#targets[@]} targets ran ${seconds} s each without a finding"
