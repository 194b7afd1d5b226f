#!/usr/bin/env bash
# Times ZephCore's JSON and XML parsers (whole trees with UTF-16 ranges and paths) against jq,
# python3's json module and xmllint on generated inputs, in one run, and prints each ratio (our
# time / the peer's; below 1 means we are faster). Every tool runs as its own process on the
# same file; each figure is the best of 5 runs.
#
#   Benchmarks/parsers-vs-peers.sh [megabytes ...]    (default: 1 20)
#
# Uses the README's build (build/release, or BUILD_DIR), configured and built here when the
# driver program is missing. Needs jq, xmllint, python3 and awk (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 20)
repeats=5

driver="$build/Benchmarks/ZephCoreBenchmarks/StructuredParseDriver"
if [ ! -x "$driver" ]; then
    [ -d "$build" ] || (cd "$root" && cmake --preset release >/dev/null)
    cmake --build "$build" --target StructuredParseDriver >/dev/null
fi
for peer in jq xmllint python3 awk; do
    command -v "$peer" >/dev/null || { echo "missing $peer: run scripts/setup" >&2; exit 1; }
done
# The interpreter itself, not a version manager's wrapper script, whose start-up would count too.
python="$(python3 -c 'import sys; print(sys.executable)')"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shellcheck source=peer-timing.sh
source "$root/Benchmarks/peer-timing.sh"

report() {
    local input="$1" ours="$2" peer="$3" theirs="$4"
    printf '%-12s %9s s   %-8s %9s s   %5.2f\n' "$input" "$ours" "$peer" "$theirs" \
        "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
}

printf '%-12s %11s   %-8s %11s   %s\n' input ours peer "peer's" "ours/peer"
for size in "${sizes[@]}"; do
    json="$work/sample-$size.json"
    xml="$work/sample-$size.xml"
    "$driver" generate json $((size * 1024 * 1024)) "$json"
    "$driver" generate xml $((size * 1024 * 1024)) "$xml"

    ours="$(best_time "$json" "$driver" parse json "$json")"
    report "$size MB json" "$ours" jq "$(best_time "$json" jq empty)"
    report "$size MB json" "$ours" python3 "$(best_time "$json" "$python" -c 'import json,sys; json.load(sys.stdin)')"
    ours="$(best_time "$xml" "$driver" parse xml "$xml")"
    report "$size MB xml" "$ours" xmllint "$(best_time "$xml" xmllint --noout "$xml")"
done
