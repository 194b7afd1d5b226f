#!/usr/bin/env bash
# What a tree tab (JSON or XML) costs in memory, on a private X display (Xvfb with openbox). For
# each shape, Quorvane is launched in the file's mode on a file of SIZE MiB (default 16) and on a
# tiny file of the same kind; the resident size is read once each is idle (it used less than a
# fifth of a core over a quarter second, twice, a second apart) with the tree shown, and again
# after a new tab (Ctrl+N) is made and closed, so the file's tab shows again. The tab's cost is
# the big file's resident size less the tiny one's. The same file is also opened as plain text:
# the tree's share is what the tab costs beyond that text tab's. Shapes:
#   catalog     books with an id, author, title, genre, price and description
#   attributes  empty elements with three attributes each
#   text        <a>x</a> in one root
#   empty       <a/> in one root
#   json-line   records of JSON on one line (as json.dumps writes it)
#   json-pretty the same records pretty-printed
# Then each figure against the target: a tree tab costs at most 16 x its file's size (a text tab
# at most 8 x, so the tree's share should stay within 8 x).
#
#   Benchmarks/tree-tab-memory.sh [SHAPES...]        (SIZE=64 for 64 MiB files)
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane there when missing.
# Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
size="${SIZE:-16}"
shapes="${*:-catalog attributes text empty json-line json-pretty}"

quorvane="$build/Sources/Quorvane/quorvane"
if [ ! -x "$quorvane" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane >/dev/null
fi
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 230

python3 - "$work" "$size" "$shapes" <<'PY'
import json, random, sys
work, size, shapes = sys.argv[1], int(sys.argv[2]), sys.argv[3].split()
random.seed(61)
target = size * 1024 * 1024

def repeated(head, unit, tail, count=None):
    count = count or max(1, (target - len(head) - len(tail)) // len(unit))
    return head + unit * count + tail

def catalog(limit):
    parts, length, index = ["<?xml version=\"1.0\"?>\n<catalog>\n"], 0, 0
    while length < limit:
        index += 1
        book = (f"  <book id=\"bk{index}\">\n    <author>Author {index % 997}</author>\n"
                f"    <title>Title number {index}</title>\n    <genre>Computer</genre>\n"
                f"    <price>{index % 100}.95</price>\n    <description>An in-depth look at topic {index}."
                "</description>\n  </book>\n")
        parts.append(book)
        length += len(book)
    parts.append("</catalog>\n")
    return "".join(parts)

def records(limit):
    words = ["alpha", "beta", "gamma", "delta", "ünïcode", "x" * 40]
    data, length = [], 2
    while length < limit:
        record = {"id": len(data), "name": random.choice(words), "score": round(random.random() * 1000, 3),
                  "tags": [random.choice(words) for _ in range(random.randint(0, 4))], "active": True}
        data.append(record)
        length += len(json.dumps(record)) + 2
    return {"records": data}

made = {
    "catalog": ("xml", lambda big: catalog(target if big else 300)),
    "attributes": ("xml", lambda big: repeated("<r>\n", "<e a=\"1\" b=\"two\" c=\"3\"/>\n", "</r>\n",
                                                None if big else 4)),
    "text": ("xml", lambda big: repeated("<r>", "<a>x</a>", "</r>", None if big else 4)),
    "empty": ("xml", lambda big: repeated("<r>", "<a/>", "</r>", None if big else 4)),
    "json-line": ("json", lambda big: json.dumps(records(target if big else 200))),
    "json-pretty": ("json", lambda big: json.dumps(records(target if big else 200), indent=2)),
}
for shape in shapes:
    extension, make = made[shape]
    open(f"{work}/{shape}.{extension}", "w").write(make(True))
    open(f"{work}/tiny-{shape}.{extension}", "w").write(make(False))
PY

# measure FILE MODE: writes the resident size once shown, then once shown again after a new tab.
measure() {
    local file="$1" mode="$2" shown again
    "$quorvane" --ephemeral-session --mode "$mode" --file "$file" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    waitfor window
    waitfor titled "$(basename "$file")"
    idle
    shown=$(rss)
    # The window manager may still be starting on a busy machine.
    for _ in $(seq 40); do xdotool windowactivate --sync "$(window)" 2>/dev/null && break; sleep 0.5; done
    xdotool key ctrl+n
    waitfor eval '! titled "$(basename "$file")"'
    idle
    xdotool key ctrl+w
    waitfor titled "$(basename "$file")"
    idle
    again=$(rss)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$shown $again" >"$work/measured"
}

verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v + 0 <= t + 0) ? "met" : "MISSED" }'; }
for shape in $shapes; do
    case "$shape" in json-*) extension=json ;; *) extension=xml ;; esac
    file="$work/$shape.$extension"
    bytes=$(stat -c %s "$file")
    measure "$work/tiny-$shape.$extension" "$extension"
    read -r tinyShown tinyAgain <"$work/measured"
    measure "$file" "$extension"
    read -r bigShown bigAgain <"$work/measured"
    measure "$file" plain
    read -r plainShown plainAgain <"$work/measured"
    times() { awk -v g="$1" -v f="$bytes" 'BEGIN { printf "%.1f", g / f }'; }
    for when in shown again; do
        if [ "$when" = shown ]; then
            growth=$((bigShown - tinyShown)) tree=$((bigShown - plainShown))
        else
            growth=$((bigAgain - tinyAgain)) tree=$((bigAgain - plainAgain))
        fi
        printf '%-11s %-5s file %5s MiB: tab %7s MiB, %5s x (at most 16: %s); tree beyond the text %7s MiB, %5s x\n' \
            "$shape" "$when" "$(mib "$bytes")" "$(mib "$growth")" "$(times "$growth")" \
            "$(verdict "$growth" $((16 * bytes)))" "$(mib "$tree")" "$(times "$tree")"
    done
done
