#!/usr/bin/env bash
# What a text tab of many short lines costs in memory, on a private X display (Xvfb with openbox).
# For each shape and each wrap setting, Quorvane is launched (a session of its own) on the file as
# plain text and on a tiny text file; the resident size is read once it is idle (it used less than
# a fifth of a core over a quarter second, twice, a second apart), and again after the window was
# made narrower (600 pixels) and then wider (1100 pixels): each a change of the text's width. The
# tab's cost is the file's resident size less the tiny file's. Shapes:
#   empty       1,000,000 empty lines (1 MB)
#   tags        645,000 lines of <a/>
#   attributes  16 MiB of <e a="1" b="two" c="3"/> lines (645k lines)
#   prose       16 MiB of words, twelve to a line (60-80 columns)
# Then each figure against the target: a text tab costs at most 8 x its file's size.
#
#   Benchmarks/text-tab-memory.sh [SHAPES...]        (WRAPS="on off" by default)
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane there when missing.
# Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
shapes="${*:-empty tags attributes prose}"
wraps="${WRAPS:-on off}"

quorvane="$build/Sources/Quorvane/quorvane"
if [ ! -x "$quorvane" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 250
export QT_QPA_PLATFORM=xcb

PYTHONPATH="$root/Benchmarks" python3 - "$work" "$shapes" <<'PY'
import random, sys
work, shapes = sys.argv[1], sys.argv[2].split()
random.seed(67)
target = 16 * 1024 * 1024

def prose():
    from sampletext import text
    return text(target)

made = {
    "empty": lambda: "\n" * 1_000_000,
    "tags": lambda: "<a/>\n" * 645_000,
    "attributes": lambda: "<e a=\"1\" b=\"two\" c=\"3\"/>\n" * (target // 26),
    "prose": prose,
}
for shape in shapes:
    open(f"{work}/{shape}.txt", "w").write(made[shape]())
open(f"{work}/tiny.txt", "w").write("a few words\n")
PY

# measure FILE WRAP: prints the resident size when shown, after a narrower and after a wider window.
measure() {
    local file="$1" wrap="$2" shown narrower wider
    rm -rf "$work/home/.config" "$work/home/com.dunmere.Quorvane.ini"
    printf '[General]\nQuorvaneEditorWordWrap=%s\n' "$([ "$wrap" = on ] && echo true || echo false)" \
        >"$work/home/com.dunmere.Quorvane.ini"
    "$quorvane" --ephemeral-session --mode plain --file "$file" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    waitfor window
    waitfor titled "$(basename "$file")"
    idle
    shown=$(rss)
    xdotool windowsize "$(window)" 600 800
    idle
    narrower=$(rss)
    xdotool windowsize "$(window)" 1100 800
    idle
    wider=$(rss)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$shown $narrower $wider"
}

printf '%-11s %-4s %9s %7s | %8s %8s %8s | %6s %6s %6s  %s\n' shape wrap file-MiB lines \
    shown narrow wide 'x' 'x' 'x' target
for wrap in $wraps; do
    read -r baseShown baseNarrow baseWide <<<"$(measure "$work/tiny.txt" "$wrap")"
    for shape in $shapes; do
        file="$work/$shape.txt"
        bytes=$(stat -c %s "$file")
        lines=$(wc -l <"$file")
        read -r shown narrow wide <<<"$(measure "$file" "$wrap")"
        costs=$((shown - baseShown))
        costn=$((narrow - baseNarrow))
        costw=$((wide - baseWide))
        worst=$((costs > costn ? costs : costn))
        worst=$((worst > costw ? worst : costw))
        printf '%-11s %-4s %9s %7s | %8s %8s %8s | %6s %6s %6s  %s\n' "$shape" "$wrap" "$(mib "$bytes")" \
            "$lines" "$(mib "$costs")" "$(mib "$costn")" "$(mib "$costw")" \
            "$(awk -v c="$costs" -v b="$bytes" 'BEGIN { printf "%.1f", c / b }')" \
            "$(awk -v c="$costn" -v b="$bytes" 'BEGIN { printf "%.1f", c / b }')" \
            "$(awk -v c="$costw" -v b="$bytes" 'BEGIN { printf "%.1f", c / b }')" \
            "$(awk -v c="$worst" -v b="$bytes" 'BEGIN { print (c <= 8 * b) ? "met" : "MISSED" }')"
    done
done
