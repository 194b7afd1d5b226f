#!/usr/bin/env bash
# Times, in one run, the PDF extractor on hostile files of 1, 10 and 100 MB and on a realistic
# 100 MB PDF that qpdf writes, with pdfinfo's time on the realistic file beside ours.
#
#   Benchmarks/pdf-info.sh
#
# Hostile files: object headers without "endobj"; one long digit run; an Info dictionary of 100,000
# references to distinct missing objects among object headers; an Info dictionary of 100,000
# references to objects that hold no string and no "endobj" (25,000 of each in the 1 MB files). Target: time grows linearly,
# t(100 MB) <= 12 x t(10 MB), and every 100 MB file takes under 5 s. pdfinfo reads only the
# cross-reference table, so its time is a reference, not a target.
#
# Uses the release build (build/release, or BUILD_DIR) and builds korvid-parse there when it is
# missing. Needs qpdf, pdfinfo and GNU time (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"

tool="$build/Benchmarks/KorvidKitBenchmarks/korvid-parse"
if [ ! -x "$tool" ]; then
    [ -d "$build" ] || cmake --preset release -S "$root" >/dev/null
    cmake --build "$build" --target korvid-parse >/dev/null
fi
for peer in qpdf pdfinfo /usr/bin/time; do
    command -v "$peer" >/dev/null || { echo "missing $peer: run scripts/setup" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/input.pdf"

# seconds COMMAND...: processor seconds (user and system) of one run. On a shared machine the wall
# clock counts other programs' time too; it is written to $work/wall.
seconds() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    awk '{ print $1 > "'"$work/wall"'"; printf "%.2f\n", $2 + $3 }' "$work/time"
}

# fill BYTES LINE: LINE repeated for BYTES bytes (nothing for a count below 1).
fill() {
    [ "$1" -gt 0 ] || return 0
    # yes ends on a broken pipe, which is not a failure here.
    { yes "$2" || true; } | head -c "$1"
}

# references COUNT FIRST: an Info object whose dictionary refers to COUNT objects from FIRST on.
references() {
    printf '%%PDF-1.7\n1 0 obj\n<<'
    awk -v count="$1" -v first="$2" 'BEGIN { for (i = 0; i < count; i++) printf " /K%d %d 0 R", i, first + i }'
    printf ' >>\nendobj\ntrailer << /Info 1 0 R >>\n'
}

make_hostile() {
    local kind="$1" bytes="$2"
    # 100,000 references take 2 MB, so the 1 MB files hold as many as fit.
    local count=$(( bytes / 40 < 100000 ? bytes / 40 : 100000 ))
    case "$kind" in
    headers) { printf '%%PDF-1.7\n'; fill "$bytes" "12 0 obj"; } >"$file" ;;
    digits) { printf '%%PDF-'; head -c "$bytes" /dev/zero | tr '\0' '7'; } >"$file" ;;
    missing)
        references "$count" 1000000 >"$file"
        fill $(( bytes - $(stat -c %s "$file") )) "2 0 obj" >>"$file" ;;
    no-endobj)
        references "$count" 2 >"$file"
        awk -v count="$count" 'BEGIN { for (i = 2; i < count + 2; i++) printf "%d 0 obj <<\n", i }' >>"$file"
        fill $(( bytes - $(stat -c %s "$file") )) "0.5 0 0 0.5 100 200 cm" >>"$file" ;;
    esac
}

echo "hostile files (processor seconds; target: t(100) <= 12 x t(10), t(100) < 5 s)"
status=0
for kind in headers digits missing no-endobj; do
    declare -A t=()
    for megabytes in 1 10 100; do
        make_hostile "$kind" $(( megabytes * 1000000 ))
        t[$megabytes]="$(seconds "$tool" "$file" pdf)"
    done
    verdict="$(awk -v a="${t[10]}" -v b="${t[100]}" 'BEGIN {
        ok = (b < 5) && (b <= 12 * (a > 0.01 ? a : 0.01)); print ok ? "ok" : "FAIL" }')"
    [ "$verdict" = ok ] || status=1
    printf '%-10s 1 MB %6.2f   10 MB %6.2f   100 MB %6.2f   %s\n' "$kind" "${t[1]}" "${t[10]}" "${t[100]}" "$verdict"
done

# A realistic file: 100 pages, each with its own 1 MB uncompressed content stream of text and
# drawing operators, and an Info dictionary.
awk 'BEGIN { for (i = 0; length(s) < 1000000; i++) s = s sprintf("BT /F1 12 Tf 72 %d Td (Line %d of the benchmark page) Tj ET\n0.5 0 0 0.5 %d %d cm\n", 700 - i % 700, i, i % 97, i % 89); printf "%s", s }' >"$work/content"
{
    printf '{"qpdf": [{"jsonversion": 2, "pdfversion": "1.7"}, {\n'
    printf '"obj:1 0 R": {"value": {"/Type": "/Catalog", "/Pages": "2 0 R"}},\n'
    printf '"obj:2 0 R": {"value": {"/Type": "/Pages", "/Count": 100, "/Kids": ['
    for page in $(seq 0 99); do printf '%s"%d 0 R"' "$([ "$page" = 0 ] || echo ,)" $(( 10 + 2 * page )); done
    printf ']}},\n"obj:3 0 R": {"value": {"/Title": "u:Benchmark", "/Producer": "u:qpdf", "/CreationDate": "u:D:20240101120000Z"}},\n'
    for page in $(seq 0 99); do
        printf '"obj:%d 0 R": {"value": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 612, 792], "/Contents": "%d 0 R"}},\n' \
            $(( 10 + 2 * page )) $(( 11 + 2 * page ))
        printf '"obj:%d 0 R": {"stream": {"dict": {}, "datafile": "%s"}},\n' $(( 11 + 2 * page )) "$work/content"
    done
    printf '"trailer": {"value": {"/Root": "1 0 R", "/Info": "3 0 R", "/Size": 210}}}]}\n'
} >"$work/document.json"
qpdf --json-input --compress-streams=n "$work/document.json" "$file"
ours="$(seconds "$tool" "$file" pdf)"
ours_wall="$(cat "$work/wall")"
peer="$(seconds pdfinfo "$file")"
awk -v size="$(stat -c %s "$file")" -v ours="$ours" -v wall="$ours_wall" -v peer="$peer" 'BEGIN {
    printf "realistic  %.1f MB   ours %.2f s (%.0f MB/s; wall clock %.2f s)   pdfinfo %.2f s\n", size / 1e6, ours,
        (ours > 0 ? size / 1e6 / ours : 0), wall, peer }'
exit $status
