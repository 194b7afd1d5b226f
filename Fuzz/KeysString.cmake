# The key-string language: zeph keys' argument and every pasted buffer.
if(TARGET ZephCore)
    add_fuzz_target(KeysStringFuzz ZephCore/KeysStringFuzz.cpp ZephCore)
endif()
