# The JSON and XML structured parsers and the JSONPath and XPath evaluators.
add_fuzz_target(JSONStructuredParserFuzz JSONStructuredParserFuzz.cpp ZephCore)
add_fuzz_target(XMLStructuredParserFuzz XMLStructuredParserFuzz.cpp ZephCore)
add_fuzz_target(JSONPathEvaluatorFuzz JSONPathEvaluatorFuzz.cpp ZephCore)
add_fuzz_target(XPathEvaluatorFuzz XPathEvaluatorFuzz.cpp ZephCore)
