#!/usr/bin/env bash
# The export and print figures in one run: the tree HTML of a 20 MB JSON text against its parse,
# the pageless PDF of a 1 MB Markdown page against one plain A4 printToPdf, and the peak memory of
# printing a 20,000-point page against a 1,000-point one. Needs a display (runs under xvfb-run).
set -euo pipefail
build="${1:-build/ci}/Benchmarks/QuorvaneBenchmarks"
run() { if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; fi; }

"$build/TreeExportBenchmarks" --benchmark_format=console 2>/dev/null | tee /tmp/tree-export-bench.txt
parse=$(awk '/BM_StructuredParse/ {print $2}' /tmp/tree-export-bench.txt)
tree=$(awk '/BM_TreeHTMLPage/ {print $2}' /tmp/tree-export-bench.txt)
awk -v p="$parse" -v t="$tree" 'BEGIN { printf "tree HTML / structured parse: %.2f (target <= 1.0)\n", t / p }'

run "$build/export-bench" pdf

small=$(run "$build/export-bench" print 1000 | tail -1)
large=$(run "$build/export-bench" print 20000 | tail -1)
awk -v s="$small" -v l="$large" 'BEGIN { printf "peak memory printing 20,000 pt: %d KiB, 1,000 pt: %d KiB, ratio %.2f (target <= 1.5)\n", l, s, l / s }'
