# The firmware update tests; and the real libusb against simulated bootloaders under umockdev, in a process
# of its own started by umockdev's wrapper (its preload library redirects /sys and /dev to the testbed).
# The preload cannot share a process with a sanitizer runtime, so sanitizer builds leave that test out.
file(GLOB_RECURSE _updates_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
list(FILTER _updates_sources EXCLUDE REGEX "/umockdev/")
add_executable(test_updates ${_updates_sources})
hc_target_defaults(test_updates)
target_link_libraries(test_updates PRIVATE hc_test_support)
add_test(NAME updates COMMAND test_updates)
set_tests_properties(updates PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HC_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    SKIP_RETURN_CODE 77 TIMEOUT 300)

pkg_check_modules(HC_UMOCKDEV QUIET IMPORTED_TARGET umockdev-1.0)
find_program(HC_UMOCKDEV_WRAPPER umockdev-wrapper)
if(HC_UMOCKDEV_FOUND AND HC_UMOCKDEV_WRAPPER AND NOT HC_SANITIZE AND NOT HC_FUZZ
   AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
    file(GLOB _umockdev_sources CONFIGURE_DEPENDS ${dir}/umockdev/*.cpp ${dir}/umockdev/*.h)
    add_executable(test_updates_umockdev ${_umockdev_sources})
    hc_target_defaults(test_updates_umockdev)
    target_link_libraries(test_updates_umockdev PRIVATE hc_test_support PkgConfig::HC_UMOCKDEV)
    add_test(NAME updates_umockdev COMMAND ${HC_UMOCKDEV_WRAPPER} $<TARGET_FILE:test_updates_umockdev>)
    set_tests_properties(updates_umockdev PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
