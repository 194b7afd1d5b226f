# The format engine's parsers of outside input: spec documents, result-tree JSON, expressions,
# and a user's spec interpreted over arbitrary bytes.
add_fuzz_target(KorvidSpecFuzzer KorvidSpecFuzzer.cpp KorvidKit)
add_fuzz_target(KorvidExpressionFuzzer KorvidExpressionFuzzer.cpp KorvidKit)
add_fuzz_target(KorvidParseFuzzer KorvidParseFuzzer.cpp KorvidKit)
# Detection and the built-in specs over arbitrary bytes.
add_fuzz_target(KorvidBuiltinSpecsFuzzer KorvidBuiltinSpecsFuzzer.cpp KorvidKit)
# OneNote sections: the section reader, the content tree and the HTML page.
add_fuzz_target(KorvidOneNoteFuzzer KorvidOneNoteFuzzer.cpp KorvidKit)
