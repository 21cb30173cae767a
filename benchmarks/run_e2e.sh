#!/usr/bin/env bash
# Times the built rainseries end to end on three workloads that use the sample
# station files, beside the floors of each run (see floor.cpp), and prints a
# Markdown table. Medians of RUNS runs (default 5); peak memory from
# /usr/bin/time -v.
#
#   bash benchmarks/run_e2e.sh            (builds into build-bench/ first)
#
# W1 quotas:        station 4,  3,000 years, 3 series
# W2 volume:        station 2,  100,000 years, 1 series
# W3 strict quotas: station 14, 10,000 years, 1 series
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
samples=${RAINSERIES_SAMPLES:-$PWD/samples}
build=build-bench
[ -x /usr/bin/time ] || { echo "run_e2e.sh: needs /usr/bin/time (Debian package time)" >&2; exit 1; }
# The bench preset of CMakePresets.json (build-bench/).
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$PWD/$build/rainseries
floor=$PWD/$build/benchmarks/rainseries_floor

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "| workload | median s | peak RSS MiB | matrix + 16 MiB | candidates / accepted year | µs / candidate | floor s (generate + write) | ratio to floor |"
echo "|---|---|---|---|---|---|---|---|"
for w in "W1 4 3000 3" "W2 2 100000 1" "W3 14 10000 1"; do
    set -- $w
    name=$1 station=$2 years=$3 series=$4
    work=$(mktemp -d)
    cp "$samples"/*.txt "$work/"
    times=() rss=()
    for ((i = 0; i < runs; i++)); do
        t0=$(date +%s%N)
        (cd "$work" && printf '%s\n%s\n%s\n' "$station" "$years" "$series" |
            /usr/bin/time -v "$bin" >/dev/null 2>"$work/time.txt")
        t1=$(date +%s%N)
        times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')")
        rss+=("$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$work/time.txt")")
    done
    rm -rf "$work"
    t=$(printf '%s\n' "${times[@]}" | median)
    m=$(printf '%s\n' "${rss[@]}" | median)
    limit=$(awk -v y="$years" 'BEGIN {printf "%.1f", y * 365 * 4 / 1048576 + 16}')
    read -r cand bytes gen wr _ < <("$floor" "$station" "$years" "$series" "$samples" |
        sed 's/[a-z_]*=//g')
    awk -v n="$name" -v t="$t" -v m="$m" -v l="$limit" -v c="$cand" -v y="$years" -v s="$series" \
        -v g="$gen" -v w="$wr" 'BEGIN {
            printf "| %s | %.3f | %s | %s | %.2f | %.2f | %.3f (%.3f + %.3f) | %.2f |\n",
                n, t, m, l, c / (y * s), t / c * 1e6, g + w, g, w, t / (g + w) }'
done
