#!/usr/bin/env bash
# Times how long a running window leaves keys unanswered while a big file is handed to it by a
# second launch (a forwarded open), on a private X display (Xvfb with openbox). For each file a
# window is launched on a small text; once it is idle the key-timing module (quorvane-key-timing,
# loaded with LD_PRELOAD) runs `quorvane [--mode M] --file FILE`, which forwards the file to it,
# sends a key every 50 ms and notes how long the window takes to take each, until the file's tab
# shows and the process is idle again. The files:
#   big.svg      48 MiB SVG on one line (with --mode svg)
#   big.xml      64 MiB XML on one line
#   base64.txt   64 MiB of base64 text, in lines of 76 as base64(1) writes them
#   pretty.xml   16 MiB of indented XML
#   page.html    20 MB of HTML
#   big.md       16 MiB of Markdown: headings, paragraphs, lists and tables
#   brackets.md  a heading, then 1 MiB of `[` closed by `]x](y)` (not run unless named in ONLY)
#   deep.md      13,000 list items, each one level deeper than the last (not run unless named)
# For each it prints
#   forward <ms to the tab> idle <ms> forward-keys <n> <median ms> <longest ms>
# then the longest key wait against the target: no key waits more than 100 ms.
# RELOAD=1 then reloads the file in its tab (Ctrl+R) and times the keys until the process is idle
# again, printing
#   reload <ms to idle> reload-keys <n> <median ms> <longest ms>
# and the longest of those keys against the same target.
# ONLY="big.svg page.html" runs only the files named. PROFILE=<folder> records the window's
# process with perf (perf-<file>.data, on the monotonic clock; PROFILE_CALLS and PROFILE_RATE set
# perf's --call-graph and -F) and writes each key that waited
# over 100 ms, with when it was sent, to slow-<file>.txt there.
#
#   Benchmarks/forwarded-open.sh
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane and
# quorvane-key-timing there when missing. Needs Xvfb, openbox and xdotool (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=key-timing-build.sh
source "$root/Benchmarks/key-timing-build.sh"

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 170
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

files="${ONLY:-big.svg big.xml base64.txt pretty.xml page.html big.md}"
[ -n "${RELOAD:-}" ] && export QUORVANE_KEY_TIMING_RELOAD=1
python3 - "$work" "$files" <<'PY'
import base64, random, sys
work, wanted = sys.argv[1], sys.argv[2].split()
random.seed(53)
MiB = 1024 * 1024
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]

def write_until(name, head, piece, tail, size, separator=""):
    with open(f"{work}/{name}", "w") as out:
        out.write(head)
        written, index = len(head), 0
        while written < size:
            chunk = piece(index) + separator
            out.write(chunk)
            written += len(chunk)
            index += 1
        out.write(tail)

open(f"{work}/small.txt", "w").write("A small file the window shows first.\n")
if "big.svg" in wanted:
    write_until("big.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="4000">',
                lambda i: f'<rect x="{i % 4000}" y="{i // 4000 % 4000}" width="3" height="3" fill="#{i % 4096:03x}"/>',
                "</svg>", 48 * MiB)
if "big.xml" in wanted:
    write_until("big.xml", '<?xml version="1.0"?><records>',
                lambda i: f'<record id="{i}" kind="{random.choice(words)}"><name>{random.choice(words)}{i}</name>'
                          f'<score>{random.random() * 1000:.3f}</score></record>',
                "</records>", 64 * MiB)
if "base64.txt" in wanted:
    data = base64.encodebytes(random.randbytes(48 * MiB)).decode()
    open(f"{work}/base64.txt", "w").write(data)
if "pretty.xml" in wanted:
    write_until("pretty.xml", '<?xml version="1.0"?>\n<records>\n',
                lambda i: f'  <record id="{i}" kind="{random.choice(words)}">\n    <name>{random.choice(words)}{i}</name>\n'
                          f'    <score>{random.random() * 1000:.3f}</score>\n  </record>',
                "</records>\n", 16 * MiB, "\n")
if "page.html" in wanted:
    write_until("page.html", "<!DOCTYPE html>\n<html><head><title>Page</title></head><body>\n",
                lambda i: f"<h2>Part {i}</h2>\n<p>{' '.join(random.choice(words) for _ in range(60))}</p>\n"
                          f"<table><tr><td>{i}</td><td>{random.random():.5f}</td></tr></table>",
                "</body></html>\n", 20_000_000, "\n")
if "big.md" in wanted:
    write_until("big.md", "# Notes\n\n",
                lambda i: f"## Part {i}\n\n{' '.join(random.choice(words) for _ in range(60))} *{i}*\n\n"
                          f"- {random.choice(words)}\n- `{random.random():.5f}`\n\n| a | b |\n|---|---|\n| {i} | x |\n",
                "", 16 * MiB, "\n")
if "brackets.md" in wanted:
    open(f"{work}/brackets.md", "w").write("# t\n\n" + "[" * MiB + "]x](y)\n")
if "deep.md" in wanted:
    open(f"{work}/deep.md", "w").write("".join("\t" * (i // 4) + " " * (i % 4) + "- a\n" for i in range(13000)))
PY

verdict() { awk -v v="$1" -v t="$2" 'BEGIN { if (v == "" || v == "-") print "no figure"; else if (v + 0 <= t + 0) print "met"; else print "MISSED" }'; }
field() { awk -v k="$1" -v n="${2:-1}" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + n); exit } }' "$work/last"; }

for file in $files; do
    mode=()
    [ "$file" = big.svg ] && mode=(--mode svg)
    # A home of its own for each run: no session of the last one is restored.
    home="$work/home-$file"
    mkdir -p "$home"
    chmod 700 "$home"
    rm -f "$work/result"
    printf -v forward '%q ' "$quorvane" "${mode[@]}" --file "$work/$file"
    profile=()
    errors=/dev/null
    if [ -n "${PROFILE:-}" ]; then
        mkdir -p "$PROFILE"
        # PROFILE_CALLS=dwarf for whole stacks through libraries built without frame pointers.
        profile=(perf record -q --call-graph "${PROFILE_CALLS:-fp}" -k CLOCK_MONOTONIC -F "${PROFILE_RATE:-999}"
            -o "$PROFILE/perf-$file.data" --)
        errors="$PROFILE/slow-$file.txt"
    fi
    HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" XDG_RUNTIME_DIR="$home" \
        QUORVANE_KEY_TIMING="$work/result" QUORVANE_KEY_TIMING_FORWARD="$forward" LD_PRELOAD="$hook" \
        QUORVANE_KEY_TIMING_SLOW=100 timeout 900 "${profile[@]}" "$quorvane" --file "$work/small.txt" \
        </dev/null >/dev/null 2>"$errors" || true
    cat "$work/result" 2>/dev/null >"$work/last" || echo "no result" >"$work/last"
    printf '%-12s %s\n' "$file" "$(cat "$work/last")"
    longest="$(field forward-keys 3)"
    printf 'target: longest key %s ms, at most 100: %s\n' "$longest" "$(verdict "$longest" 100)"
    if [ -n "${RELOAD:-}" ]; then
        longest="$(field reload-keys 3)"
        printf 'target: longest key in the reload %s ms, at most 100: %s\n' "$longest" "$(verdict "$longest" 100)"
    fi
    rm -rf "$home"
done
