#!/usr/bin/env bash
# What tabs cost as they multiply, on a private X display (Xvfb with openbox):
#   1. a window launched on a small file is handed small files one at a time (forwarded opens)
#      until it holds 3 tabs, and in another run 100; the tab-timing module (quorvane-tab-timing,
#      loaded with LD_PRELOAD) times the last opens, then Ctrl+Tab and Ctrl+W at that count (see
#      its header). For each count it prints
#        tabs <n> open <ms> <cpu ms> <key ms> switch <ms> <cpu ms> <key ms> close <ms> <cpu ms> <key ms>
#      medians of the time until the tab shows (an open includes the second process's start)
#      and of the window thread's processor time until idle, and the longest wait of a key;
#   2. a window showing a line of "a" then 2 MiB of U+0301 (combining acute): the processor time
#      it uses over 10 s once it has shown the text;
#   3. a window showing 1,000,000 empty lines (1 MB): its resident size against one on a
#      400-byte file.
# Then the figures against their targets:
#   - a switch, an open and a close cost the same with 100 tabs as with 3, within 20 ms (window
#     thread's processor time, and longest key);
#   - the idle window uses no processor time to speak of (under 1% of a core);
#   - the text tab costs at most 8 x its file.
# COUNTS="3 100" sets the tab counts, ROUNDS (default 10) the operations timed at each.
#
#   Benchmarks/many-tabs.sh
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and
# quorvane-tab-timing there when missing. Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"

quorvane="$build/Sources/Quorvane/quorvane"
hook="${TAB_TIMING:-$build/Benchmarks/QuorvaneBenchmarks/libquorvane-tab-timing.so}"
if [ ! -x "$quorvane" ] || [ ! -f "$hook" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane quorvane-tab-timing >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see the header of $0)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 170
export QT_QPA_PLATFORM=xcb

counts="${COUNTS:-3 100}"
mkdir -p "$work/files"
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
for number in range(1, 400):
    open(f"{work}/files/tab-{number:03d}.txt", "w").write(f"tab {number}\n" + "some small text\n" * 20)
open(f"{work}/base.txt", "w").write("x" * 399 + "\n")
open(f"{work}/marks.txt", "w", encoding="utf-8").write("a" + "\u0301" * (1024 * 1024) + "\n")
open(f"{work}/empty-lines.txt", "w").write("\n" * 1_000_000)
PY

verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "") print "no figure"; else if (v + 0 <= t + 0) print "met"; else print "MISSED" }'; }
field() { awk -v k="$2" -v n="$3" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + n); exit } }' "$work/result-$1"; }

for count in $counts; do
    rm -rf "$work/home" && mkdir -p "$work/home" && chmod 700 "$work/home"
    rm -f "$work/result"
    QUORVANE_TAB_TIMING="$work/result" QUORVANE_TAB_TIMING_COUNT="$count" QUORVANE_TAB_TIMING_ROUNDS="${ROUNDS:-10}" \
        QUORVANE_TAB_TIMING_FILES="$work/files" LD_PRELOAD="$hook" \
        timeout 900 "$quorvane" "$work/base.txt" </dev/null >/dev/null 2>&1 || true
    cat "$work/result" 2>/dev/null >"$work/result-$count" || echo "no result" >"$work/result-$count"
    printf '%s\n' "$(cat "$work/result-$count")"
done
few="${counts%% *}"
many="${counts##* }"
for operation in open switch close; do
    for figure in 2:cpu 3:key; do
        column="${figure%%:*}"
        a="$(field "$few" "$operation" "$column")"
        b="$(field "$many" "$operation" "$column")"
        if [ -n "$a" ] && [ -n "$b" ]; then
            extra="$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", b - a }')"
            printf 'target: %s, %s: %s ms with %s tabs, %s ms with %s, %s ms more, at most 20: %s\n' \
                "$operation" "${figure#*:}" "$b" "$many" "$a" "$few" "$extra" "$(verdict "$extra" 20)"
        fi
    done
done

# One window on FILE until idle; sets pid. Waits for the title to name the file.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
rss() { awk '/^VmRSS:/ { print $2 * 1024 }' "/proc/$pid/status"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
idle() {
    local hz before after deadline=$(($(date +%s) + 60))
    hz=$(getconf CLK_TCK)
    before=$(ticks)
    while :; do
        sleep 0.25
        after=$(ticks)
        [ $(((after - before) * 20)) -lt "$hz" ] && return 0
        [ "$(date +%s)" -ge "$deadline" ] && { echo "never idle" >&2; return 0; }
        before=$after
    done
}
launch() {
    rm -rf "$work/home" && mkdir -p "$work/home" && chmod 700 "$work/home"
    "$quorvane" --ephemeral-session --file "$1" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    local deadline=$(($(date +%s) + 60)) name
    name="$(basename "$1")"
    until [ "$(title)" = "$name" ]; do
        [ "$(date +%s)" -ge "$deadline" ] && { echo "no window on $name" >&2; break; }
        sleep 0.05
    done
}
window() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1; }
title() { local shown; shown="$(window)"; [ -n "$shown" ] && xdotool getwindowname "$shown" 2>/dev/null; }
quit() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }

launch "$work/marks.txt"
# Time for the text to show and the layout to settle, then 10 s watched.
sleep 5
before=$(ticks)
sleep 10
used=$(($(ticks) - before))
share="$(awk -v t="$used" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t * 100 / hz / 10 }')"
printf 'target: combining marks, idle window uses %s%% of a core over 10 s, under 1: %s\n' "$share" "$(verdict "$share" 0.99)"
quit

launch "$work/base.txt"
idle
small=$(rss)
quit
launch "$work/empty-lines.txt"
idle
sleep 1
idle
large=$(rss)
quit
bytes=$(stat -c %s "$work/empty-lines.txt")
tab=$((large - small))
printf 'target: 1,000,000 empty lines, %s MiB against %s MiB on a small file: the tab %s MiB, %.1f x its file, at most 8: %s\n' \
    "$(mib "$large")" "$(mib "$small")" "$(mib "$tab")" "$(awk -v t="$tab" -v f="$bytes" 'BEGIN { print t / f }')" \
    "$(verdict "$tab" $((8 * bytes)))"
