#!/usr/bin/env bash
# Every speed target against its peer tool in one run: the format engine against ffprobe, the
# transforms against base64, xmllint, strings, jq and awk, and the JSON structured parser against
# jq. Each line shows the best of RUNS runs per side (default 3, the sides taking turns), the
# ratio (ours / peer; below 1 means we are faster), the target and whether it is met, and our
# peak memory; the engine's and the JSON tree's peaks are set against their input sizes below.
#
#   Benchmarks/targets-vs-peers.sh
#
# Uses the README's build (build/release, or BUILD_DIR), building the helper programs when they
# are missing. Both sides run pinned to the cores in CORES (default 6,7) so that a shared
# machine's load moves the figures less. The inputs are generated under a temporary folder, or
# kept in INPUTS when that names a folder (made once, reused on later runs). Needs ffmpeg,
# ffprobe, jq, xmllint, base64, strings, awk and GNU time (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
runs="${RUNS:-3}"
pin=(taskset -c "${CORES:-6,7}")

tools="$build/Benchmarks/ZephCoreBenchmarks"
korvid="$build/Benchmarks/KorvidKitBenchmarks/korvid-parse"
if [ ! -x "$tools/zeph-transform" ] || [ ! -x "$tools/make-transform-input" ] || [ ! -x "$korvid" ] \
    || [ ! -x "$tools/StructuredParseDriver" ]; then
    [ -d "$build" ] || (cd "$root" && cmake --preset release >/dev/null)
    cmake --build "$build" --target zeph-transform make-transform-input korvid-parse StructuredParseDriver >/dev/null
fi
for peer in ffmpeg ffprobe jq xmllint base64 strings awk taskset /usr/bin/time; do
    command -v "$peer" >/dev/null || { echo "missing $peer: run scripts/setup" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
inputs="${INPUTS:-$work}"
mkdir -p "$inputs"

# shellcheck source=peer-timing.sh
source "$root/Benchmarks/peer-timing.sh"

# The inputs, each made only when missing.
make_input() {
    local name="$1"
    shift
    [ -s "$inputs/$name" ] || "$@" >"$inputs/$name"
}
if [ ! -s "$inputs/engine.ts" ]; then
    # A noisy picture at 40 Mbit/s reaches 200 MB in 41 seconds.
    "${pin[@]}" ffmpeg -hide_banner -loglevel error -y -threads 2 -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=41" \
        -f lavfi -i "sine=d=41" -c:v mpeg4 -b:v 40M -minrate 40M -maxrate 40M -bufsize 8M -c:a aac \
        "$inputs/engine.mp4"
    "${pin[@]}" ffmpeg -hide_banner -loglevel error -y -i "$inputs/engine.mp4" -c copy -f mpegts "$inputs/engine.ts"
fi
make_input transform-100.lines "$tools/make-transform-input" lines 100
make_input transform-100.json "$tools/make-transform-input" json 100
make_input transform-100.xml "$tools/make-transform-input" xml 100
make_input transform-10.binary "$tools/make-transform-input" binary 10
make_input transform-100.b64 base64 "$inputs/transform-100.lines"
for size in 1 20; do
    [ -s "$inputs/parse-$size.json" ] \
        || "$tools/StructuredParseDriver" generate json $((size * 1024 * 1024)) "$inputs/parse-$size.json"
done

megabytes() { awk -v b="$(stat -L -c %s "$1")" 'BEGIN { printf "%.0f MB", b / 1e6 }'; }

target_header
ts="$inputs/engine.ts"
mp4="$inputs/engine.mp4"
engine_ts="$(best_pair "$runs" - "${pin[@]}" "$korvid" "$ts" ts -- "${pin[@]}" ffprobe -v error -show_packets "$ts")"
target_row "format engine, $(megabytes "$ts") TS" "ffprobe -show_packets" 1.0 "$engine_ts"
engine_mp4="$(best_pair "$runs" - "${pin[@]}" "$korvid" "$mp4" mp4 -- "${pin[@]}" ffprobe -v error -show_format -show_streams "$mp4")"
target_row "format engine, $(megabytes "$mp4") MP4" "ffprobe -show_format -show_streams" 1.0 "$engine_mp4"

# transform LABEL INPUT ID TARGET PEER-COMMAND...
transform() {
    local label="$1" input="$2" id="$3" target="$4"
    shift 4
    local figures
    figures="$(best_pair "$runs" "$input" "${pin[@]}" "$tools/zeph-transform" "$id" -- "${pin[@]}" "$@")"
    target_row "$label, $(megabytes "$input")" "$*" "$target" "$figures"
}
transform base64.encode "$inputs/transform-100.lines" base64.encode 1.5 base64 -w 0
transform base64.decode "$inputs/transform-100.b64" base64.decode 1.0 base64 -d
transform xml.beautify "$inputs/transform-100.xml" xml.beautify 1.1 xmllint --format -
transform ascii "$inputs/transform-10.binary" ascii 1.0 strings -n 6
transform json.beautify "$inputs/transform-100.json" json.beautify 1.0 jq -S .
transform json.minify "$inputs/transform-100.json" json.minify 1.0 jq -S -c .
transform lines.unique "$inputs/transform-100.lines" lines.unique 1.0 awk '!s[$0]++'

json20=""
for size in 20 1; do
    json="$inputs/parse-$size.json"
    figures="$(best_pair "$runs" "$json" "${pin[@]}" "$tools/StructuredParseDriver" parse json "$json" -- "${pin[@]}" jq empty)"
    target_row "JSON structured parse, $(megabytes "$json")" "jq empty" 1.0 "$figures"
    [ "$size" = 20 ] && json20="$figures"
done

echo
echo "peak memory (largest of the runs) against the input:"
# peak_line LABEL FILE FIGURES [TARGET]
peak_line() {
    awk -v label="$1" -v size="$(stat -L -c %s "$2")" -v figures="$3" -v target="${4:-}" 'BEGIN {
        split(figures, f, " "); times = f[3] * 1024 / size
        printf "%-34s %8.1f MB peak for %7.1f MB input = %5.2fx   (peer %7.1f MB)%s\n", label, f[3] / 1024,
            size / 1e6, times, f[4] / 1024,
            (target == "" ? "" : sprintf("   target <= %sx: %s", target, (times <= target ? "met" : "NOT MET"))) }'
}
peak_line "format engine, TS" "$ts" "$engine_ts"
peak_line "format engine, MP4" "$mp4" "$engine_mp4"
peak_line "JSON structured parse, 20 MB" "$inputs/parse-20.json" "$json20"
# The tree's own storage, as the allocator counts it: what the parse allocated and still holds.
awk -v size="$(stat -L -c %s "$inputs/parse-20.json")" \
    -v tree="$("$tools/StructuredParseDriver" tree json "$inputs/parse-20.json")" 'BEGIN {
    times = tree / size
    printf "%-34s %8.1f MB tree (allocated, held) = %5.2fx the input   target <= 4x: %s\n",
        "JSON tree", tree / 1e6, times, (times <= 4 ? "met" : "NOT MET") }'
