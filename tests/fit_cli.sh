#!/usr/bin/env bash
# Runs rainseries-fit as a user does: help, option errors, input errors (file,
# line and reason on standard error, a non-zero status, no output file left
# behind), both subcommands on good input, station files (-o NAME.toml), first
# lines shortened to fit, and SIGTERM during a fit.
#   fit_cli.sh <rainseries-fit> <repository root>
set -u
fit=$(realpath "$1")
root=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect <status> <stderr pattern> <command...>: runs the command, checks its
# status and that its standard error matches the pattern.
expect() {
    local want=$1 pattern=$2
    shift 2
    "$@" >out.txt 2>err.txt
    local got=$?
    [ "$got" -eq "$want" ] || fail "$* exited $got, not $want: $(cat err.txt)"
    grep -Eq -- "$pattern" err.txt || fail "$*: stderr does not match '$pattern': $(cat err.txt)"
}

# Help and option errors.
"$fit" --help >out.txt 2>err.txt || fail "--help exited non-zero"
grep -q "Usage" out.txt || fail "--help prints no usage"
grep -q "observed" out.txt && grep -q "target" out.txt || fail "--help lists no subcommands"
"$fit" observed --help >out.txt 2>&1 && grep -q -- "--threshold" out.txt || fail "observed --help"
expect 2 '^rainseries-fit: error: .*' "$fit"
expect 2 '^rainseries-fit: error: .*output.*required' "$fit" observed in.csv
expect 2 '^rainseries-fit: error: .*threshold' "$fit" observed in.csv -o out.txt --threshold -1

# A CSV with a bad line: file, line and reason; no output file.
printf 'date,value\n2001-01-01,1.5\n2001-01-02,lots\n' >bad.csv
expect 2 "^rainseries-fit: error: bad.csv:3: field 2 \('value'\): 'lots' is not a rainfall value" \
    "$fit" observed bad.csv -o bad-params.txt
[ ! -e bad-params.txt ] || fail "an output file was left after a failed fit"

# A record too short to fit leaves an existing output file as it was.
printf 'date,value\n2001-01-01,1.5\n2001-02-01,0\n' >short.csv
echo "old contents" >kept.txt
expect 1 '^rainseries-fit: error: short.csv: no observed day in March' \
    "$fit" observed short.csv -o kept.txt
[ "$(cat kept.txt)" = "old contents" ] || fail "a failed fit changed the existing output file"
expect 2 '^rainseries-fit: error: missing.csv: cannot read' "$fit" observed missing.csv -o x.txt
[ -z "$(ls ./*.tmp 2>/dev/null)" ] || fail "temporary files left behind: $(ls ./*.tmp)"

# The real record: the report prints the observed annual class shares.
record="$root/tests/data/grand-junction.csv"
if [ ! -f "$record" ]; then
    fail "the observed record $record is missing"
else
    "$fit" observed "$record" -o GJ.txt >report.txt 2>err.txt || fail "fit of $record failed: $(cat err.txt)"
    grep -q "observed annual class shares" report.txt || fail "no class shares in the report"
    grep -q "<100| <200| <300" report.txt || fail "no class header in the report"
    grep -q "mean annual total: .* mm; coefficient of variation" report.txt || fail "no mean and CV"
    grep -q "missing days skipped: 7" report.txt || fail "missing days not counted"
    [ "$(wc -l <GJ.txt)" -eq 13 ] || fail "the parameter file has not 13 lines"
    head -1 GJ.txt | grep -q "grand-junction.csv" || fail "the first line does not name the source"
    [ "$(head -1 GJ.txt | wc -c)" -le 100 ] || fail "the first line is longer than the reader skips"
    awk 'NR > 1 && (NF != 6 || $1 != NR - 1) { bad = 1 } END { exit bad }' GJ.txt ||
        fail "the month rows are not 'month total pWet rateMean rateSd rainMax'"
fi

# A file in the series format is recognised by its tabs: 40 years of showers on
# about one day in four.
awk 'BEGIN { srand(3); for (y = 0; y < 40; y++) { line = "";
        for (k = 0; k < 365; k++) { v = rand() < 0.25 ? -log(1 - rand()) * 6 : 0;
            line = line (k ? "\t" : "") sprintf("%.1f", v) }
        print line } }' >series.txt
"$fit" observed series.txt -o S.txt >report.txt 2>err.txt || fail "fit of a series file failed: $(cat err.txt)"
grep -q "series file, 40 years" report.txt || fail "the series file was not read as one"
grep -q "complete years (no missing day): 40" report.txt || fail "the 40 years are not all complete"

