# Artwork the screens draw (icons, edition logos, loading icons, page backgrounds), compiled in as
# resources under the paths the screens name: assets/icons/* as ":/assets/icons/<file>",
# assets/logos/halden/* as ":/assets/halden/<file>", assets/logos/images/* as ":/assets/images/<file>".
# The desktop colour-scheme query of the themes needs Qt's D-Bus module.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(${HC_TARGET} PUBLIC Qt6::DBus)

set(_hc_ui_assets)
foreach(_pair "icons:icons" "logos/halden:halden" "logos/images:images")
    string(REPLACE ":" ";" _parts ${_pair})
    list(GET _parts 0 _from)
    list(GET _parts 1 _to)
    file(GLOB _files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/${_from}/*.svg)
    foreach(_file ${_files})
        get_filename_component(_name ${_file} NAME)
        set_source_files_properties(${_file} PROPERTIES QT_RESOURCE_ALIAS assets/${_to}/${_name})
        list(APPEND _hc_ui_assets ${_file})
    endforeach()
endforeach()
qt_add_resources(${HC_TARGET} hc_ui_assets PREFIX "/" FILES ${_hc_ui_assets} OPTIONS ${HC_RCC_OPTIONS})

# The user manual the information dialog saves, as ":/assets/manual/<file>".
file(GLOB _hc_manual CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/manual/*.pdf)
foreach(_file ${_hc_manual})
    get_filename_component(_name ${_file} NAME)
    set_source_files_properties(${_file} PROPERTIES QT_RESOURCE_ALIAS assets/manual/${_name})
endforeach()
qt_add_resources(${HC_TARGET} hc_ui_manual PREFIX "/" FILES ${_hc_manual} OPTIONS ${HC_RCC_OPTIONS})
