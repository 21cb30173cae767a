#!/usr/bin/env bash
# Times ensembles of independent series (--streams independent) on one thread
# (--threads 1) and on every core (the default) side by side: the runs of the
# two alternate, so that the machine's noise falls on both alike. Prints the
# medians of RUNS runs (default 5) of wall time, the median of the pairs'
# ratios (one thread / every core) and peak memory (/usr/bin/time -v), and
# checks that both wrote the same files; prints a Markdown table.
#
#   bash benchmarks/ensembles.sh [BUILD_DIR]     (default: build; needs rainseries-batch)
#
# E1: Windhoek (station 4, quotas), 100 series x 1,000 years
# E2: the Grand Junction station file (markov model), 500 series x 100 years
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
samples=$PWD/samples
batch=$PWD/${1:-build}/apps/rainseries-batch
[ -x "$batch" ] || { echo "ensembles.sh: no $batch (build the target rainseries-batch)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "ensembles.sh: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Runs the batch tool in $1 (a folder) with the rest as its arguments; prints
# "wall-seconds peak-MiB".
timed() {
    local dir=$1
    shift
    rm -f "$dir"/*_rain.txt
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -v "$batch" "$@" --dir "$dir" >/dev/null 2>"$dir/time.log"
    t1=$(date +%s%N)
    awk -v a="$t0" -v b="$t1" -F': ' '/Maximum resident set size/ {m = $2 / 1024}
        END {printf "%.4f %.1f\n", (b - a) / 1e9, m}' "$dir/time.log"
}

echo "cores available: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| workload | --threads 1 s | every core s | speed-up of medians | paired ratio 1 / every core | peak RSS MiB (1 / every core) | same files |"
echo "|---|---|---|---|---|---|---|"
for w in "E1|--station 4 --years 1000 --series 100" \
         "E2|--station-file $samples/GrandJ.toml --years 100 --series 500"; do
    name=${w%%|*}
    args=(${w#*|} --seed 1 --streams independent)
    one=$(mktemp -d) all=$(mktemp -d)
    cp "$samples"/*.txt "$one/"
    cp "$samples"/*.txt "$all/"
    t1s="" tas="" m1s="" mas="" ratios=""
    for ((i = 0; i < runs; i++)); do
        read -r t1 m1 < <(timed "$one" "${args[@]}" --threads 1)
        read -r ta ma < <(timed "$all" "${args[@]}")
        t1s+="$t1 " tas+="$ta " m1s+="$m1 " mas+="$ma "
        ratios+="$(awk -v a="$t1" -v b="$ta" 'BEGIN {printf "%.4f", a / b}') "
    done
    same=yes
    diff -r -x time.log "$one" "$all" >/dev/null || same=NO
    rm -rf "$one" "$all"
    t1=$(printf '%s\n' $t1s | median) ta=$(printf '%s\n' $tas | median)
    m1=$(printf '%s\n' $m1s | median) ma=$(printf '%s\n' $mas | median)
    paired=$(printf '%s\n' $ratios | median)
    awk -v n="$name" -v a="$t1" -v b="$ta" -v p="$paired" -v m1="$m1" -v ma="$ma" -v s="$same" \
        'BEGIN {printf "| %s | %.3f | %.3f | %.2f | %.3f | %s / %s | %s |\n", n, a, b, a / b, p, m1, ma, s}'
done

echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
