# Quorvane's readers of outside input; built when the app's core is (ZEPH_BUILD_APP).
if(TARGET QuorvaneCore)
    add_fuzz_target(InvocationPayloadFuzz Quorvane/InvocationPayloadFuzz.cpp QuorvaneCore)
    add_fuzz_target(TextDecoderFuzz Quorvane/TextDecoderFuzz.cpp QuorvaneCore)
    add_fuzz_target(SessionFileFuzz Quorvane/SessionFileFuzz.cpp QuorvaneCore)
    add_fuzz_target(ForwardedOpenFuzz Quorvane/ForwardedOpenFuzz.cpp QuorvaneCore)
    add_fuzz_target(MarkdownRendererFuzz Quorvane/MarkdownRendererFuzz.cpp QuorvaneCore)
endif()
