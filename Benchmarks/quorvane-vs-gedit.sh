#!/usr/bin/env bash
# Times, in one run, Quorvane and gedit opening the same texts on a private X display (Xvfb with
# openbox): a 16 MiB - 1 byte text of short lines, a 5 MB single line without a break
# opportunity, a 1 MB text and a 1 KB text. For each it prints the time until the window maps,
# until it shows text and until the program is idle (a long text may still be going into the
# editor after the first paint), and each of 20 keystrokes, typed from then, until the window
# shows the typed character; then
# the figures against their targets:
#   - 16 MiB text: launch-to-paint at most 1.5 x gedit's;
#   - 5 MB single line: launch-to-paint at most 4 x the 1 KB text's;
#   - every file: median keystroke at most 16 ms, none over 50 ms.
# LARGE="64 256" adds texts of 64 MiB - 1 and 256 MiB - 1 bytes (Quorvane only: gedit refuses
# them or takes minutes). PEER=none times Quorvane alone, for the keystroke targets on a machine
# too loaded for ratios; RUNS=3 repeats each Quorvane run (the keystroke verdict of each is printed).
# MIDDLE=1 also types into the middle line of the 16 MiB text and of the LARGE texts (Quorvane only),
# where an edit has the most text on either side of it.
# SESSION=1 also types into the 16 MiB text in a window that keeps the session (Quorvane only),
# each key 2.1 s after the one before: the session is saved in the background 2 s after typing
# stops, so every key arrives while that save of the whole text is under way.
#
#   Benchmarks/quorvane-vs-gedit.sh
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and
# quorvane-paint-probe there when missing. Needs Xvfb, openbox (scripts/setup) and gedit, which
# scripts/setup does not install (some 35 GTK packages for one benchmark): install it by hand
# with `apt-get install --no-install-recommends gedit`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
keys=20

quorvane="$build/Sources/Quorvane/quorvane"
probe="$build/Benchmarks/QuorvaneBenchmarks/quorvane-paint-probe"
if [ ! -x "$quorvane" ] || [ ! -x "$probe" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane quorvane-paint-probe >/dev/null
fi
peer="${PEER:-gedit}"
runs="${RUNS:-1}"
tools="Xvfb openbox xdotool"
[ "$peer" = none ] || tools="$tools gedit"
for tool in $tools; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see the header of $0)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 140
export XDG_CACHE_HOME="$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

PYTHONPATH="$root/Benchmarks" python3 - "$work" "${LARGE:-}" <<'PY'
import random, sys
work = sys.argv[1]
random.seed(19)
from sampletext import WORDS as words, text
open(f"{work}/text-16MiB.txt", "w").write(text(16 * 1024 * 1024 - 1))
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
open(f"{work}/line-5MB.txt", "w").write("".join(random.choice(alphabet) for _ in range(5_000_000)))
open(f"{work}/text-1MB.txt", "w").write(text(1_000_000))
open(f"{work}/text-1KB.txt", "w").write(text(1000))
for mib in sys.argv[2].split():
    with open(f"{work}/text-{mib}MiB.txt", "w") as out:
        block = text(1024 * 1024)
        for _ in range(int(mib) - 1):
            out.write(block)
        out.write(block[:-1])
PY

# run NAME PROGRAM ARGUMENTS...: one probe run, its line prefixed with the name.
run() {
    local name="$1"
    shift
    local line
    line="$("$probe" "$keys" ${at_line:+--line "$at_line"} -- "$@" 2>/dev/null || true)"
    echo "$line" >"$work/last"
    printf '%-9s %s\n' "$name" "$line"
}
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + 1); exit } }' "$work/last"; }
longest_key() { awk '{ m = 0; on = 0; for (i = 1; i <= NF; i++) { if (on && $i + 0 > m) m = $i + 0; if ($i == "keys") on = 1 } print m }' "$work/last"; }

