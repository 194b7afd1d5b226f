#!/usr/bin/env bash
# Times, in one run, a file launch of a small Mermaid flowchart until the diagram shows in the
# preview, against a file launch of a small text until its window maps, on a private X display
# (Xvfb with openbox). Prints the medians of RUNS launches of each and the ratio.
# Target: launch to diagram at most 3 x launch to window of the small text.
#
#   Benchmarks/mermaid-launch.sh [RUNS]
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and
# quorvane-diagram-probe there when missing. Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
runs="${1:-7}"

quorvane="$build/Sources/Quorvane/quorvane"
probe="${DIAGRAM_PROBE:-$build/Benchmarks/QuorvaneBenchmarks/quorvane-diagram-probe}"
if [ ! -x "$quorvane" ] || [ ! -x "$probe" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane QuorvaneWebEngine quorvane-diagram-probe >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 160
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

PYTHONPATH="$root/Benchmarks" python3 - "$work" <<'PY'
import random, sys
random.seed(23)
from sampletext import text
work = sys.argv[1]
open(f"{work}/text-1KB.txt", "w").write(text(1000))
open(f"{work}/flowchart.mmd", "w").write(
    "flowchart TD\n  A[Start] --> B{Is it ready?}\n  B -->|yes| C[Ship it]\n  B -->|no| D[Fix it]\n  D --> B\n")
PY

# probe [--map-only] FILE: the probe's line for a launch of FILE.
probe() {
    local only=()
    [ "$1" = --map-only ] && { only=(--map-only); shift; }
    "$probe" "${only[@]}" -- "$quorvane" --ephemeral-session --file "$work/$1" 2>/dev/null || true
}
# pick NAME: the figure NAME of each probe line read, or "timeout".
pick() {
    local line
    while read -r line; do
        awk -v name="$1" '{ for (i = 1; i < NF; i++) if ($i == name) { print $(i + 1); exit } }' <<<"$line" \
            | grep . || echo timeout
    done
}
field() { if [ "$1" = map ]; then probe --map-only "$2"; else probe "$2"; fi | pick "$1"; }

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# One warm-up of each, so both start from the same file cache (the first diagram also fills the
# engine's caches, as any earlier use of the program would have).
field map text-1KB.txt >/dev/null
field diagram flowchart.mmd >/dev/null
window=$(for _ in $(seq "$runs"); do field map text-1KB.txt; done | median)
lines=$(for _ in $(seq "$runs"); do probe flowchart.mmd; echo; done | grep .)
diagrams=$(pick diagram <<<"$lines")
diagram=$(median <<<"$diagrams")
# The diagram's window itself, for the part of the wait spent before the window shows.
diagramWindow=$(pick map <<<"$lines" | median)
echo "launch to diagram of a small flowchart, median of $runs"
printf '  quorvane --file text-1KB.txt, to window   %6s ms\n' "$window"
printf '  quorvane --file flowchart.mmd, to window  %6s ms\n' "$diagramWindow"
printf '  quorvane --file flowchart.mmd, to diagram %6s ms  (runs: %s)\n' "$diagram" "$(tr '\n' ' ' <<<"$diagrams")"
awk -v a="$diagram" -v b="$window" 'BEGIN { printf "  ratio %.2f (target at most 3.00)\n", a / b }'
