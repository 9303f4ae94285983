# The host's tests link the host library and run on an offscreen screen of a pinned size, once at
# 1920 x 1080 and once at 1366 x 768 (the SmallScreen cases). With Xvfb and the X client library at hand,
# the real program is also started, closed and started without a display.
set(_host_dir ${CMAKE_CURRENT_LIST_DIR})
file(GLOB _host_test_sources CONFIGURE_DEPENDS ${_host_dir}/*.cpp ${_host_dir}/*.h)
add_executable(test_host ${_host_test_sources})
hc_target_defaults(test_host)
target_link_libraries(test_host PRIVATE hc_test_support hc_host)

function(hc_host_screen_config file width height)
    file(WRITE ${file} "{\"screens\": [{\"name\": \"pinned\", \"x\": 0, \"y\": 0, \"width\": ${width}, "
                       "\"height\": ${height}, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
endfunction()
hc_host_screen_config(${CMAKE_CURRENT_BINARY_DIR}/screen_1920x1080.json 1920 1080)
hc_host_screen_config(${CMAKE_CURRENT_BINARY_DIR}/screen_1366x768.json 1366 768)

add_test(NAME host COMMAND test_host --gtest_filter=-SmallScreen.*)
set_tests_properties(host PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_BINARY_DIR}/screen_1920x1080.json;HC_SOURCE_DIR=${PROJECT_SOURCE_DIR};HC_BUILD_DIR=${PROJECT_BINARY_DIR}"
    SKIP_RETURN_CODE 77 TIMEOUT 300)
add_test(NAME host_small_screen COMMAND test_host --gtest_filter=SmallScreen.*)
set_tests_properties(host_small_screen PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_BINARY_DIR}/screen_1366x768.json"
    SKIP_RETURN_CODE 77 TIMEOUT 300)

# The cloud stand-in as a program of its own, for runs of the real application against it.
add_executable(hc_cloud_stand_in ${_host_dir}/cloud_stand_in/cloud_stand_in.cpp)
hc_target_defaults(hc_cloud_stand_in)
target_link_libraries(hc_cloud_stand_in PRIVATE hc_test_support)

# The real program under Xvfb, with a small X11 client that finds, grabs and closes its window.
find_program(HC_XVFB Xvfb)
pkg_check_modules(HC_XCB QUIET IMPORTED_TARGET xcb)
if(HC_XVFB AND HC_XCB_FOUND)
    add_executable(hc_x11_window ${_host_dir}/x11/x11_window.cpp)
    hc_target_defaults(hc_x11_window)
    target_link_libraries(hc_x11_window PRIVATE PkgConfig::HC_XCB Qt6::Gui)
    # What an edition's configuration says: its window title, whether it uses cloud services and exports
    # to the cloud (_hc_<edition>_title, _use_cloud, _export_to_cloud).
    foreach(_edition ${HC_EDITIONS})
        set(_hc_company_file ${PROJECT_SOURCE_DIR}/assets/supported_company.json)
        if(EXISTS ${PROJECT_SOURCE_DIR}/assets/editions/${_edition}/supported_company.json)
            set(_hc_company_file ${PROJECT_SOURCE_DIR}/assets/editions/${_edition}/supported_company.json)
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_hc_company_file})
        file(READ ${_hc_company_file} _hc_company_json)
        string(JSON _hc_${_edition}_title GET ${_hc_company_json} appTitle)
        foreach(_key useCloudServices:use_cloud enableExportToCloud:export_to_cloud)
            string(REPLACE ":" ";" _key ${_key})
            list(GET _key 0 _json_key)
            list(GET _key 1 _name)
            string(JSON _value GET ${_hc_company_json} ${_json_key})
            if(_value)
                set(_hc_${_edition}_${_name} true)
            else()
                set(_hc_${_edition}_${_name} false)
            endif()
        endforeach()
    endforeach()
    add_test(NAME host_xvfb COMMAND bash ${_host_dir}/host_under_xvfb.sh $<TARGET_FILE:halden-calder>
             $<TARGET_FILE:hc_x11_window> ${_hc_${HC_EDITION}_title} ${PROJECT_BINARY_DIR}
             ${_hc_${HC_EDITION}_use_cloud} ${_hc_${HC_EDITION}_export_to_cloud})
    set_tests_properties(host_xvfb PROPERTIES TIMEOUT 300)
    # The program of an edition with cloud services (the built edition's, or another's built beside it)
    # against the cloud stand-in as a process of its own; skipped (77) when no edition has them.
    set(_hc_cloud_edition ${HC_EDITION})
    if(NOT _hc_${HC_EDITION}_use_cloud)
        foreach(_edition ${HC_EDITIONS})
            if(_hc_${_edition}_use_cloud)
                set(_hc_cloud_edition ${_edition})
                break()
            endif()
        endforeach()
    endif()
    if(_hc_cloud_edition STREQUAL HC_EDITION)
        set(_hc_cloud_program halden-calder)
    else()
        set(_hc_cloud_program halden-calder-${_hc_cloud_edition})
    endif()
    add_test(NAME host_xvfb_cloud COMMAND bash ${_host_dir}/host_cloud_under_xvfb.sh
             $<TARGET_FILE:${_hc_cloud_program}> $<TARGET_FILE:hc_x11_window> $<TARGET_FILE:hc_cloud_stand_in>
             ${_hc_${_hc_cloud_edition}_title} ${PROJECT_BINARY_DIR} ${_hc_${_hc_cloud_edition}_use_cloud})
    set_tests_properties(host_xvfb_cloud PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()
