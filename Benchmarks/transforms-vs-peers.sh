#!/usr/bin/env bash
# Times ZephCore's transforms against peer tools on generated inputs, in one run, and prints
# each ratio (our time / the peer's; below 1 means we are faster). Each figure is the best of
# REPEATS runs (by default 3, and 1 from 100 MB up) of the whole program, reading the input file
# on standard input and writing to /dev/null.
#
#   Benchmarks/transforms-vs-peers.sh [megabytes ...]    (default: 1 10 100)
#
# Uses the README's build (build/release, or BUILD_DIR) and builds the two helper programs
# there when they are missing. Needs jq, xmllint, base64, awk and strings (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 10 100)

tools="$build/Benchmarks/ZephCoreBenchmarks"
if [ ! -x "$tools/zeph-transform" ] || [ ! -x "$tools/make-transform-input" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target zeph-transform make-transform-input >/dev/null
fi
for peer in jq xmllint base64 awk strings; do
    command -v "$peer" >/dev/null || { echo "missing $peer: run scripts/setup" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# best_time INPUT COMMAND...: the shortest wall time in seconds of REPEATS runs.
best_time() {
    local input="$1" best="" start end elapsed
    shift
    for ((run = 0; run < repeats; run++)); do
        start="$EPOCHREALTIME"
        "$@" <"$input" >/dev/null
        end="$EPOCHREALTIME"
        elapsed="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')"
        if [ -z "$best" ] || awk -v a="$elapsed" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best="$elapsed"
        fi
    done
    echo "$best"
}

# compare LABEL INPUT TRANSFORM-ID PEER-COMMAND...
compare() {
    local label="$1" input="$2" id="$3"
    shift 3
    local ours peer
    ours="$(best_time "$input" "$tools/zeph-transform" "$id")"
    peer="$(best_time "$input" "$@")"
    awk -v size="$size" -v label="$label" -v ours="$ours" -v peer="$peer" -v tool="$*" 'BEGIN {
        printf "%6s MB  %-14s %8.3f s   %-20s %8.3f s   ratio %5.2f\n", size, label, ours, tool, peer,
            (peer > 0 ? ours / peer : 0) }'
}

echo "size       transform          ours     peer                     peer time    ours/peer"
for size in "${sizes[@]}"; do
    repeats="${REPEATS:-$(awk -v size="$size" 'BEGIN { print (size >= 100 ? 1 : 3) }')}"
    for kind in json xml lines binary; do
        "$tools/make-transform-input" "$kind" "$size" >"$work/input.$kind"
    done
    base64 <"$work/input.lines" >"$work/input.b64"
    compare json.beautify "$work/input.json" json.beautify jq -S .
    compare json.minify "$work/input.json" json.minify jq -S -c .
    compare xml.beautify "$work/input.xml" xml.beautify xmllint --format -
    compare base64.encode "$work/input.lines" base64.encode base64 -w 0
    compare base64.decode "$work/input.b64" base64.decode base64 -d
    compare lines.unique "$work/input.lines" lines.unique awk '!s[$0]++'
    compare ascii "$work/input.binary" ascii strings -n 6
done
