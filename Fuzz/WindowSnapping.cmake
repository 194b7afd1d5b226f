# zeph's readers of its window files: state.json records and the Tessaline rule file.
if(TARGET ZephCore)
    add_fuzz_target(WindowFilesFuzz ZephCore/WindowFilesFuzz.cpp ZephCore)
endif()
