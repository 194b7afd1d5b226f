#!/usr/bin/env bash
# Times, in one run, how long a payload launch of Quorvane takes from exec until its window is
# mapped (looked for every 5 ms), against a minimal Qt Widgets program that shows one window, on a
# private X display (Xvfb with openbox). Prints the median of RUNS launches of each and the ratio.
# Target: Quorvane at most 1.5 x the minimal program (the web engine starts only when a preview or
# Help needs it).
#
# It also lists the shared libraries each window has mapped once it shows, and those Quorvane maps
# beyond the minimal program's: printing, networking, SVG, image plugins, GIO, libxml2 and the web
# engine are loaded only when first used, so none of them should be there.
#
# Then the same for file launches (`quorvane --file`): a 1 KB text, a 5 MB JSON and a 16 MiB - 1
# byte text. Target: each large file at most 1.5 x the 1 KB text (large files are read after the
# window shows). SIZES="262144 524288 ..." adds text files of those byte counts, to see where
# reading before the window starts to show.
#
#   Benchmarks/launch-vs-minimal-qt.sh [RUNS]
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and minimal-qt-window
# there when missing. Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
runs="${1:-7}"

quorvane="$build/Sources/Quorvane/quorvane"
minimal="$build/Benchmarks/QuorvaneBenchmarks/minimal-qt-window"
# The web engine's library, built with quorvane; the payload launch itself never loads it.
webEngine="$build/Sources/Quorvane/libQuorvaneWebEngine.so"
if [ ! -x "$quorvane" ] || [ ! -x "$minimal" ] || [ ! -f "$webEngine" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane minimal-qt-window >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 150
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
payload='{"sourceText":"b\na\nb","mode":"auto","outputBehavior":"pasteBack"}'

# start PROGRAM ARGUMENTS...: starts the program (Quorvane's payload on its standard input) and
# returns once a window of the process is mapped; the process id is left in $started.
start() {
    if [ "$1" = "$quorvane" ] && [ "$2" = --payload-stdin ]; then
        printf '%s' "$payload" | "$@" >/dev/null 2>&1 &
    else
        "$@" >/dev/null 2>&1 &
    fi
    started=$!
    # xdotool's own --sync looks only every half second, which hides the difference: look every 5 ms.
    local deadline=$(($(date +%s) + 30))
    until xdotool search --onlyvisible --pid "$started" >/dev/null 2>&1 || [ "$(date +%s)" -ge "$deadline" ]; do
        sleep 0.005
    done
}

stop() {
    kill "$started" 2>/dev/null || true
    wait "$started" 2>/dev/null || true
}

# launch PROGRAM ARGUMENTS...: milliseconds from exec until a window of the process is mapped.
launch() {
    local begin end
    begin=$(date +%s%N)
    start "$@"
    end=$(date +%s%N)
    stop
    echo $(((end - begin) / 1000000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# verdict MEASURED TARGET: the ratio against its target.
verdict() {
    awk -v r="$1" -v t="$2" 'BEGIN { printf "%s", (r <= t) ? "meets the target" : "MISSES the target" }'
}

# mapped PROGRAM ARGUMENTS...: the file names of the shared objects the process has mapped once its
# window shows, one a line.
mapped() {
    start "$@"
    grep -o '/[^ ]*\.so[^ ]*$' "/proc/$started/maps" | xargs -n1 basename | sort -u
    stop
}

# One warm-up of each, so both start from the same file cache.
launch "$minimal" >/dev/null
launch "$quorvane" --payload-stdin >/dev/null
ours=$(for _ in $(seq "$runs"); do launch "$quorvane" --payload-stdin; done | median)
peer=$(for _ in $(seq "$runs"); do launch "$minimal"; done | median)
echo "launch to mapped window, median of $runs"
printf '  quorvane --payload-stdin  %6d ms\n' "$ours"
printf '  minimal Qt Widgets window %6d ms\n' "$peer"
ratio=$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')
printf '  ratio %s (target at most 1.50): %s\n' "$ratio" "$(verdict "$ratio" 1.5)"

mapped "$quorvane" --payload-stdin >"$work/ours.maps"
mapped "$minimal" >"$work/peer.maps"
echo "shared objects mapped once the window shows"
printf '  quorvane --payload-stdin  %6d\n' "$(wc -l <"$work/ours.maps")"
printf '  minimal Qt Widgets window %6d\n' "$(wc -l <"$work/peer.maps")"
echo "  only in quorvane: $(comm -23 "$work/ours.maps" "$work/peer.maps" | tr '\n' ' ')"

PYTHONPATH="$root/Benchmarks" python3 - "$work" "${SIZES:-}" <<'PY'
import json, random, sys
work, sizes = sys.argv[1], sys.argv[2].split()
random.seed(23)
from sampletext import WORDS as words, text
open(f"{work}/text-1KB.txt", "w").write(text(1000))
open(f"{work}/text-16MiB.txt", "w").write(text(16 * 1024 * 1024 - 1))
records, length = [], 2
while length < 5_000_000:
    record = {"id": len(records), "name": text(24), "tags": [random.choice(words) for _ in range(4)], "score": random.random()}
    records.append(record)
    length += len(json.dumps(record, indent=2)) + 2
open(f"{work}/data-5MB.json", "w").write(json.dumps(records, indent=2))
for size in sizes:
    open(f"{work}/text-{size}.txt", "w").write(text(int(size)))
PY

# file NAME: median launch-to-map of `quorvane --file` with NAME.
file_launch() {
    for _ in $(seq "$runs"); do launch "$quorvane" --ephemeral-session --file "$work/$1"; done | median
}
launch "$quorvane" --ephemeral-session --file "$work/text-1KB.txt" >/dev/null
small=$(file_launch text-1KB.txt)
echo "file launch to mapped window, median of $runs"
printf '  %-22s %6d ms\n' text-1KB.txt "$small"
for name in data-5MB.json text-16MiB.txt; do
    took=$(file_launch "$name")
    ratio=$(awk -v a="$took" -v b="$small" 'BEGIN { printf "%.2f", a / b }')
    printf '  %-22s %6d ms  ratio %s to the 1 KB text (target at most 1.50): %s\n' "$name" "$took" "$ratio" \
        "$(verdict "$ratio" 1.5)"
done
for size in ${SIZES:-}; do
    took=$(file_launch "text-$size.txt")
    awk -v n="text-$size.txt" -v a="$took" -v b="$small" \
        'BEGIN { printf "  %-22s %6d ms  ratio %.2f to the 1 KB text\n", n, a, a / b }'
done
