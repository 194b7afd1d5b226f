# resolve_every_symbol(target): a shared library the program loads resolves every symbol at link
# time, so a use of the program's own code fails the build rather than the load. clang's
# sanitizers leave their runtime to the program that loads the library, so there the check is off.
function(resolve_every_symbol target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
        return()
    endif()
    target_link_options(${target} PRIVATE "LINKER:-z,defs")
endfunction()
