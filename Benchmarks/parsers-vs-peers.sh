#!/usr/bin/env bash
# Times our JSON and XML parsers (full trees with UTF-16 ranges and paths) against jq, python3's
# json module and xmllint on generated 1 MB and 20 MB files, in one run, and prints the ratios.
# Every tool runs as its own process on the same file; each figure is the best of several runs.
#   Benchmarks/parsers-vs-peers.sh [build-dir]     (default build/release, built when missing)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
driver="$build/Benchmarks/ZephCoreBenchmarks/StructuredParseDriver"
runs=5

if [ ! -x "$driver" ]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j 4 --target StructuredParseDriver >/dev/null)
fi
for tool in jq xmllint python3; do
    command -v "$tool" >/dev/null || { echo "missing peer tool: $tool (scripts/setup installs it)" >&2; exit 1; }
done
# The interpreter itself, not a version manager's wrapper script, so its start-up is not counted twice.
python="$(python3 -c 'import sys; print(sys.executable)')"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# best <input> <command...>: the best wall-clock time in seconds of the command reading <input>
# on standard input; fails when the command fails.
best() {
    local input="$1"
    shift
    local fastest=""
    for _ in $(seq "$runs"); do
        local start="$EPOCHREALTIME"
        "$@" <"$input" >/dev/null
        local elapsed
        elapsed="$(awk -v a="$EPOCHREALTIME" -v b="$start" 'BEGIN { print a - b }')"
        if [ -z "$fastest" ] || awk -v a="$elapsed" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then
            fastest="$elapsed"
        fi
    done
    printf '%.4f' "$fastest"
}

report() {
    local label="$1" ours="$2" peer="$3" peerTime="$4"
    printf '%-12s %-7s %10s s   %-8s %10s s   %6.2fx\n' "$label" ours "$ours" "$peer" "$peerTime" \
        "$(awk -v a="$peerTime" -v b="$ours" 'BEGIN { print a / b }')"
}

printf '%-12s %-7s %12s   %-8s %12s   %s\n' "input" "" "ours" "peer" "peer" "peer time / ours"
for size in 1 20; do
    bytes=$((size * 1024 * 1024))
    json="$work/sample-$size.json"
    xml="$work/sample-$size.xml"
    "$driver" generate json "$bytes" "$json"
    "$driver" generate xml "$bytes" "$xml"

    oursJson="$(best "$json" "$driver" parse json "$json")"
    report "${size} MB json" "$oursJson" jq "$(best "$json" jq empty)"
    report "${size} MB json" "$oursJson" python3 "$(best "$json" "$python" -c 'import json,sys; json.load(sys.stdin)')"
    oursXml="$(best "$xml" "$driver" parse xml "$xml")"
    report "${size} MB xml" "$oursXml" xmllint "$(best "$xml" xmllint --noout "$xml")"
done
echo "A ratio above 1 means our parser was faster."
