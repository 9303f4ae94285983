# The edition's start-up assets, compiled in as ":/assets/<file>". HC_EDITION picks the edition (halden,
# the default, or norvell); a file in assets/editions/<edition>/ replaces the default file of that name.
set(HC_EDITION "halden" CACHE STRING "Edition to build: halden or norvell")
set_property(CACHE HC_EDITION PROPERTY STRINGS halden norvell)
if(NOT HC_EDITION MATCHES "^(halden|norvell)$")
    message(FATAL_ERROR "HC_EDITION must be halden or norvell, not ${HC_EDITION}")
endif()

set(_hc_edition_assets)
foreach(_file supported_company.json device_configurations.json supported_devices.json
              firmware_update_devices.json disabled_features_by_device.json)
    set(_source ${PROJECT_SOURCE_DIR}/assets/${_file})
    if(EXISTS ${PROJECT_SOURCE_DIR}/assets/editions/${HC_EDITION}/${_file})
        set(_source ${PROJECT_SOURCE_DIR}/assets/editions/${HC_EDITION}/${_file})
    endif()
    set_source_files_properties(${_source} PROPERTIES QT_RESOURCE_ALIAS assets/${_file})
    list(APPEND _hc_edition_assets ${_source})
endforeach()
qt_add_resources(${HC_TARGET} hc_edition_assets PREFIX "/" FILES ${_hc_edition_assets})
