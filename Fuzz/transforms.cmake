add_fuzz_target(TransformFuzzer ${CMAKE_CURRENT_LIST_DIR}/TransformFuzzer.cpp ZephCore)
