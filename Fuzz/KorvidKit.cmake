# The format engine's parsers of outside input: spec documents, result-tree JSON, expressions.
add_fuzz_target(KorvidSpecFuzzer KorvidSpecFuzzer.cpp KorvidKit)
add_fuzz_target(KorvidExpressionFuzzer KorvidExpressionFuzzer.cpp KorvidKit)
