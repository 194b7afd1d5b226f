# Only the tab's owner, TabContent, writes the fields its rules tie together. Building a tab (from a
# launch payload or a session entry) fills them, and the session file and the launch fill their own
# fields of the same names. A write elsewhere would skip the owner's rules: this lists it.
# Run as: cmake -DSOURCES=<the app's sources> -P TabContentOwnership.cmake
cmake_minimum_required(VERSION 3.25)
set(builders Core/Document/TabContent.cpp Core/Document/QuorvaneDocumentState.cpp
    Core/WindowModel/ContentViewSession.cpp Core/Session/QuorvaneSessionFile.cpp Core/Shell/InvocationParser.cpp)
set(fields "isDirty|sourceTextRawBytes|binary|originalDocument|hexEntry|rawBytesAreContent|unreadableByteCount|sourceTextEncoding|diskVersion")
set(write "[.>](${fields})[ \t]*(=[^=]|\\+=|-=|\\.reset\\(|\\.emplace\\(|\\.clear\\(|\\.mutable)|(exchange|swap)\\([^,]*[.>](${fields})")

file(GLOB_RECURSE sources RELATIVE "${SOURCES}" "${SOURCES}/*.cpp" "${SOURCES}/*.h")
set(found "")
foreach(source IN LISTS sources)
    if(source IN_LIST builders)
        continue()
    endif()
    file(STRINGS "${SOURCES}/${source}" lines REGEX "${write}")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        string(APPEND found "\n  ${source}: ${line}")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "A tab's content is written outside TabContent's verbs:${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources write a tab's content only through TabContent")
