#!/usr/bin/env bash
# Writes seed PDFs for KorvidPdfFuzz into DIR: a small document with literal, hex and UTF-16
# document information, rewritten by qpdf as QDF, linearized, encrypted and with object streams.
#
#   Fuzz/make-pdf-seeds.sh DIR
#   build/fuzz/Fuzz/KorvidPdfFuzz DIR -dict=Fuzz/PDF.dict -timeout=5 -max_len=65536 -len_control=0
#
# The short timeout makes a scan that is not linear in the input's size count as a crash.
set -euo pipefail
dir="${1:?usage: make-pdf-seeds.sh DIR}"
mkdir -p "$dir"
cat > "$dir/document.json" <<'JSON'
{"qpdf": [{"jsonversion": 2, "pdfversion": "1.6"}, {
  "obj:1 0 R": {"value": {"/Type": "/Catalog", "/Pages": "2 0 R"}},
  "obj:2 0 R": {"value": {"/Type": "/Pages", "/Kids": ["3 0 R"], "/Count": 1}},
  "obj:3 0 R": {"value": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 200, 200]}},
  "obj:4 0 R": {"value": {"/Title": "u:Grüße aus 日本", "/Author": "u:Ann (the) \\ Author",
    "/Subject": "b:5375626a65637420e9", "/Creator": "5 0 R", "/CreationDate": "u:D:20240102030405+01'00'",
    "/Custom": "u:custom value", "/Nested": {"/A": [1, "/B"]}}},
  "obj:5 0 R": {"value": "u:referenced string"},
  "trailer": {"value": {"/Root": "1 0 R", "/Info": "4 0 R", "/Size": 6}}}]}
JSON
qpdf --json-input "$dir/document.json" "$dir/plain.pdf"
rm "$dir/document.json"
qpdf --qdf "$dir/plain.pdf" "$dir/qdf.pdf"
qpdf --linearize "$dir/plain.pdf" "$dir/linearized.pdf"
qpdf --encrypt "" owner 256 -- "$dir/plain.pdf" "$dir/encrypted.pdf"
qpdf --object-streams=generate "$dir/plain.pdf" "$dir/object-streams.pdf"
