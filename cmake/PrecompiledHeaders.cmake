# Precompiled headers of outside headers, for clang builds without unity builds (-DHC_UNITY_BUILD=OFF).
#
# gcc's precompiled headers of these outside headers are 155 to 260 MB each, and gcc and the compiler cache
# read one whole for every compile: measured over the default build, user + sys time was 98 CPU-minutes
# with them against 72 without.
#
# A precompiled header holds only outside headers (the standard library, Qt, QCoro, nlohmann json,
# GoogleTest), never one of ours: a source still has to include every project header it uses, and the
# layer check still sees each include. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, which
# shows a source that compiles only thanks to them (a missing include of an outside header).
#
# The compiler cache takes them with the sloppiness set in CMakeLists.txt; clang's header must not record the time stamps of
# its inputs (the generated header list's time differs in every build folder, and a header taken from the
# cache would otherwise be refused). CMake passes clang the header's paths behind -Xclang, where the cache
# does not make them relative to its base directory: a clone in another folder would miss every source
# built with a precompiled header. The driver's own options take the same paths in a form the cache
# rewrites; the header gets an extension the driver does not look for beside an -include (else it would
# read the old header while it builds the new one).
# Unity builds leave them nothing to gain: measured over the sanitizer build's tests, clang took 965 CPU
# seconds without them against 1075 with them; and a source that uses a precompiled header hits the cache
# only in direct mode, which a unity source (it includes each source by its absolute path) never does from
# another folder.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR HC_UNITY_BUILD)
    set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
else()
    set(CMAKE_PCH_EXTENSION .clang.pch)
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE> -include <PCH_HEADER>)
    set(CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -emit-pch -include <PCH_HEADER> -x c++-header)
endif()

set(HC_PCH_CORE
    <algorithm> <array> <chrono> <cmath> <cstdint> <exception> <filesystem> <functional> <map> <memory>
    <optional> <span> <string> <string_view> <tuple> <utility> <variant> <vector>
    <QByteArray> <QObject> <QPointer> <QString> <QStringList> <QMetaObject>
    <QCoro/QCoroTask> <nlohmann/json.hpp>)
set(HC_PCH_WIDGETS ${HC_PCH_CORE}
    <QWidget> <QFrame> <QLabel> <QPushButton> <QToolButton> <QLineEdit> <QComboBox> <QScrollArea>
    <QVBoxLayout> <QHBoxLayout> <QPainter> <QColor>)
set(HC_PCH_TESTS ${HC_PCH_WIDGETS}
    <gtest/gtest.h> <gmock/gmock.h> <QTest> <QApplication> <QCoreApplication>)

# Compiler options that go with a precompiled header, for its own target and those that reuse it.
function(_hc_pch_options target)
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()

# A precompiled header of the given outside headers for a target; a target of one or two sources gains
# nothing from one (building the header costs more than it saves).
function(hc_precompile_headers target)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
        return()
    endif()
    get_target_property(_sources ${target} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH _sources _count)
    if(_count LESS 3)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    _hc_pch_options(${target})
endfunction()

# The target uses the precompiled header of another (built once), which must have the same compiler
# options and definitions.
function(hc_reuse_precompiled_headers target from)
    get_target_property(_type ${target} TYPE)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${from})
    _hc_pch_options(${target})
endfunction()