# Derivation from normals and a catalogue table; a station without a table needs --cv.
cat >normals.txt <<'EOF'
# month total wetDays
1 30 5
2 40 6
3 45 6
4 20 4
5 4 1
6 1 0.3
7 0.5 0.2
8 0.5 0.2
9 1 0.4
10 5 1.2
11 12 2.5
12 20 3.5
EOF
"$fit" target normals.txt -o Gellap.txt --station 9 --threshold 1 >report.txt 2>err.txt ||
    fail "target failed: $(cat err.txt)"
grep -q "simulated (100000 unconditioned years" report.txt || fail "no simulated class shares"
grep -q "candidates per accepted year under the quotas: long run" report.txt ||
    fail "no candidates per accepted year"
[ "$(wc -l <Gellap.txt)" -eq 13 ] || fail "the derived file has not 13 lines"
expect 2 '^rainseries-fit: error: no class table.*--cv' "$fit" target normals.txt -o R.txt --station 2
[ ! -e R.txt ] || fail "an output file was left after a failed derivation"
printf '1 30 5\n2 40 6\n' >few.txt
expect 2 '^rainseries-fit: error: few.txt: only 2 of twelve month rows' \
    "$fit" target few.txt -o F.txt --station 9
printf '1 30 5\n2 forty 6\n' >word.txt
expect 2 '^rainseries-fit: error: word.txt:2: expected three numbers' \
    "$fit" target word.txt -o F.txt --station 9
expect 2 '^rainseries-fit: error: --table: ten comma-separated' \
    "$fit" target normals.txt -o F.txt --table 0.5,0.5
[ ! -e F.txt ] || fail "an output file was left after a failed derivation"


# A station file and its parameter file beside it: code from the name, the
# record's file name as the station's name, its class shares as the table.
if [ -f "$record" ]; then
    mkdir -p st
    "$fit" observed "$record" -o st/GJ.toml --model classic >report.txt 2>err.txt || fail "fit to GJ.toml failed: $(cat err.txt)"
    [ ! -s err.txt ] || fail "fit to GJ.toml warned: $(cat err.txt)"
    grep -q "^parameter file written: st/GJ.txt$" report.txt || fail "GJ.txt not reported"
    grep -q "^station file written: st/GJ.toml$" report.txt || fail "GJ.toml not reported"
    [ "$(wc -l <st/GJ.txt)" -eq 13 ] || fail "st/GJ.txt has not 13 lines"
    printf '%s\n' '# rainseries station file' 'code = "GJ"' 'name = "grand-junction"' 'scale = 1' \
        'classes = [0, 0.3425926, 0.5555556, 0.10185185, 0, 0, 0, 0, 0, 0]' 'params = "GJ.txt"' \
        'source = "fitted from daily observations 1900-01-01..2024-09-06"' >want.toml
    diff want.toml st/GJ.toml >diff.txt || fail "st/GJ.toml is not as expected: $(cat diff.txt)"
    grep -q " 0.343 0.556 0.102 " report.txt || fail "the report's class shares are not the table's"
    "$fit" observed "$record" -o G2.toml --model classic --name "Grand Junction, Colorado" --no-classes >/dev/null 2>err.txt ||
        fail "fit with --name --no-classes failed: $(cat err.txt)"
    grep -q '^name = "Grand Junction, Colorado"$' G2.toml || fail "--name not written"
    grep -q '^classes' G2.toml && fail "--no-classes wrote a class table"
    [ ! -s err.txt ] || fail "--no-classes warned: $(cat err.txt)"
    # A record with a name too long for the generated first line: shortened to fit.
    long="grand-junction-daily-precipitation-from-the-national-weather-service-cooperative-station.csv"
    cp "$record" "$long"
    "$fit" observed "$long" -o Long.txt >/dev/null 2>err.txt || fail "fit of a long-named record failed: $(cat err.txt)"
    [ "$(head -1 Long.txt | wc -c)" -le 100 ] || fail "the long first line was not shortened"
    head -1 Long.txt | grep -q '^Fitted by rainseries-fit from grand-junction\.\.\.ve-station\.csv 1900-01-01\.\.2024-09-06, wet >= 0.1 mm$' ||
        fail "the shortened first line: $(head -1 Long.txt)"
