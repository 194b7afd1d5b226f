#!/usr/bin/env bash
# The longest freeze of the window's thread for the mode switches, views, tab switches and opens of
# large files, on a private X display (Xvfb with openbox). A ping (_NET_WM_PING) goes to the window
# every 20 ms while a command runs; the longest unanswered stretch is the freeze. Prints one line per
# command, "<case> <longest ms>", and against the 100 ms target "met" or "MISSED".
#
#   Benchmarks/large-file-views.sh [case...]
#
# Cases: markdown svg first-page mermaid hex-to-text hex-line tab tabs open-xml open-js open-md (all by
# default);
# tab is one Ctrl+Tab between two such tabs, tabs ten quick ones through ten. Whole-text edits, on
# request: bold (Select All, Bold in 16 MiB of Markdown), indent (Select All, Indent of a million
# lines, then its undo and redo) and base64 (Select All, Base64 Encode of one 50 MB line); wrap-line
# and wrap-lines (word wrap off on one 50 MB line, on a million lines), wrap-on-lines (word wrap on
# for a million unwrapped lines); end-line (End, then a key, on one 50 MB line without wrapping);
# end-focus (after End on that line, the find field and back); mate-js (a key typed in
# 16 MiB of "{" in JavaScript, then Ctrl+M at once) and mate-xml (Ctrl+M twice in 16 MiB of XML);
# open-line (one 50 MB line opened into a running window without wrapping).
# PERF_DIR=folder records a profile of each key's command there (perf, <case>.data); PING_DIR=folder
# keeps each case's ping log there (<case>.ping: the time a ping was sent, in ms, and its answer's).
# Uses the README's build (build/release, or BUILD_DIR). Needs Xvfb, openbox, xdotool and cc with
# the X11 headers (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
quorvane="$build/Sources/Quorvane/quorvane"
[ -x "$quorvane" ] || cmake --build "$build" --target quorvane >/dev/null

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 190
export QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
cc -O2 -o "$work/window-ping" "$root/Benchmarks/window-ping.c" -lX11

