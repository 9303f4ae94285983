# The sanitizer builds. HC_SANITIZE builds every target with the address and undefined-behaviour
# sanitizers (any finding ends the program with a failure); HC_FUZZ adds libFuzzer's coverage
# instrumentation for the fuzz targets under tests/fuzz and needs clang.
set(HC_SANITIZER_FLAGS)
if(HC_SANITIZE OR HC_FUZZ)
    list(APPEND HC_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
         -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang 14 checks indirect calls through the coroutine frame's resume pointer against a type it
        # cannot know, and reports every resumption.
        list(APPEND HC_SANITIZER_FLAGS -fno-sanitize=function)
    endif()
endif()
if(HC_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "HC_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ "
                            "-DCMAKE_C_COMPILER=clang (scripts/fuzz does)")
    endif()
    list(APPEND HC_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()
add_compile_options(${HC_SANITIZER_FLAGS})
add_link_options(${HC_SANITIZER_FLAGS})

# The run-time options of a sanitizer build go into every executable, so that a test started by hand
# fails as it does under CTest.
function(hc_sanitizer_options_for_executables dir)
    if(NOT (HC_SANITIZE OR HC_FUZZ))
        return()
    endif()
    if(NOT TARGET hc_sanitizer_options)
        add_library(hc_sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitizer_options.c)
        set_target_properties(hc_sanitizer_options PROPERTIES AUTOMOC OFF)
    endif()
    get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target ${_targets})
        get_target_property(_type ${_target} TYPE)
        if(_type STREQUAL "EXECUTABLE")
            target_link_libraries(${_target} PRIVATE hc_sanitizer_options)
        endif()
    endforeach()
    get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(_subdir ${_subdirs})
        hc_sanitizer_options_for_executables(${_subdir})
    endforeach()
endfunction()
