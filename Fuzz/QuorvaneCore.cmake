# Quorvane's readers of outside input; built when the app's core is (ZEPH_BUILD_APP).
if(TARGET QuorvaneCore)
    add_fuzz_target(InvocationPayloadFuzz Quorvane/InvocationPayloadFuzz.cpp QuorvaneCore)
    add_fuzz_target(TextDecoderFuzz Quorvane/TextDecoderFuzz.cpp QuorvaneCore)
    add_fuzz_target(SessionFileFuzz Quorvane/SessionFileFuzz.cpp QuorvaneCore)
    add_fuzz_target(ForwardedOpenFuzz Quorvane/ForwardedOpenFuzz.cpp QuorvaneCore)
    # The renderer built on its own, so its target does not wait on the rest of the app's core.
    add_fuzz_target(MarkdownRendererFuzz Quorvane/MarkdownRendererFuzz.cpp Platform)
    target_sources(MarkdownRendererFuzz PRIVATE ${PROJECT_SOURCE_DIR}/Sources/Quorvane/Core/MarkdownRenderer.cpp)
    target_link_libraries(MarkdownRendererFuzz PRIVATE Qt6::Core)
    target_compile_definitions(MarkdownRendererFuzz PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endif()
