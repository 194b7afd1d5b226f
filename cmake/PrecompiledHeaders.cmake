# Most of a translation unit's compile time here goes to parsing Qt, the standard library and
# GoogleTest, not our own code. Each big target parses those once, into a precompiled header.
# Only headers from outside the tree go in, so editing our own headers never rebuilds one. The
# libraries include little beyond the standard library, but parsing that is still a fifth of each of
# their files' compile time at -O2, and more without optimisation. GCC 12 reports false
# array-bounds errors in std::string code reached through a precompiled header in a few files:
# those files skip it (SKIP_PRECOMPILE_HEADERS) rather than the warning being silenced.
option(ZEPH_PRECOMPILED_HEADERS "Precompile the outside headers the big targets include" ON)

set(ZEPH_PCH_STANDARD <algorithm> <array> <cstdint> <filesystem> <functional> <map> <memory>
    <optional> <span> <sstream> <stdexcept> <string> <string_view> <unordered_map> <utility> <variant>
    <vector>)
set(ZEPH_PCH_QT_CORE <QtCore/QByteArray> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
    <QtCore/QHash> <QtCore/QList> <QtCore/QObject> <QtCore/QString> <QtCore/QStringList>
    <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant>)
set(ZEPH_PCH_QT_WIDGETS <QtGui/QAction> <QtGui/QFontDatabase> <QtGui/QKeyEvent> <QtGui/QPainter>
    <QtWidgets/QApplication> <QtWidgets/QBoxLayout> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
    <QtWidgets/QMenu> <QtWidgets/QPlainTextEdit> <QtWidgets/QPushButton> <QtWidgets/QToolButton>
    <QtWidgets/QWidget>)
set(ZEPH_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# use_precompiled_headers(<target> [QT_CORE] [QT_WIDGETS] [QT_TEST] [GTEST])
function(use_precompiled_headers target)
    if(NOT ZEPH_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 PCH "QT_CORE;QT_WIDGETS;QT_TEST;GTEST" "" "")
    set(headers ${ZEPH_PCH_STANDARD})
    if(PCH_QT_CORE OR PCH_QT_WIDGETS OR PCH_QT_TEST)
        list(APPEND headers ${ZEPH_PCH_QT_CORE})
    endif()
    if(PCH_QT_WIDGETS)
        list(APPEND headers ${ZEPH_PCH_QT_WIDGETS})
    endif()
    if(PCH_QT_TEST)
        list(APPEND headers <QtTest/QTest> <QtTest/QSignalSpy>)
    endif()
    if(PCH_GTEST)
        list(APPEND headers ${ZEPH_PCH_GTEST})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