keys_of() { awk '{ on = 0; for (i = 1; i <= NF; i++) { if (on) print $i; if ($i == "keys") on = 1 } }' "$work/last"; }
median_key() { keys_of | sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print "-" }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "" || v == "-") print "no figure"; else if (v + 0 <= t + 0) print "met"; else print "MISSED" }'; }

key_verdict() {
    printf 'target: median keystroke %s ms at most 16: %s; longest %s ms at most 50: %s\n' \
        "$(median_key)" "$(verdict "$(median_key)" 16)" "$(longest_key)" "$(verdict "$(longest_key)" 50)"
}

declare -A paint
for file in text-16MiB.txt line-5MB.txt text-1MB.txt text-1KB.txt; do
    echo "== $file (milliseconds from start: map, paint, idle (keys are typed from then); then each keystroke)"
    for run_number in $(seq 2 "$runs"); do
        run quorvane "$quorvane" --ephemeral-session --input-file "$work/$file"
        key_verdict
    done
    run quorvane "$quorvane" --ephemeral-session --input-file "$work/$file"
    ours_paint="$(field paint)"
    paint[$file]="$ours_paint"
    ours_key="$(longest_key)"
    ours_median="$(median_key)"
    if [ "$peer" = none ]; then
        key_verdict
        continue
    fi
    run gedit gedit --standalone "$work/$file"
    peer_paint="$(field paint)"
    peer_key="$(longest_key)"
    if [ -n "$ours_paint" ] && [ -n "$peer_paint" ]; then
        awk -v o="$ours_paint" -v p="$peer_paint" -v ok="$ours_key" -v pk="$peer_key" \
            'BEGIN { printf "paint ratio %.2f (quorvane / gedit); longest keystroke quorvane %d ms, gedit %d ms\n", o / p, ok, pk }'
        [ "$file" = text-16MiB.txt ] && printf 'target: 16 MiB paint at most 1.50 x gedit: %s\n' \
            "$(verdict "$(awk -v o="$ours_paint" -v p="$peer_paint" 'BEGIN { printf "%.2f", o / p }')" 1.5)"
    else
        echo "paint ratio: a run timed out"
    fi
    printf 'target: median keystroke %s ms at most 16: %s; longest %s ms at most 50: %s\n' \
        "$ours_median" "$(verdict "$ours_median" 16)" "$ours_key" "$(verdict "$ours_key" 50)"
done
if [ -n "${paint[line-5MB.txt]}" ] && [ -n "${paint[text-1KB.txt]}" ]; then
    ratio="$(awk -v a="${paint[line-5MB.txt]}" -v b="${paint[text-1KB.txt]}" 'BEGIN { printf "%.2f", a / b }')"
    printf 'target: 5 MB line paint %s x the 1 KB text, at most 4.00: %s\n' "$ratio" "$(verdict "$ratio" 4)"
fi
for mib in ${LARGE:-}; do
    echo "== text-${mib}MiB.txt (quorvane only)"
    for run_number in $(seq "$runs"); do
        run quorvane "$quorvane" --ephemeral-session --input-file "$work/text-${mib}MiB.txt"
        key_verdict
    done
done
if [ "${MIDDLE:-}" = 1 ]; then
    for file in text-16MiB.txt $(for mib in ${LARGE:-}; do echo "text-${mib}MiB.txt"; done); do
        at_line=$(( $(wc -l <"$work/$file") / 2 + 1 ))
        echo "== $file, typed at line $at_line (quorvane only)"
        for run_number in $(seq "$runs"); do
            run quorvane "$quorvane" --ephemeral-session --input-file "$work/$file"
            key_verdict
        done
        at_line=
    done
fi
if [ "${SESSION:-}" = 1 ]; then
    echo "== text-16MiB.txt in a window that keeps the session, a key every 2.1 s (quorvane only)"
    for run_number in $(seq "$runs"); do
        rm -rf "${XDG_DATA_HOME:?}/Quorvane"
        PROBE_KEY_GAP_MS=2100 run quorvane "$quorvane" --input-file "$work/text-16MiB.txt"
        key_verdict
    done
fi