files="$work/files"
mkdir -p "$files"
python3 - "$files" <<'PY'
import sys
d = sys.argv[1]
size = 16 * 1024 * 1024
def fill(name, unit, head="", tail=""):
    body = unit * ((size - len(head) - len(tail)) // len(unit))
    open(f"{d}/{name}", "w").write(head + body + tail)
fill("big.md", "The quick brown *fox* jumps over the `lazy` dog, [a link](http://x.y) here.\n")
fill("big.js", 'function f(a, b) { return [a + b, {k: "v"}]; } // note\n')
item = '<item id="1"><name>alpha</name><value>beta gamma</value></item>\n'
for n in range(10):
    fill(f"tab{n}.xml", item, "<root>\n", "</root>\n")
fill("big.xml", item, "<root>\n", "</root>\n")
open(f"{d}/small.xml", "w").write("<root>\n" + item * 10 + "</root>\n")
open(f"{d}/nul.bin", "wb").write(b"\0" * size)
open(f"{d}/line.txt", "w").write("a" * 50_000_000)
open(f"{d}/lines.txt", "w").write("alpha beta gamma\n" * 1_000_000)
open(f"{d}/braces.js", "w").write("{" * size)
PY

pinged() { # pinged OUT: the longest answer in the ping log
    awk '$2 != "STALL" && $2 != "EXIT" { if ($2 > m) m = $2 } END { printf "%.0f\n", m }' "$1"
}
# measure NAME KEYS...: pings the window while the keys run and until it is idle.
measure() {
    local name="$1" ping
    shift
    "$work/window-ping" "$pid" "$work/ping-$name" 20 &
    ping=$!
    local perf=""
    if [ -n "${PERF_DIR:-}" ]; then
        perf record -q -k CLOCK_REALTIME -F 499 --call-graph dwarf,8192 -p "$pid" -o "$PERF_DIR/$name.data" >/dev/null 2>&1 &
        perf=$!
    fi
    sleep 0.5
    for key in "$@"; do xdotool key --window "$(window)" "$key"; done
    idle
    kill "$ping" 2>/dev/null || true
    wait "$ping" 2>/dev/null || true
    [ -z "$perf" ] || { kill -INT "$perf"; wait "$perf" 2>/dev/null || true; }
    local ms
    [ -z "${PING_DIR:-}" ] || cp "$work/ping-$name" "$PING_DIR/$name.ping"
    ms="$(pinged "$work/ping-$name")"
    printf '%s %s %s\n' "$name" "$ms" "$(awk -v v="$ms" 'BEGIN { print (v + 0 <= 100) ? "met" : "MISSED" }')"
}
launch() { # launch ARGS...: a window on the args, shown and idle
    "$quorvane" "$@" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    waitfor window
    idle
}
quit() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
# wrapping true|false: the stored word wrap setting the next launch starts with.
wrapping() { printf '[General]\nQuorvaneEditorWordWrap=%s\n' "$1" >"$work/home/com.dunmere.Quorvane.ini"; }

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(markdown svg first-page mermaid hex-to-text hex-line tab tabs open-xml open-js open-md)
for c in "${cases[@]}"; do
    case "$c" in
    # Alt+Ctrl+M steps to the mode after the one the tab shows.
    markdown) launch --file "$files/big.md" --mode svg; measure "$c" ctrl+alt+m ;;
    svg) launch --file "$files/big.xml" --mode xml; measure "$c" ctrl+alt+m ;;
    # The web engine's first start, in a process that holds no long text.
    first-page) launch --file "$files/small.xml" --mode xml; measure "$c" ctrl+alt+m ;;
    mermaid) launch --file "$files/big.md" --mode markdown; measure "$c" ctrl+alt+m ;;
    hex-to-text) launch --file "$files/nul.bin"; measure "$c" ctrl+t ;;
    hex-line) launch --file "$files/line.txt"; measure "$c" ctrl+h ;;
    bold) launch --file "$files/big.md"; measure "$c" ctrl+a ctrl+b ;;
    indent)
        launch --file "$files/lines.txt"
        measure "$c" ctrl+a ctrl+bracketright
        measure "$c-undo" ctrl+z
        measure "$c-redo" ctrl+shift+z
        ;;
    wrap-line) wrapping true; launch --file "$files/line.txt"; measure "$c" ctrl+alt+w ;;
    end-line) wrapping false; launch --file "$files/line.txt"; measure "$c" End x ;;
    # The focus leaving the text for the find field and coming back, the caret far along the row.
    end-focus)
        wrapping false
        launch --file "$files/line.txt"
        xdotool key --window "$(window)" End
        idle
        measure "$c" ctrl+f Escape
        ;;
    wrap-lines) wrapping true; launch --file "$files/lines.txt"; measure "$c" ctrl+alt+w ;;
    wrap-on-lines) wrapping false; launch --file "$files/lines.txt"; measure "$c" ctrl+alt+w ;;
    mate-js) launch --file "$files/braces.js"; measure "$c" x ctrl+m ;;
    mate-xml) launch --file "$files/big.xml"; measure "$c" ctrl+m ctrl+m ;;
    base64) launch --file "$files/line.txt" --preferred-transform base64.encode; measure "$c" ctrl+a ctrl+Return ;;
    tab)
        launch --file "$files/tab0.xml"
        "$quorvane" "$files/tab1.xml" </dev/null >/dev/null 2>&1
        idle
        measure "$c" ctrl+Tab
        ;;
    tabs)
        launch --file "$files/tab0.xml"
        for n in 1 2 3 4 5 6 7 8 9; do "$quorvane" "$files/tab$n.xml" </dev/null >/dev/null 2>&1; idle; done
        measure "$c" ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab
        ;;
    open-xml | open-js | open-md | open-line)
        file="$files/big.${c#open-}"
        [ "$c" != open-line ] || { wrapping false; file="$files/line.txt"; }
        launch --file "$files/tab0.xml"
        "$work/window-ping" "$pid" "$work/ping-$c" 20 &
        ping=$!
        perf=""
        if [ -n "${PERF_DIR:-}" ]; then
            perf record -q -k CLOCK_REALTIME -F 499 --call-graph dwarf,8192 -p "$pid" -o "$PERF_DIR/$c.data" >/dev/null 2>&1 &
            perf=$!
        fi
        sleep 0.5
        "$quorvane" "$file" </dev/null >/dev/null 2>&1
        idle
        kill "$ping"; wait "$ping" 2>/dev/null || true
        [ -z "$perf" ] || { kill -INT "$perf"; wait "$perf" 2>/dev/null || true; }
        [ -z "${PING_DIR:-}" ] || cp "$work/ping-$c" "$PING_DIR/$c.ping"
        ms="$(pinged "$work/ping-$c")"
        printf '%s %s %s\n' "$c" "$ms" "$(awk -v v="$ms" 'BEGIN { print (v + 0 <= 100) ? "met" : "MISSED" }')"
        ;;
    *) echo "unknown case $c" >&2 ;;
    esac
    quit
done
