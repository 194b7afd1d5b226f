#!/usr/bin/env bash
# Times Quorvane's Markdown renderer against cmark-gfm (tables, strikethrough, autolinks, task
# lists) on one generated Markdown file with headings, paragraphs with inline markup and links,
# lists, tables, fences and footnotes, in one run, and prints the ratio (our time / cmark-gfm's;
# the target is 3 or less). Both run as whole processes on the same file; each figure is the best
# of 5 runs.
#
#   Benchmarks/markdown-vs-cmark.sh [megabytes]    (default: 1)
#
# Uses the README's build (build/release, or BUILD_DIR), configured and built here when the
# render tool is missing. Needs cmark-gfm and awk (scripts/setup).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
size="${1:-1}"
repeats=5

tool="$build/Benchmarks/QuorvaneBenchmarks/MarkdownRenderTool"
if [ ! -x "$tool" ]; then
    [ -d "$build" ] || (cd "$root" && cmake --preset release >/dev/null)
    cmake --build "$build" --target MarkdownRenderTool >/dev/null
fi
for peer in cmark-gfm awk; do
    command -v "$peer" >/dev/null || { echo "missing $peer: run scripts/setup" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shellcheck source=peer-timing.sh
source "$root/Benchmarks/peer-timing.sh"

input="$work/sample-$size.md"
"$tool" generate $((size * 1024 * 1024)) "$input"

ours="$(best_time "$input" "$tool" render "$input")"
theirs="$(best_time "$input" cmark-gfm -e table -e strikethrough -e autolink -e tasklist "$input")"
printf '%-10s %11s   %-9s %11s   %s\n' input ours peer "peer's" "ours/peer"
printf '%-10s %9s s   %-9s %9s s   %5.2f\n' "$size MB md" "$ours" cmark-gfm "$theirs" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