fi
# Years of 1000 mm or more: no class table, and the fit says why.
awk 'BEGIN { srand(5); for (y = 0; y < 30; y++) { line = "";
        for (k = 0; k < 365; k++) { v = rand() < 0.5 ? -log(1 - rand()) * 8 : 0;
            line = line (k ? "\t" : "") sprintf("%.1f", v) }
        print line } }' >wet.txt
"$fit" observed wet.txt -o Wet.toml --model classic >report.txt 2>err.txt || fail "fit of wet.txt failed: $(cat err.txt)"
grep -q "^rainseries-fit: warning: Wet.toml: no class table (annual totals are not checked): 30 of the record's 30 complete years have 1000 mm or more, which no class holds$" err.txt ||
    fail "no warning of the missing class table: $(cat err.txt)"
grep -q '^classes' Wet.toml && fail "a class table was written for a record of 1000 mm years"
grep -q '^source = "fitted from daily observations, 30 years of a series file"$' Wet.toml || fail "source of a series record"
# Options that do not fit together, a name that cannot be a code, a title too long.
expect 2 "^rainseries-fit: error: -o 'my station.toml': the station file's name gives the station's code, which must be 1 to 32 letters, digits, '-' or '_', not 'my station'$" \
    "$fit" observed wet.txt -o "my station.toml"
expect 2 '^rainseries-fit: error: --name and --no-classes describe a station file: give -o NAME.toml$' \
    "$fit" observed wet.txt -o P.txt --no-classes
expect 2 '^rainseries-fit: error: --name must not be empty$' "$fit" observed wet.txt -o N.toml --name ""
title=$(printf 'x%.0s' $(seq 120))
expect 2 '^rainseries-fit: error: --title: the first line of a parameter file may have at most 99 characters, this one has 120$' \
    "$fit" observed wet.txt -o T.toml --title "$title"
[ ! -s out.txt ] || fail "a title too long was refused only after the fit: $(cat out.txt)"
expect 2 '^rainseries-fit: error: --title: the first line' "$fit" target normals.txt -o T.txt --station 9 --title "$title"
[ ! -s out.txt ] || fail "a title too long was refused only after the derivation"
for f in "my station.toml" P.txt N.toml N.txt T.toml T.txt; do [ ! -e "$f" ] || fail "$f was written"; done
# A normals file with a long name: the derived first line is shortened to fit.
cp normals.txt normals-for-a-station-whose-file-name-is-rather-long.txt
"$fit" target normals-for-a-station-whose-file-name-is-rather-long.txt -o LongT.txt --station 9 --threshold 1 \
    --no-measure >/dev/null 2>err.txt || fail "target with a long-named normals file failed: $(cat err.txt)"
head -1 LongT.txt | grep -q '^Derived by rainseries-fit from monthly normals (norma.*\.\.\..*\.txt) and a class table; not observed data$' ||
    fail "the derived first line: $(head -1 LongT.txt)"
# SIGTERM during a derivation: status 143, no file, no temporary file.
"$fit" target normals.txt -o Cut.txt --station 9 --threshold 1 >/dev/null 2>&1 &
pid=$!
sleep 1
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 143 ] || fail "SIGTERM ended the fit with $status, not 143"
[ ! -e Cut.txt ] || fail "an interrupted fit left Cut.txt"
[ -z "$(ls ./*.tmp st/*.tmp 2>/dev/null)" ] || fail "temporary files left behind"
# The markov model: a .toml output fits it and writes a station file.
"$fit" observed "$root/tests/data/grand-junction.csv" -o GJ.toml >report.txt 2>err.txt ||
    fail "markov fit exited non-zero: $(cat err.txt)"
grep -Eq "^amounts: (gamma|mixture)( with a generalized Pareto tail)? \(AIC gamma -?[0-9.]+, " \
    report.txt || fail "the markov report names no family: $(head -4 report.txt)"
grep -Eq "^order of the chain: [12] \(BIC first order -?[0-9.]+, " report.txt ||
    fail "the markov report names no order: $(head -4 report.txt)"
grep -q '^model = "markov"' GJ.toml && grep -q '^\[markov\]' GJ.toml &&
    grep -q '^code = "GJ"' GJ.toml || fail "GJ.toml is no markov station file"
expect 2 '^rainseries-fit: error: --model markov writes a station file: give -o NAME.toml' \
    "$fit" observed "$root/tests/data/grand-junction.csv" -o GJm.txt --model markov
[ ! -e GJm.txt ] || fail "an output file was left after a refused markov fit"

