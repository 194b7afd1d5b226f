#!/usr/bin/env bash
# The processor time the app spends on its own after opening a large file, on a private X display
# (Xvfb with openbox): the app and every process it started (the web engine's among them).
#   1. Markdown of 100,000 images, of 100,000 links and of 100,000 inline PNG data addresses: the
#      time until the window shows, in the SECONDS after it shows (target for the images: at most
#      8 s), and in the SECONDS after one character is typed at the start of the text (target: at
#      most 2 s);
#   2. a 16 MiB YAML file: the time from launch until the app is idle (target: at most 1 s a MiB).
#
#   Benchmarks/background-cpu.sh [SECONDS]
#
# Uses the README's build (build/release, or BUILD_DIR) and builds quorvane there when missing.
# Needs Xvfb, openbox, xdotool and python3.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
seconds="${1:-30}"

quorvane="$build/Sources/Quorvane/quorvane"
if [ ! -x "$quorvane" ]; then
    [ -d "$build" ] || { echo "no build in $build: run the README's build first" >&2; exit 1; }
    cmake --build "$build" --target quorvane >/dev/null
fi
for tool in Xvfb openbox xdotool python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# shellcheck source=private-desktop.sh
source "$root/Benchmarks/private-desktop.sh" 180
export QT_QPA_PLATFORM=xcb
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

python3 - "$work" <<'EOF'
import base64, struct, sys, zlib
folder, count = sys.argv[1], 100_000
def write(name, lines):
    with open(f"{folder}/{name}", "w") as out:
        out.writelines(lines)
def png(seed):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    pixel = zlib.compress(bytes([0, seed & 255, (seed >> 8) & 255, 7, 255]))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", pixel) + chunk(b"IEND", b""))
write("images.md", (f"![i](img{n}.png)\n" for n in range(count)))
write("links.md", (f"[l](https://example.invalid/{n})\n" for n in range(count)))
write("datauris.md", (f"![d](data:image/png;base64,{base64.b64encode(png(n)).decode()})\n" for n in range(count)))
text, total, n = [], 0, 0
while total < 16 * 1024 * 1024:
    text.append(f"item{n}:\n  name: \"value {n}\"\n  count: {n}\n  tags: [a, b, c]\n"
                f"  nested:\n    - key: x{n}  # note\n      on: true\n")
    total += len(text[-1])
    n += 1
write("big.yaml", ["".join(text)[:16 * 1024 * 1024]])
EOF

hz=$(getconf CLK_TCK)
# The processor ticks of $pid and of every process below it, with the children it has reaped.
treeTicks() {
    python3 - "$pid" <<'EOF'
import os, sys
root, parent, ticks = int(sys.argv[1]), {}, {}
for name in os.listdir("/proc"):
    if not name.isdigit():
        continue
    try:
        with open(f"/proc/{name}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        continue
    parent[int(name)] = int(fields[1])
    ticks[int(name)] = sum(map(int, fields[11:15]))
def below(pid):
    while pid in parent and pid != root:
        pid = parent[pid]
    return pid == root
print(sum(t for p, t in ticks.items() if below(p)))
EOF
}
seconds_of() { awk -v t="$1" -v hz="$hz" 'BEGIN { printf "%.1f", t / hz }'; }
now() { date +%s%N; }
titleHas() { case "$(title)" in *"$1"*) return 0 ;; *) return 1 ;; esac; }

launch() {
    "$quorvane" "$1" </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    waitfor titleHas "$(basename "$1")"
}
end() { kill -TERM "$pid"; wait "$pid" 2>/dev/null || true; }

echo "processor time of the app and its engine, in seconds (${seconds} s windows)"
printf '  %-12s %10s %14s %16s\n' file "to window" "after window" "after one key"
for name in images links datauris; do
    launch "$work/$name.md"
    shown=$(treeTicks)
    sleep "$seconds"
    settled=$(treeTicks)
    xdotool windowactivate --sync "$(window)" key ctrl+Home type x
    sleep "$seconds"
    typed=$(treeTicks)
    printf '  %-12s %10s %14s %16s\n' "$name.md" "$(seconds_of "$shown")" \
        "$(seconds_of $((settled - shown)))" "$(seconds_of $((typed - settled)))"
    end
done

start=$(now)
launch "$work/big.yaml"
idle
used=$(treeTicks)
wall=$((($(now) - start) / 1000000))
printf '  %-12s %10s until idle (%d ms; target at most 16 s)\n' big.yaml "$(seconds_of "$used")" "$wall"
end
