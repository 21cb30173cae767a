#!/usr/bin/env bash
# Makes the sample parameter files samples/<code>.txt for the seventeen catalogue
# stations and the fallback code, with `rainseries-fit target` (built here when
# missing). Rerun it after changing the model or the derivation:
#
#     bash scripts/make-samples.sh            # all stations
#     bash scripts/make-samples.sh 4 2 14     # only these menu numbers (0: fallback)
#
# The files are illustrative. Each is derived from monthly normals written below
# from the public facts in ../shared/station-climate.md, and from the station's
# class table in the catalogue (or, for a station without one, a coefficient of
# variation of annual totals from the same facts). None is observed data.
#
# How the normals are built (monthly totals in mm, wet days of at least 1 mm):
# - The annual level: the mean implied by the station's class table (class
#   midpoints weighted by the shares), as the facts sheet lists it; where the
#   table and a published figure disagree the table wins (Walvis Bay: 128 mm,
#   not "below 10"). Stations without a table: Rundu 565 mm (NMS). Gobabis and
#   Sonop have no published figure in the facts; both lie inland on the central
#   or eastern highland, between Windhoek (378 mm) and Hosea Kutako (347 mm) to
#   the west and Sandveld (396 mm) to the east, so 380 mm is used for both, a
#   plausible figure for that belt. The fallback station (Somewh, "somewhere")
#   gets 350 mm, the middle of Namibia's inland range. Lüderitz: a small total
#   (20 mm), as the coast gets very little, with about half of it in winter.
# - The seasonal shape: summer rain inland (October to April, most of it January
#   to March, May to September nearly dry). "central" follows Windhoek's normals
#   (March about 79 mm the wettest, December about 37 mm); "northeast" starts
#   the season earlier and peaks in January (Rundu: 104 mm on 14 days in
#   December 2012); "south" peaks in March (Keetmanshoop: 36.9 of 152 mm).
#   Walvis Bay: March wettest, May to September practically none. Lüderitz:
#   49% in May to August.
# - Wet days: total / (mean amount per wet day), with the amount rising from
#   3 mm in dry months to 8 mm in months of 70 mm and more (Windhoek, December
#   2012: 37.2 mm on 6 days; Grootfontein: 58.6 mm on 9 days). Coastal rain
#   comes in few, larger events.
# - The spread of annual totals: the class table where there is one; otherwise
#   a coefficient of variation of about 30% in the wetter north-east, 35% on
#   the central highland and 60% in the south and on the coast (facts sheet).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

fit=${RAINSERIES_FIT:-}
if [ -z "$fit" ]; then
    cmake --preset dev >/dev/null
    cmake --build build -j2 --target rainseries-fit >/dev/null
    fit=$root/build/apps/rainseries-fit
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Monthly shares of the annual total, January first.
shape() {
    case $1 in
        central)   echo "75 80 79 38 7 1 1 1 3 11 26 37" ;;
        northeast) echo "23 21 17 6 1 0.2 0.1 0.2 0.6 3 10 17" ;;
        south)     echo "22 28 37 17 5 2 1 1 2 6 10 14" ;;
        walvis)    echo "15 24 34 19 3 1 1 1 1 4 10 15" ;;
        luderitz)  echo "1.0 1.2 2.0 1.5 2.3 2.7 2.5 2.3 1.2 1.0 0.8 0.7" ;;
    esac
}

# Writes a normals file: shape scaled to the annual mean; wet days from the
# mean amount per wet day (3 mm rising to 8 mm at 70 mm a month; coastal
# events: a fixed amount in mm when given as the fourth argument).
normals() {  # file shape mean [amount]
    local file=$1 mean=$3 amount=${4:-}
    shape "$2" | awk -v mean="$mean" -v amount="$amount" '{
        s = 0; for (i = 1; i <= NF; i++) s += $i;
        split("31 28 31 30 31 30 31 31 30 31 30 31", len, " ");
        print "# month  mean monthly total (mm)  mean wet days (>= 1 mm)";
        for (i = 1; i <= NF; i++) {
            t = mean * $i / s;
            a = amount != "" ? amount : 3 + 5 * (t >= 70 ? 1 : t / 70);
            w = t / a; if (w > len[i]) w = len[i];
            printf "%d %.2f %.3f\n", i, t, w;
        }
    }' >"$file"
}

# menu  code    name                 shape      mean  target
stations=(
    "1  680140 Grootfontein          northeast  568   --station 1"
    "2  680180 Rundu                 northeast  565   --station 2 --cv 0.30"
    "3  681040 Walvis_Bay            walvis     128   --station 3"
    "4  681100 Windhoek              central    378   --station 4"
    "5  681120 Hosea_Kutako          central    347   --station 5"
    "6  681160 Gobabis               central    380   --station 6 --cv 0.35"
    "7  683000 Luederitz             luderitz   20    --station 7 --cv 0.60"
    "8  683120 Keetmanshoop          south      192   --station 8"
    "9  Gellap Gellap_Ost            south      157   --station 9"
    "10 PSEUDO Sandveld              central    396   --station 10"
    "11 Erichs Erichsfelde           central    336   --station 11"
    "12 Erivla Erichsfelde+Stenbok.  central    342   --station 12"
    "13 Stenbo Stenboksvlakte        central    349   --station 13"
    "14 ErichC Erichsfelde_300-400   central    350   --station 14"
    "15 ErichU Erichsfelde_300-400   central    350   --station 15"
    "16 Sonop9 Sonop_903             central    380   --station 16 --cv 0.35"
    "17 GellKe Gellap_Ost+Keetmansh. south      179   --station 17"
    "0  Somewh fallback              central    350   --station 0 --cv 0.35"
)

wanted=("$@")
for row in "${stations[@]}"; do
    read -r menu code name region mean target <<<"$row"
    if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$menu"; then
        continue
    fi
    amount=""
    [ "$region" = walvis ] && amount=13
    [ "$region" = luderitz ] && amount=3
    normals "$tmp/$code.normals" "$region" "$mean" "$amount"
    case "$target" in
        *--cv*) what="from public monthly normals and climate facts (no table)" ;;
        *) what="derived from public monthly normals and the class table" ;;
    esac
    title="$code: illustrative; $what; not observed data"
    echo "== $menu $code (${name//_/ })"
    # shellcheck disable=SC2086
    "$fit" target "$tmp/$code.normals" -o "samples/$code.txt" --threshold 1 --title "$title" $target
done
