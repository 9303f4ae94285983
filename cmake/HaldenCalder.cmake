# Shared build rules for our own targets: warnings as errors, Qt without keywords.
function(hc_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
endfunction()

# A library made of every source in a folder; new files join without editing a list.
function(hc_add_library target folder)
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    hc_target_defaults(${target})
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