# Records as users have them: semicolons, decimal commas, dotted dates, a
# byte-order mark; the fit's report says how it read them.
awk 'BEGIN { srand(11); printf "\xef\xbb\xbfDatum;Niederschlag (mm);Temperatur\n"; split("31 28 31 30 31 30 31 31 30 31 30 31", n, " ");
        for (y = 1990; y < 2000; y++) for (m = 1; m <= 12; m++) for (d = 1; d <= n[m]; d++) {
            v = rand() < 0.3 ? -log(1 - rand()) * 5 : 0; s = sprintf("%.1f", v); sub(/\./, ",", s);
            printf "%02d.%02d.%d;%s;12,5\n", d, m, y, s } }' >semicolons.csv
"$fit" observed semicolons.csv -o Semi.toml --value-column 2 >report.txt 2>err.txt || fail "fit of semicolons.csv failed: $(cat err.txt)"
head -1 report.txt | grep -q "^read: semicolons.csv: semicolon-separated, header line, dates DD.MM.YYYY in column 1 'Datum', values in column 2 'Niederschlag (mm)' of 3 (decimal commas), mm, byte-order mark skipped$" ||
    fail "the report does not say how the record was read: $(head -1 report.txt)"
sed -n 2p report.txt | grep -q '^quality control (wet day: at least 0.1 mm; level 0.01 per issue): ' ||
    fail "the report does not start with quality control: $(sed -n 2p report.txt)"
# A record in inches is warned of, with the evidence; --units in converts it.
awk 'BEGIN { srand(12); print "date,prcp"; for (y = 2001; y <= 2010; y++) for (m = 1; m <= 12; m++)
        for (d = 1; d <= 28; d++) printf "%d-%02d-%02d,%.2f\n", y, m, d, rand() < 0.1 ? rand() * 0.6 : 0 }' >inches.csv
"$fit" qc inches.csv >report.txt 2>err.txt || fail "qc of inches.csv failed: $(cat err.txt)"
grep -q "^rainseries-fit: warning: inches.csv: the values look like inches, not millimetres: a mean annual total of .* mm, with values in steps of 0.01" err.txt ||
    fail "no warning of inches: $(cat err.txt)"
"$fit" qc inches.csv --units in >report.txt 2>err.txt || fail "qc in inches failed: $(cat err.txt)"
[ ! -s err.txt ] || fail "--units in still warned: $(cat err.txt)"
grep -q ", in converted to mm$" report.txt || fail "the report does not say the units: $(head -1 report.txt)"
# Columns by name or number; a file of more columns names them in the refusal.
printf 'station,day,tmax,amount
X,2001-01-01,3,0.5
X,2001-01-02,4,0
' >columns.csv
expect 2 "^rainseries-fit: error: columns.csv:1: 4 columns \('station', 'day', 'tmax', 'amount'\), none named as rainfall: give --value-column NAME or NUMBER$" \
    "$fit" qc columns.csv
"$fit" qc columns.csv --value-column amount >out.txt 2>err.txt || fail "qc --value-column failed: $(cat err.txt)"
grep -q "dates YYYY-MM-DD in column 2 'day', values in column 4 'amount' of 4" out.txt || fail "columns: $(head -1 out.txt)"
"$fit" qc columns.csv --value-column 4 --date-column day >/dev/null 2>err.txt || fail "qc --value-column 4 failed: $(cat err.txt)"
expect 2 "^rainseries-fit: error: columns.csv:1: --value-column 'rain': no column of that name" \
    "$fit" qc columns.csv --value-column rain

# Quality control: the clean record has no flag; a copy whose dry days of
# three months are coded missing is flagged with those months, exit status 0,
# and --drop-flagged fits without them.
"$fit" qc "$record" >out.txt 2>err.txt || fail "qc of the record exited non-zero: $(cat err.txt)"
grep -q "^quality control (wet day: at least 0.1 mm; level 0.01 per issue): no flags$" out.txt ||
    fail "the record was flagged: $(cat out.txt)"
awk -F, '/^1965-0[789]/ && $2 != "" && $2 < 0.1 { print $1 ","; next } { print }' "$record" >faulty.csv
"$fit" qc faulty.csv >out.txt 2>err.txt || fail "qc of faulty.csv exited non-zero: $(cat err.txt)"
grep -q "^  dry days coded missing, 1965-07-01 to 1965-09-30: 3 months in a row" out.txt &&
    grep -q "^  flagged months: 1965-07 1965-08 1965-09$" out.txt || fail "the faulty months were not flagged: $(cat out.txt)"
