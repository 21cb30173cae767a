#!/usr/bin/env bash
# Times rainseries-batch on one thread (--threads 1) and by default (the cores
# available, at most 2) side by side: the runs of the two alternate, so that the
# machine's noise falls on both alike. Medians of RUNS runs (default 5) of wall
# time and peak memory (/usr/bin/time -v), and the median of the pairs' ratios
# (default / one thread); prints a Markdown table.
#
#   bash benchmarks/run_threads.sh [BUILD_DIR]     (default: build; needs rainseries-batch)
#
# FLOOR=path/to/rainseries_floor adds each workload's floor (see floor.cpp),
# measured once at the start of every round, so that it shares the moment of
# the round's two runs; its median is compared with the default's.
#
# W2 volume:  station 2, 100,000 years, 1 series (no quotas)
# E1 many:    station 4, 1,000 years, 100 series (Windhoek's quotas)
# W1 quotas:  station 4, 3,000 years, 3 series
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
samples=${RAINSERIES_SAMPLES:-$PWD/samples}
batch=$PWD/${1:-build}/apps/rainseries-batch
[ -x "$batch" ] || { echo "run_threads.sh: no $batch (build the target rainseries-batch)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run_threads.sh: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "cores available: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| workload | --threads 1 s | default s | speed-up | paired ratio default / 1 | peak RSS MiB (1 / default) | two matrices + 16 MiB | floor s | default / floor |"
echo "|---|---|---|---|---|---|---|---|---|"
for w in "W2 2 100000 1" "E1 4 1000 100" "W1 4 3000 3"; do
    set -- $w
    name=$1 station=$2 years=$3 series=$4
    work=$(mktemp -d)
    cp "$samples"/*.txt "$work/"
    declare -A times=() rss=() last=()
    floors="" ratios=""
    for ((i = 0; i < runs; i++)); do
        for threads in 1 0; do
            if [ "$threads" = 1 ] && [ -n "${FLOOR:-}" ]; then
                read -r _ _ gen wr _ < <("$FLOOR" "$station" "$years" "$series" "$samples" | sed 's/[a-z_]*=//g')
                floors+="$(awk -v g="$gen" -v w="$wr" 'BEGIN {printf "%.4f", g + w}') "
            fi
            opt=()
            [ "$threads" = 1 ] && opt=(--threads 1)
            rm -f "$work"/*_rain.txt
            t0=$(date +%s%N)
            /usr/bin/time -v "$batch" --station "$station" --years "$years" --series "$series" \
                --seed 1 --dir "$work" "${opt[@]}" >/dev/null 2>"$work/time.log"
            t1=$(date +%s%N)
            last[$threads]=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
            times[$threads]+="${last[$threads]} "
            rss[$threads]+="$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$work/time.log") "
        done
        ratios+="$(awk -v a="${last[0]}" -v b="${last[1]}" 'BEGIN {printf "%.4f", a / b}') "
    done
    rm -rf "$work"
    t1=$(printf '%s\n' ${times[1]} | median)
    t0=$(printf '%s\n' ${times[0]} | median)
    m1=$(printf '%s\n' ${rss[1]} | median)
    m0=$(printf '%s\n' ${rss[0]} | median)
    limit=$(awk -v y="$years" 'BEGIN {printf "%.1f", 2 * y * 365 * 4 / 1048576 + 16}')
    paired=$(printf '%s\n' $ratios | median)
    floor="-"
    [ -n "$floors" ] && floor=$(printf '%s\n' $floors | median)
    awk -v n="$name" -v a="$t1" -v b="$t0" -v p="$paired" -v m1="$m1" -v m0="$m0" -v l="$limit" -v f="$floor" 'BEGIN {
        r = f == "-" ? "-" : sprintf("%.2f", b / f)
        fs = f == "-" ? "-" : sprintf("%.3f", f)
        printf "| %s | %.3f | %.3f | %.2f | %.3f | %s / %s | %s | %s | %s |\n", n, a, b, a / b, p, m1, m0, l, fs, r }'
    unset times rss last
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
