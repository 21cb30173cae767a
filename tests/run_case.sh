#!/usr/bin/env bash
# Runs the built program for one end-to-end case and compares every byte of the
# outcome with what the case expects.
#
# A case folder holds:
#   input            the answers, given on standard input
#   setup/           files copied into the empty working folder first (optional)
#   prepare          shell commands run in the working folder before the run (optional)
#   limits           shell commands (ulimit, trap) applied to the program only (optional)
#   unprivileged     when present, the program runs as user nobody if the test runs as
#                    root, so that file permissions apply to it (optional)
#   expected/stdout, expected/stderr, expected/status
#   expected/files/  files the run must have created or replaced (optional)
# After the run the working folder must hold exactly the setup, what prepare made
# and the expected files, byte for byte: no stray, partial or temporary file.
set -u
bin=$(realpath "$1")
case_dir=$(realpath "$2")
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
mkdir "$tmp/work" "$tmp/want"
for dir in "$tmp/work" "$tmp/want"; do
    [ -d "$case_dir/setup" ] && cp -a "$case_dir/setup/." "$dir/"
    [ -f "$case_dir/prepare" ] && (cd "$dir" && bash "$case_dir/prepare")
done
[ -d "$case_dir/expected/files" ] && cp -a "$case_dir/expected/files/." "$tmp/want/"
limits=:
[ -f "$case_dir/limits" ] && limits=$(cat "$case_dir/limits")
runner=()
if [ -f "$case_dir/unprivileged" ] && [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$tmp"
    cp "$bin" "$tmp/program"
    bin=$tmp/program
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
(cd "$tmp/work" && eval "$limits" && exec "${runner[@]}" "$bin") <"$case_dir/input" >"$tmp/stdout" 2>"$tmp/stderr"
echo $? >"$tmp/status"
if [ -n "${RAINSERIES_SANITIZED:-}" ]; then
    # A sanitizer build notes a reservation that its allocator refused.
    sed -i -E '/^==[0-9]+==WARNING: AddressSanitizer failed to allocate/d' "$tmp/stderr"
fi

fail=0
for part in status stdout stderr; do
    if ! cmp -s "$case_dir/expected/$part" "$tmp/$part"; then
        echo "== $part differs (expected, then actual):"
        diff <(cat -A "$case_dir/expected/$part") <(cat -A "$tmp/$part") | head -n 40
        fail=1
    fi
done
if ! diff -r "$tmp/want" "$tmp/work" >"$tmp/files.diff" 2>&1; then
    echo "== working folder differs from the expected files:"
    head -n 40 "$tmp/files.diff"
    fail=1
fi
if [ -n "${RAINSERIES_UPDATE_GOLDEN:-}" ]; then
    mkdir -p "$case_dir/expected"
    cp "$tmp/stdout" "$tmp/stderr" "$tmp/status" "$case_dir/expected/"
    rm -rf "$case_dir/expected/files"
    mkdir -p "$case_dir/expected/files"
    for f in "$tmp/work"/*_rain.txt; do
        [ -f "$f" ] && cp "$f" "$case_dir/expected/files/"
    done
    rmdir "$case_dir/expected/files" 2>/dev/null
    echo "expected files of $(basename "$case_dir") rewritten; review them with git diff"
fi
exit $fail
