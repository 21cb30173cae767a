#!/usr/bin/env bash
# Times the start of rainseries-batch, of two programs side by side: BEFORE (a
# build of another commit, say one that links NetCDF) and this build's. Two
# workloads: one series of one year in text (station 1, seed 1), and --help,
# start-up alone (loading, relocation, static initialisation, option parsing).
# The runs of the two alternate, so that the machine's noise falls on both
# alike. Prints the medians of RUNS runs each (default 21) of wall time, the
# median of the pairs' ratios (this build / before) and how many shared
# libraries each loads (ldd).
#
#   bash benchmarks/startup.sh BEFORE_BATCH [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-21}
samples=${RAINSERIES_SAMPLES:-$PWD/samples}
[ $# -ge 1 ] || { echo "usage: startup.sh BEFORE_BATCH [BUILD_DIR]" >&2; exit 2; }
before=$(realpath "$1")
after=$PWD/${2:-build}/apps/rainseries-batch
for p in "$before" "$after"; do
    [ -x "$p" ] || { echo "startup.sh: no program $p" >&2; exit 1; }
done

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Wall seconds of one run of program $1 in folder $2 on workload $3.
one_run() {
    local t0 t1
    rm -f "$2"/*_rain.txt
    t0=$(date +%s%N)
    if [ "$3" = help ]; then
        "$1" --help >/dev/null
    else
        (cd "$2" && "$1" --station 1 --years 1 --series 1 --seed 1 --dir "$2" >/dev/null 2>&1)
    fi
    t1=$(date +%s%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.5f", (b - a) / 1e9}'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$samples"/*.txt "$work/"
echo "cores available: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "shared libraries (ldd): before $(ldd "$before" | wc -l), this build $(ldd "$after" | wc -l)"
echo
echo "| workload | before ms | this build ms | ratio of medians | paired ratio (this build / before) |"
echo "|---|---|---|---|---|"
for workload in year help; do
    one_run "$before" "$work" $workload >/dev/null  # warm-up: the files in the page cache
    one_run "$after" "$work" $workload >/dev/null
    a="" b="" ratios=""
    for ((i = 0; i < runs; i++)); do
        ta=$(one_run "$before" "$work" $workload)
        tb=$(one_run "$after" "$work" $workload)
        a+="$ta " b+="$tb "
        ratios+="$(awk -v x="$tb" -v y="$ta" 'BEGIN {printf "%.4f", x / y}') "
    done
    ma=$(printf '%s\n' $a | median)
    mb=$(printf '%s\n' $b | median)
    paired=$(printf '%s\n' $ratios | median)
    name="one year, station 1"
    [ $workload = help ] && name="--help"
    awk -v n="$name" -v a="$ma" -v b="$mb" -v p="$paired" \
        'BEGIN {printf "| %s | %.1f | %.1f | %.3f | %.3f |\n", n, a * 1000, b * 1000, b / a, p}'
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
