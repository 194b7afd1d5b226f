# System libraries, found once for every target.
find_package(PkgConfig REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xtst Xrandr)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)

if(ZEPH_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(ZEPH_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()

if(ZEPH_BUILD_APP)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network Widgets Test)
    # PDF editing, in the web-engine library and its tests only.
    pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
endif()

# include_qpdf_in(target source): SOURCE of TARGET includes qpdf's headers. clang before 15
# instantiates the destructor of qpdf's vector of a then incomplete type as soon as C++20 makes it
# constexpr, so there such a file is compiled as C++17, which is all it needs.
function(include_qpdf_in target source)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS -std=c++17 SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()
