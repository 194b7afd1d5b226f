#!/usr/bin/env bash
# Times, in one run, Quorvane opening the same JSON data in two shapes, on one line (as
# json.dumps writes it) and pretty-printed, and an XML book catalog (in XML mode), at a little over
# 16 MiB and at 5 MB, with Wrap off,
# on a private X display (Xvfb with openbox). The key-timing module (quorvane-key-timing, loaded
# with LD_PRELOAD) sends a key every 50 ms and notes how long the window takes to take each: during
# the open, until the tree shows and the process is idle, and then on RETURNS (default 3) returns
# to the file's tab from a new tab. For each file it prints
#   tree <ms> idle <ms> open-keys <n> <median> <longest> returns <ms>... return-keys <n> <median> <longest>
# then the figures against their targets:
#   - every file: no key waits more than 100 ms, in the open or in a return;
#   - every file: a return to its tab takes at most 500 ms;
#   - one line: the tree is ready within 1.5 x the pretty-printed file's time.
# LARGE="64" adds the data at that many MiB; SIZES="5" runs only the sizes named; XML="" leaves
# the XML out, XML="catalog empty" adds a file of <a/> elements in one root; JSON="" leaves the
# JSON out.
#
#   Benchmarks/json-one-line.sh
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and
# quorvane-key-timing there when missing. Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=key-timing-build.sh
source "$root/Benchmarks/key-timing-build.sh"

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 150
# Wrap off: the one line is laid out as one row.
printf '[General]\nQuorvaneEditorWordWrap=false\n' >"$work/home/com.dunmere.Quorvane.ini"

sizes="${SIZES:-5 16 ${LARGE:-}}"
python3 - "$work" "$sizes" <<'PY'
import json, random, sys
work = sys.argv[1]
random.seed(53)
words = ["alpha", "beta", "gamma", "delta", "ünïcode", "quote\"d", "tab\tbed", "x" * 40]
def record(index):
    return {
        "id": index,
        "name": random.choice(words) + str(index),
        "score": round(random.random() * 1000, 3),
        "active": random.random() < 0.5,
        "tags": [random.choice(words) for _ in range(random.randint(0, 4))],
        "owner": {"first": random.choice(words), "age": random.randint(18, 90), "notes": None},
    }
for size in sys.argv[2].split():
    # 5 is 5 MB; others are MiB, a little over.
    target = 5_000_000 if size == "5" else int(size) * 1024 * 1024 + 4096
    records, length = [], 2
    while length < target:
        records.append(record(len(records)))
        length += len(json.dumps(records[-1])) + 2
    data = {"records": records}
    open(f"{work}/line-{size}.json", "w").write(json.dumps(data))
    open(f"{work}/pretty-{size}.json", "w").write(json.dumps(data, indent=2))
    books, length, index = ["<?xml version=\"1.0\"?>\n<catalog>\n"], 0, 0
    while length < target:
        index += 1
        book = (f"  <book id=\"bk{index}\" lang=\"{random.choice(['en', 'fr'])}\">\n"
                f"    <author>{random.choice(words)}</author>\n    <title>Title {index}</title>\n"
                f"    <price>{index % 100}.95</price>\n  </book>\n")
        books.append(book)
        length += len(book)
    open(f"{work}/catalog-{size}.xml", "w").write("".join(books) + "</catalog>\n")
    open(f"{work}/empty-{size}.xml", "w").write("<r>" + "<a/>" * (target // 4) + "</r>\n")
PY

verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "" || v == "-") print "no figure"; else if (v + 0 <= t + 0) print "met"; else print "MISSED" }'; }
field() { awk -v k="$1" -v n="${2:-1}" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + n); exit } }' "$work/last"; }
longest_return() { awk '{ m = ""; on = 0; for (i = 1; i <= NF; i++) { if ($i == "return-keys") on = 0; if (on && (m == "" || $i + 0 > m)) m = $i + 0; if ($i == "returns") on = 1 } print m }' "$work/last"; }

declare -A tree
for size in $sizes; do
    for shape in ${JSON-pretty line} ${XML-catalog}; do
        case "$shape" in
            pretty | line) file="$shape-$size.json" mode=json ;;
            *) file="$shape-$size.xml" mode=xml ;;
        esac
        rm -f "$work/result"
        QUORVANE_KEY_TIMING="$work/result" LD_PRELOAD="$hook" \
            timeout 900 "$quorvane" --ephemeral-session --mode "$mode" --file "$work/$file" >/dev/null 2>&1 || true
        cat "$work/result" 2>/dev/null >"$work/last" || echo "no result" >"$work/last"
        printf '%-16s %s\n' "$file" "$(cat "$work/last")"
        tree[$file]="$(field tree)"
        open_key="$(field open-keys 3)"
        return_key="$(field return-keys 3)"
        printf 'target: longest key %s ms in the open, %s ms in returns, at most 100: %s, %s; longest return %s ms at most 500: %s\n' \
            "$open_key" "$return_key" "$(verdict "$open_key" 100)" "$(verdict "$return_key" 100)" \
            "$(longest_return)" "$(verdict "$(longest_return)" 500)"
    done
    if [ -n "${tree[line-$size.json]:-}" ] && [ -n "${tree[pretty-$size.json]:-}" ]; then
        ratio="$(awk -v a="${tree[line-$size.json]}" -v b="${tree[pretty-$size.json]}" 'BEGIN { printf "%.2f", a / b }')"
        printf 'target: one-line tree %s x the pretty-printed one, at most 1.50: %s\n' "$ratio" "$(verdict "$ratio" 1.5)"
    fi
done
