# The PDF extractor over arbitrary bytes; seeds come from Fuzz/make-pdf-seeds.sh.
add_fuzz_target(KorvidPdfFuzzer KorvidPdfFuzzer.cpp KorvidKit)