"$fit" qc --help >out.txt && grep -q "Exit status 0 when the record was read" out.txt || fail "qc --help says no exit status"
"$fit" observed faulty.csv -o Faulty.txt --drop-flagged >report.txt 2>err.txt || fail "--drop-flagged failed: $(cat err.txt)"
grep -q "^dropped before the fit: 3 flagged months, [0-9]* observed days$" report.txt ||
    fail "--drop-flagged does not say what it dropped: $(head -8 report.txt)"

# Scenarios: a changed station written and readable (its code from -o, the
# report's table on standard output); a target no chain can meet, an unknown
# key and a classic station refused with exit status 2 before any file exists.
station="$root/tests/data/grand-junction-markov.toml"
printf 'name = "drier"\n[change]\nwet_days = -10\nwet_day_mean = 10\n' >drier.toml
"$fit" scenario "$station" drier.toml -o Drier.toml --years 3000 >report.txt 2>err.txt ||
    fail "scenario failed: $(cat err.txt)"
grep -q "^wet-day share        Jan " report.txt && grep -q "^every target met$" report.txt &&
    grep -q "^station file written: Drier.toml$" report.txt || fail "scenario report: $(tail -5 report.txt)"
grep -q '^code = "Drier"$' Drier.toml && grep -q '^name = "grand-junction (scenario drier)"$' Drier.toml ||
    fail "the changed station file: $(head -5 Drier.toml)"
"$fit" scenario Drier.toml drier.toml -o Drier2.toml --years 1000 >/dev/null 2>err.txt ||
    fail "the changed station could not be changed again: $(cat err.txt)"
printf '[change]\nwet_days = 400\n' >impossible.toml
expect 2 "^rainseries-fit: error: impossible.toml: January: the wet-day share would be .*a share cannot reach 1$" \
    "$fit" scenario "$station" impossible.toml -o Never.toml
printf '[change]\nwetdays = 4\n' >typo.toml
expect 2 "^rainseries-fit: error: scenario file 'typo.toml', line 2, key 'change.wetdays': unknown key 'wetdays'; did you mean 'wet_days'\?$" \
    "$fit" scenario "$station" typo.toml -o Never.toml
printf 'code = "Classic"\nname = "classic"\nparams = "GrandJ.txt"\n' >classic.toml
cp GrandJ.txt . 2>/dev/null || "$fit" observed "$record" -o GrandJ.txt >/dev/null 2>&1
expect 2 "the program's own model; a scenario changes a markov station" \
    "$fit" scenario classic.toml drier.toml -o Never.toml
[ ! -e Never.toml ] || fail "a refused scenario left a station file"
# A grid: one station file per line; a line no chain can meet is named, the
# others are written, and the status says the run failed.
mkdir grid
printf 'name,wet_days,wet_day_mean\nDrierA,-10,5\nImpossible,400,\nWetterB,5,\n' >grid.csv
"$fit" scenario "$station" --grid grid.csv -o grid --years 1000 >report.txt 2>err.txt
[ $? -eq 1 ] || fail "a grid with an impossible line did not exit 1"
grep -q "^rainseries-fit: error: grid.csv: Impossible: January: the wet-day share would be" err.txt ||
    fail "the impossible line is not named: $(cat err.txt)"
[ -f grid/DrierA.toml ] && [ -f grid/WetterB.toml ] && [ ! -e grid/Impossible.toml ] ||
    fail "the grid's files: $(ls grid)"
grep -q '^code = "WetterB"$' grid/WetterB.toml || fail "the grid's station code: $(head -3 grid/WetterB.toml)"
printf 'name,wet_dayz\nA,1\n' >typo.csv
expect 2 "^rainseries-fit: error: typo.csv:1: column 2: unknown column 'wet_dayz'; did you mean 'wet_days'\?$" \
    "$fit" scenario "$station" --grid typo.csv -o grid
# delta: two identical records change nothing, byte for byte.
"$fit" delta "$record" "$record" "$station" -o GrandJ.toml --years 1000 >report.txt 2>err.txt ||
    fail "delta failed: $(cat err.txt)"
