#!/usr/bin/env bash
# The syntax highlighter's figures, in one run, each printed with its ratio and its limit:
#   - a pass over 1 MB of json, javascript, markdown and yaml against the bare ICU find loops of
#     the same compiled patterns (at most 1.3);
#   - a pass over 100,000 blank lines against ordinary text of the same size in yaml, markdown
#     and mermaid (at most 2);
#   - a mate lookup from the index at 5 MB against 50 KB (at most 2);
#   - the json pass over a 10 MB file against kate-syntax-highlighter -s JSON -f ansi, each as a
#     whole process, best of 5 (below 1);
#   - typing into a 5 MB JSON file in the editor (offscreen): key to repaint with colouring on
#     against off (at most 10 ms apart), and a quote typed at the top until the visible area
#     shows its final colours against one pure pass over the file (at most 2).
# Runs on one core. Exits 1 when a ratio misses its limit.
#
#   Benchmarks/highlighter-vs-peers.sh
#
# Uses the README's build (build/release, or BUILD_DIR), configured and built here when the
# programs are missing. Needs kate-syntax-highlighter, jq and awk (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
repeats=5

benchmarks="$build/Benchmarks/QuorvaneBenchmarks/HighlighterBenchmarks"
typing="$build/Benchmarks/QuorvaneBenchmarks/EditorTypingBenchmarks"
driver="$build/Benchmarks/QuorvaneBenchmarks/quorvane-highlight"
if [ ! -x "$benchmarks" ] || [ ! -x "$driver" ] || [ ! -x "$typing" ]; then
    [ -d "$build" ] || (cd "$root" && cmake --preset release >/dev/null)
    cmake --build "$build" --target HighlighterBenchmarks EditorTypingBenchmarks quorvane-highlight >/dev/null
fi
for tool in kate-syntax-highlighter jq awk; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup" >&2; exit 1; }
done
one_core=()
command -v taskset >/dev/null && one_core=(taskset -c "$(($(nproc) - 1))")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shellcheck source=peer-timing.sh
source "$root/Benchmarks/peer-timing.sh"

failed=0
check() {
    local name="$1" ours="$2" theirs="$3" limit="$4" ratio
    ratio="$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
    printf '%-44s %10.3f %10.3f   %5s  (limit %s)\n' "$name" "$ours" "$theirs" "$ratio" "$limit"
    if ! awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }'; then
        failed=1
    fi
}

"${one_core[@]}" "$benchmarks" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true >"$work/figures.json" 2>/dev/null
# median real time of one benchmark, in its own unit
median() {
    jq -r --arg name "$1_median" '.benchmarks[] | select(.name == $name) | .real_time' "$work/figures.json"
}

printf '%-44s %10s %10s   %5s\n' figure ours against ratio
for mode in json:2 javascript:10 markdown:5 yaml:13; do
    check "pass over 1 MB ${mode%%:*} (ms) / bare ICU loops" \
        "$(median "highlightPass/${mode##*:}")" "$(median "bareIcuLoops/${mode##*:}")" 1.3
done
for mode in yaml:13 markdown:5 mermaid:6; do
    check "100,000 blank lines ${mode%%:*} (ms) / ordinary" \
        "$(median "blankLinePass/${mode##*:}")" "$(median "ordinaryPassOfBlankLineSize/${mode##*:}")" 2
done
check "mate lookup at 5 MB (ns) / at 50 KB" "$(median mateLookup/5242880)" "$(median mateLookup/51200)" 2

json="$work/sample.json"
"$driver" generate json 10 "$json"
# Both processes take fresh memory in huge pages: a page fault per 4 KB costs more than the pass
# on some virtual machines, and the allocator's policy is not what is being compared.
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
ours="$(best_time "$json" "${one_core[@]}" "$driver" json "$json")"
theirs="$(best_time "$json" "${one_core[@]}" kate-syntax-highlighter -s JSON -f ansi "$json")"
check "10 MB json pass (s) / kate-syntax-highlighter" "$ours" "$theirs" 0.99
unset GLIBC_TUNABLES

"${one_core[@]}" "$typing" --benchmark_format=json >"$work/typing.json" 2>/dev/null
typing_time() {
    jq -r --arg name "$1" '.benchmarks[] | select(.name == $name) | .real_time' "$work/typing.json"
}
on="$(typing_time keyToRepaint/1/iterations:60)"
off="$(typing_time keyToRepaint/0/iterations:60)"
difference="$(awk -v a="$on" -v b="$off" 'BEGIN { d = a - b; printf "%.2f", d < 0 ? -d : d }')"
printf '%-44s %10.3f %10.3f   %5s  (limit 10 ms)\n' "key to repaint, on / off (ms): difference" "$on" "$off" "$difference"
awk -v d="$difference" 'BEGIN { exit !(d <= 10) }' || failed=1
check "quote at the top until final colours / pass" \
    "$(typing_time quoteAtTheTopUntilFinalColours/iterations:4/manual_time)" \
    "$(typing_time purePassOfTheFile/iterations:4)" 2
exit "$failed"
