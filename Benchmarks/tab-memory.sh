#!/usr/bin/env bash
# What open tabs cost in memory and whether closing them gives it back, on a private X display
# (Xvfb with openbox).
#
# Text tabs: one window, launched on a small file, is handed COUNT texts of MB megabytes one at a
# time (forwarded opens, each shown as it opens); then every tab is shown once more (Ctrl+Tab round
# the tab bar), and the COUNT tabs are closed (Ctrl+W). The resident size is read once the program
# is idle (it used less than a fifth of a core over a quarter second) at each step, and again a few
# seconds after the last close. Then the figures against their targets:
#   - an open text tab costs at most 8 x its file's size, when opened and once shown again;
#   - after closing the tabs the resident size is at most twice what it was before they were
#     opened, or 64 MiB above it, whichever is more.
#
# Preview tabs: another window, launched on a small file, is handed one big file at a time: a
# 16 MiB CSV (a text tab, before the web engine starts), then, once a small Markdown tab has
# started the engine and been closed, a 16 MiB Markdown paragraph, a 48 MiB SVG and a 20 MB HTML
# page. Each is shown, left for a new tab (Ctrl+N) and returned to (Ctrl+Shift+Tab), then closed.
# "Idle" here waits for the web engine's processes too. Figures against their targets:
#   - shown: what the program holds for the tab is at most 8 x the file for its text plus one
#     rendering of the page (the page's bytes, at most 2 x the file): 10 x the file; the web
#     engine's processes (proportional set size) are given beside it;
#   - a return to the unchanged tab does not render the page again: the engine's processes use
#     at most 1 s of CPU from the switch until all is idle;
#   - five seconds after closing, the program is within the bound above of what it was at launch,
#     plus what the engine keeps in it once started (measured after the small Markdown tab
#     closed); the engine's processes within the same bound of what they were before the tab.
#
#   Benchmarks/tab-memory.sh [COUNT] [MB]        (defaults: 20 tabs of 2 MB; text and preview tabs)
#   Benchmarks/tab-memory.sh --text [COUNT] [MB] (text tabs only)
#   Benchmarks/tab-memory.sh --previews          (preview tabs only; PREVIEW_DIVISOR=N makes the
#                                                 big files N times smaller, for a quick run)
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane there when missing.
# Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
parts="text previews"
case "${1:-}" in
--text) parts=text; shift ;;
--previews) parts=previews; shift ;;
esac
count="${1:-20}"
mb="${2:-2}"

quorvane="$build/Sources/Quorvane/quorvane"
if [ ! -x "$quorvane" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 190
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

# waitfor COMMAND...: retries every 10 ms for up to 120 s.
waitfor() {
    local deadline=$(($(date +%s) + 120))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -ge "$deadline" ] && { echo "gave up waiting for: $*" >&2; return 1; }
        sleep 0.01
    done
}
window() { xdotool search --onlyvisible --pid "$pid" | head -1; }
title() { xdotool getwindowname "$(window)"; }
titled() { [ "$(title)" = "$1" ]; }
# The web engine's processes: every descendant of the program.
enginePids() {
    local parents="$pid" children all=""
    while [ -n "$parents" ]; do
        children=$(ps -o pid= --ppid "$(echo "$parents" | tr ' ' ',')" 2>/dev/null | tr -s ' \n' ' ' || true)
        children="${children# }"
        all="$all $children"
        parents="${children% }"
    done
    echo "$all"
}
# Clock ticks of CPU used by the given processes (those gone count nothing).
ticksOf() {
    local total=0 each
    for each in "$@"; do
        each=$(awk '{ print $14 + $15 }' "/proc/$each/stat" 2>/dev/null || echo 0)
        total=$((total + each))
    done
    echo "$total"
}
ticks() { ticksOf "$pid"; }
engineTicks() { ticksOf $(enginePids); }
# Waits until the program (with the engine's processes when WITH_ENGINE is set) used less than a
# fifth of a core over a quarter second.
idle() {
    local hz before after deadline=$(($(date +%s) + 300))
    hz=$(getconf CLK_TCK)
    before=$(ticks)
    [ -n "${WITH_ENGINE:-}" ] && before=$((before + $(engineTicks)))
    while :; do
        sleep 0.25
        after=$(ticks)
        [ -n "${WITH_ENGINE:-}" ] && after=$((after + $(engineTicks)))
        [ $(((after - before) * 20)) -lt "$hz" ] && return 0
        [ "$(date +%s)" -ge "$deadline" ] && { echo "never idle" >&2; return 0; }
        before=$after
    done
}
rss() { awk '/^VmRSS:/ { print $2 * 1024 }' "/proc/$pid/status"; }
# The part of the resident size that is the program's own memory (heaps and buffers), not its
# libraries' files: what a closed tab leaves behind shows here.
anonymous() { awk '/^RssAnon:/ { print $2 * 1024 }' "/proc/$pid/status"; }
# Proportional set size of the engine's processes: shared pages are counted once among them.
enginePss() {
    local total=0 each
    for each in $(enginePids); do
        each=$(awk '/^Pss:/ { print $2 * 1024 }' "/proc/$each/smaps_rollup" 2>/dev/null || echo 0)
        total=$((total + ${each:-0}))
    done
    echo "$total"
}
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v + 0 <= t + 0) ? "met" : "MISSED" }'; }
# The bound after closing: twice the size before, or 64 MiB above it, whichever is more.
closedBound() { echo $((2 * $1 > $1 + 64 * 1048576 ? 2 * $1 : $1 + 64 * 1048576)); }