cmp -s GrandJ.toml "$station" || fail "delta of identical records changed the station: $(diff GrandJ.toml "$station" | head -5)"
expect 2 "^rainseries-fit: error: missing.csv: cannot read" "$fit" delta missing.csv "$record" "$station" -o Never.toml
# No output replaces an input: -o naming the station, the scenario, the grid's
# station or the record, under any spelling or through a link, is refused with
# exit status 2 before any work, and the input is left as it was.
cp "$station" gj.toml
cp "$record" rec.csv
ln -s gj.toml link.toml
mkdir same
cp "$station" same/gj.toml
printf 'name,wet_days\ngj,-5\n' >same.csv
expect 2 "^rainseries-fit: error: 'gj.toml' is an input of this command: writing it would lose that input; give another name for what is written \(nothing was written\)$" \
    "$fit" scenario gj.toml drier.toml -o gj.toml
expect 2 "^rainseries-fit: error: './gj.toml' is the same file as the input 'gj.toml'" \
    "$fit" scenario gj.toml drier.toml -o ./gj.toml
expect 2 "^rainseries-fit: error: 'link.toml' is the same file as the input 'gj.toml'" \
    "$fit" scenario gj.toml drier.toml -o link.toml
expect 2 "^rainseries-fit: error: 'gj.toml' is an input of this command" \
    "$fit" delta "$record" "$record" gj.toml -o gj.toml --years 1000
expect 2 "^rainseries-fit: error: 'same/gj.toml' is an input of this command" \
    "$fit" scenario same/gj.toml --grid same.csv -o same --years 1000
expect 2 "^rainseries-fit: error: 'rec.csv' is an input of this command" \
    "$fit" observed rec.csv -o rec.csv
cmp -s gj.toml "$station" && cmp -s same/gj.toml "$station" && cmp -s rec.csv "$record" ||
    fail "an input was written over"

# Memory that cannot be had names what it was for: a record of 1600 years
# read under an address-space limit (not in a sanitizer build, whose shadow
# memory the limit would take).
if [ -z "${RAINSERIES_SANITIZED:-}" ]; then
    awk -F, 'NR == 1 { print; next } { for (k = 0; k < 40; ++k) print sprintf("%04d", substr($1, 1, 4) + 1000 + 41 * k) substr($0, 5) }' \
        "$root/tests/data/de-bilt.csv" | grep -v -- '-02-29,' >long.csv
    (ulimit -v 80000; "$fit" qc long.csv >out.txt 2>err.txt)
    [ $? -eq 1 ] && grep -q "^rainseries-fit: error: long.csv: out of memory reading the record: its 16.8 MB of days, values and notes could not be held$" err.txt ||
        fail "a record beyond the memory: $(cat err.txt)"
fi

# Temperature and radiation: a record with Tmax and Tmin and a latitude give
# the station its [temperature] and [radiation] (estimated where the record
# has no radiation), and the report sets record and simulation side by side;
# without a latitude the report says what it would take.
"$fit" observed "$root/tests/data/merced.csv" -o Merced.toml --latitude 37.29 --elevation 47 \
    >report.txt 2>err.txt || fail "the fit with temperature failed: $(cat err.txt)"
grep -q '^\[temperature\]$' Merced.toml && grep -q '^source = "estimated"$' Merced.toml &&
    grep -q '^latitude = 37.29$' Merced.toml || fail "the station has no weather: $(grep -n '^\[' Merced.toml)"
grep -q "radiation estimated from the temperature range" report.txt &&
    grep -q "rows outside their band" report.txt || fail "the report has no weather part"
"$fit" observed "$root/tests/data/merced.csv" -o NoPlace.toml >report.txt 2>err.txt ||
    fail "the fit without a latitude failed: $(cat err.txt)"
grep -q "give the station's latitude (--latitude)" report.txt && ! grep -q '^\[temperature\]' NoPlace.toml ||
    fail "without a latitude the fit should say what it takes and leave the weather out"
expect 2 "^rainseries-fit: error: --latitude goes into a station file" \
    "$fit" observed "$root/tests/data/merced.csv" -o merced.txt --latitude 37.29
expect 2 "^rainseries-fit: error: .*latitude" \
    "$fit" observed "$root/tests/data/merced.csv" -o M.toml --latitude 91
expect 2 "^rainseries-fit: error: --latitude must be a number, not nan \(see --help\)$" \
    "$fit" observed "$root/tests/data/merced.csv" -o M.toml --latitude nan
expect 2 "^rainseries-fit: error: --elevation must be a number, not nan" \
    "$fit" observed "$root/tests/data/merced.csv" -o M.toml --latitude 37 --elevation nan

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all rainseries-fit checks passed"
