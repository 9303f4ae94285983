# Shared build rules for our own targets: warnings as errors, Qt without keywords.
function(hc_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
    # g++ takes a coroutine frame that holds a type of the anonymous namespace of a source included in a
    # unity batch for one that leaks it to other translation units; it does not.
    if(HC_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
    # The moc step reruns only when a file it read last time changed, so a source added to the target
    # would not reach it (CMake 3.25 with Ninja): when the list of sources changed since the last
    # configuration, the moc step's stamp is removed, which makes it run again.
    get_target_property(_sources ${target} SOURCES)
    set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen_sources.txt)
    set(_old "")
    if(EXISTS ${_list})
        file(READ ${_list} _old)
    endif()
    if(NOT _old STREQUAL "${_sources}")
        file(WRITE ${_list} "${_sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# One test executable per folder under tests/, run by CTest with the offscreen platform.
function(hc_add_test_folder name folder)
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    if(NOT _srcs)
        return()
    endif()
    add_executable(test_${name} ${_srcs})
    hc_target_defaults(test_${name})
    target_link_libraries(test_${name} PRIVATE hc_test_support ${ARGN})
    add_test(NAME ${name} COMMAND test_${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HC_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        SKIP_RETURN_CODE 77
        TIMEOUT 300)
endfunction()

# The library of a layer folder: app/<name> -> hc_<name>, plugins -> hc_plugin_registry,
# plugins/all -> hc_plugins_all, plugins/<name> -> hc_plugin_<name>.
function(hc_layer_target out folder)
    if(folder STREQUAL "plugins")
        set(_name hc_plugin_registry)
    elseif(folder STREQUAL "plugins/all")
        set(_name hc_plugins_all)
    elseif(folder MATCHES "^plugins/(.+)$")
        set(_name hc_plugin_${CMAKE_MATCH_1})
    elseif(folder MATCHES "^app/(.+)$")
        set(_name hc_${CMAKE_MATCH_1})
    else()
        message(FATAL_ERROR "No library name for layer ${folder}")
    endif()
    set(${out} ${_name} PARENT_SCOPE)
endfunction()
