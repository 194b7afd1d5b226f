# zeph's readers of outside input: its store files and typed setting values.
if(TARGET ZephCore)
    add_fuzz_target(StoreFuzz ZephCore/StoreFuzz.cpp ZephCore)
endif()