textTabs() {
PYTHONPATH="$root/Benchmarks" python3 - "$work" "$count" "$mb" <<'PY'
import random, sys
work, count, mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(53)
from sampletext import text
open(f"{work}/base.txt", "w").write(text(1000))
for number in range(1, count + 1):
    open(f"{work}/tab-{number:02d}.txt", "w").write(text(mb * 1000 * 1000))
PY
    local fileBytes before opened shownAgain afterClose settled closed shown number
    fileBytes=$(stat -c %s "$work/tab-01.txt")

    "$quorvane" "$work/base.txt" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    waitfor window
    waitfor titled base.txt
    idle
    before=$(rss)
    printf 'before any tab: %s MiB\n' "$(mib "$before")"

    echo "opening $count tabs of $fileBytes bytes, one at a time (resident MiB after each):"
    for number in $(seq -f '%02g' 1 "$count"); do
        "$quorvane" "$work/tab-$number.txt" </dev/null >/dev/null 2>&1
        waitfor titled "tab-$number.txt"
        idle
        printf ' %s' "$(mib "$(rss)")"
    done
    echo
    opened=$(rss)

    xdotool windowactivate --sync "$(window)"
    for _ in $(seq 0 "$count"); do
        shown="$(title)"
        xdotool key ctrl+Tab
        waitfor eval '[ "$(title)" != "$shown" ]'
        idle
    done
    shownAgain=$(rss)

    echo "closing the $count tabs (resident MiB after each):"
    closed=0
    while [ "$closed" -lt "$count" ]; do
        shown="$(title)"
        if [ "$shown" = base.txt ]; then
            xdotool key ctrl+Tab
        else
            xdotool key ctrl+w
            closed=$((closed + 1))
        fi
        waitfor eval '[ "$(title)" != "$shown" ]'
        idle
        [ "$shown" = base.txt ] || printf ' %s' "$(mib "$(rss)")"
    done
    echo
    afterClose=$(rss)
    sleep 5
    idle
    settled=$(rss)

    perTab() { awk -v a="$1" -v b="$before" -v n="$count" 'BEGIN { printf "%.0f", (a - b) / n }'; }
    local tabTarget openedTab shownTab bound
    tabTarget=$((8 * fileBytes))
    openedTab=$(perTab "$opened")
    shownTab=$(perTab "$shownAgain")
    printf 'after opening:          %8s MiB; per tab %s MiB, %.1f x the file (target at most 8): %s\n' \
        "$(mib "$opened")" "$(mib "$openedTab")" "$(awk -v t="$openedTab" -v f="$fileBytes" 'BEGIN { print t / f }')" \
        "$(verdict "$openedTab" "$tabTarget")"
    printf 'after showing each:     %8s MiB; per tab %s MiB, %.1f x the file (target at most 8): %s\n' \
        "$(mib "$shownAgain")" "$(mib "$shownTab")" "$(awk -v t="$shownTab" -v f="$fileBytes" 'BEGIN { print t / f }')" \
        "$(verdict "$shownTab" "$tabTarget")"
    bound=$(closedBound "$before")
    printf 'after closing:          %8s MiB, at most %s MiB: %s\n' "$(mib "$afterClose")" "$(mib "$bound")" \
        "$(verdict "$afterClose" "$bound")"
    printf '5 s after closing:      %8s MiB, at most %s MiB: %s\n' "$(mib "$settled")" "$(mib "$bound")" \
        "$(verdict "$settled" "$bound")"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

previewTabs() {
PYTHONPATH="$root/Benchmarks" python3 - "$work" "${PREVIEW_DIVISOR:-1}" <<'PY'
import random, sys
work = sys.argv[1]
random.seed(59)
from sampletext import text
# PREVIEW_DIVISOR makes every big file that many times smaller, for a quick run.
MiB = 1024 * 1024 // int(sys.argv[2])
open(f"{work}/start.txt", "w").write(text(1000))
open(f"{work}/small.md", "w").write("# Small\n\n" + text(390) + "\n")
# One paragraph: lines of words without a blank line between them.
open(f"{work}/big.md", "w").write(text(16 * MiB))
with open(f"{work}/big.csv", "w") as out:
    size, row = 0, 0
    out.write("id,name,amount,when\n")
    while size < 16 * MiB:
        line = f"{row},{random.choice(['lorem', 'ipsum', 'dolor'])}-{row % 977},{random.random() * 1000:.2f},2026-{row % 12 + 1:02d}-{row % 28 + 1:02d}\n"
        out.write(line)
        size += len(line)
        row += 1
with open(f"{work}/big.svg", "w") as out:
    out.write('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2000 2000">\n')
    size, shape = 0, 0
    while size < 48 * MiB:
        line = f'<rect x="{shape * 7 % 2000}" y="{shape * 13 % 2000}" width="3" height="3" fill="#{shape * 2654435761 % 0xffffff:06x}"/>\n'
        out.write(line)
        size += len(line)
        shape += 1
    out.write("</svg>\n")
with open(f"{work}/big.html", "w") as out:
    out.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Big</title></head><body>\n")
    size = 0
    while size < 20 * 1000 * 1000 * MiB // (1024 * 1024):
        line = "<p>" + text(200) + "</p>\n"
        out.write(line)
        size += len(line)
    out.write("</body></html>\n")
PY
    local before beforeEngine shown shownEngine busy settled settledOwn settledEngine file name bytes bound engineBound hz
    hz=$(getconf CLK_TCK)
    "$quorvane" "$work/start.txt" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    waitfor window
    waitfor titled start.txt
    idle
    xdotool windowactivate --sync "$(window)"

    # opens FILE in the window and waits until all is idle.
    openShown() {
        "$quorvane" "$1" </dev/null >/dev/null 2>&1
        waitfor titled "$(basename "$1")"
        WITH_ENGINE=1 idle
    }
    # closes the shown tab and waits for the next one.
    closeShown() {
        local shownTitle
        shownTitle="$(title)"
        xdotool key ctrl+w
        waitfor eval '[ "$(title)" != "$shownTitle" ]'
        WITH_ENGINE=1 idle
    }

    # The bound after closing a preview tab: the one of a window without the engine, plus what the
    # engine keeps in the program once it has started (after the small tab has closed).
    local launched preEngine engineKeeps=0
    launched=$(rss)
    echo "preview tabs (MiB: the program's resident size; the engine's processes' proportional size):"
    for file in big.csv small.md big.md big.svg big.html; do
        name="$file"
        bytes=$(stat -c %s "$work/$file")
        before=$(rss)
        beforeEngine=$(enginePss)
        openShown "$work/$file"
        shown=$(rss)
        shownEngine=$(enginePss)
        busy=-
        if [ "$file" != big.csv ] && [ "$file" != small.md ]; then
            # Away to a new tab and back: the engine's CPU from the return until all is idle.
            xdotool key ctrl+n
            waitfor eval '[ "$(title)" != "$name" ]'
            WITH_ENGINE=1 idle
            local -A startTicks=()
            local each used=0
            for each in $(enginePids); do startTicks[$each]=$(ticksOf "$each"); done
            xdotool key ctrl+shift+Tab
            waitfor titled "$name"
            WITH_ENGINE=1 idle
            # A process started meanwhile counts from nothing.
            for each in $(enginePids); do used=$((used + $(ticksOf "$each") - ${startTicks[$each]:-0})); done
            busy=$(awk -v t="$used" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
            closeShown # the big tab; the new one shows
            closeShown
        else
            closeShown
        fi
        if [ "$file" = small.md ]; then
            engineKeeps=$(($(rss) - before))
            printf '  %-9s started the engine; once closed the program holds %s MiB more (%s MiB its own memory), the engine %s MiB\n' \
                "$name" "$(mib "$engineKeeps")" "$(mib "$(anonymous)")" "$(mib "$(enginePss)")"
            continue
        fi
        sleep 5
        WITH_ENGINE=1 idle
        settled=$(rss)
        settledOwn=$(anonymous)
        settledEngine=$(enginePss)
        local held holdTarget
        held=$((shown - before))
        holdTarget=$((10 * bytes))
        bound=$(($(closedBound "$launched") + engineKeeps))
        engineBound=$(closedBound "$beforeEngine")
        # A CSV is a text tab: the text tab's target.
        [ "$file" = big.csv ] && holdTarget=$((8 * bytes))
        printf '  %-9s %6s MiB file\n' "$name" "$(mib "$bytes")"
        printf '    shown: program %8s MiB (%s MiB for the tab, %.1f x the file, target at most %s: %s); engine %s MiB\n' \
            "$(mib "$shown")" "$(mib "$held")" "$(awk -v h="$held" -v b="$bytes" 'BEGIN { print h / b }')" \
            "$((holdTarget / bytes))" "$(verdict "$held" "$holdTarget")" "$(mib "$shownEngine")"
        [ "$busy" = - ] || printf '    return: the engine busy %s s (target at most 1 s): %s\n' "$busy" "$(verdict "$busy" 1)"
        printf '    5 s after closing: program %s MiB (%s MiB its own memory; before the tab %s, at most %s: %s); engine %s MiB (before %s, at most %s: %s)\n' \
            "$(mib "$settled")" "$(mib "$settledOwn")" "$(mib "$before")" "$(mib "$bound")" "$(verdict "$settled" "$bound")" \
            "$(mib "$settledEngine")" "$(mib "$beforeEngine")" "$(mib "$engineBound")" "$(verdict "$settledEngine" "$engineBound")"
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

for part in $parts; do
    case "$part" in
    text) textTabs ;;
    previews) previewTabs ;;
    esac
done
