# The edition's start-up assets, compiled in as ":/assets/<file>". HC_EDITION picks the edition (halden,
# the default, or norvell); a file in assets/editions/<edition>/ replaces the default file of that name.
set(HC_EDITION "halden" CACHE STRING "Edition to build: halden or norvell")
set_property(CACHE HC_EDITION PROPERTY STRINGS halden norvell)
if(NOT HC_EDITION MATCHES "^(halden|norvell)$")
    message(FATAL_ERROR "HC_EDITION must be halden or norvell, not ${HC_EDITION}")
endif()

# Every edition's assets are an object library of their own (hc_edition_assets_<edition>), so that one
# build makes the programs of both editions from the same libraries: whatever links hc_base gets the assets
# of HC_EDITION, unless the linked target's property HC_EDITION names another edition.
set(_hc_linked_edition "$<IF:$<BOOL:$<TARGET_PROPERTY:HC_EDITION>>,$<TARGET_PROPERTY:HC_EDITION>,${HC_EDITION}>")
foreach(_edition ${HC_EDITIONS})
    set(_qrc "<RCC>\n  <qresource prefix=\"/\">\n")
    foreach(_file supported_company.json device_configurations.json supported_devices.json
                  firmware_update_devices.json disabled_features_by_device.json)
        set(_source ${PROJECT_SOURCE_DIR}/assets/${_file})
        if(EXISTS ${PROJECT_SOURCE_DIR}/assets/editions/${_edition}/${_file})
            set(_source ${PROJECT_SOURCE_DIR}/assets/editions/${_edition}/${_file})
        endif()
        string(APPEND _qrc "    <file alias=\"assets/${_file}\">${_source}</file>\n")
    endforeach()
    string(APPEND _qrc "  </qresource>\n</RCC>\n")
    set(_qrc_file ${CMAKE_CURRENT_BINARY_DIR}/hc_edition_assets_${_edition}.qrc)
    file(CONFIGURE OUTPUT ${_qrc_file} CONTENT "${_qrc}")
    qt_add_resources(_qrc_sources ${_qrc_file} OPTIONS ${HC_RCC_OPTIONS})
    add_library(hc_edition_assets_${_edition} OBJECT ${_qrc_sources})
    set_target_properties(hc_edition_assets_${_edition} PROPERTIES AUTOMOC OFF)
    target_link_libraries(hc_edition_assets_${_edition} PRIVATE Qt6::Core)
    target_link_libraries(${HC_TARGET} INTERFACE
        "$<$<STREQUAL:${_hc_linked_edition},${_edition}>:$<TARGET_OBJECTS:hc_edition_assets_${_edition}>>")
    unset(_qrc_sources)
endforeach()

# The edition's contact values (firm name, phone, e-mail), taken at build time from the firm texts of the
# English catalog, so the contact records and the catalogs cannot name different firms or numbers.
find_program(HC_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT HC_PYTHON3)
    find_program(HC_PYTHON3 NAMES python3 REQUIRED)
endif()
set(_hc_contacts_header ${PROJECT_BINARY_DIR}/generated/hc_base/edition_contacts.h)
add_custom_command(
    OUTPUT ${_hc_contacts_header}
    COMMAND ${HC_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/arbgen/arbgen.py contacts
            --arb-dir ${PROJECT_SOURCE_DIR}/lib/locale/l10n --out ${_hc_contacts_header}
    # The generator leaves an unchanged header untouched; the touch keeps the rule from running again.
    COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${_hc_contacts_header}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/arbgen/arbgen.py ${PROJECT_SOURCE_DIR}/lib/locale/l10n/app_en.arb
    COMMENT "Generating the edition's contact values"
    VERBATIM)
set_source_files_properties(${_hc_contacts_header} PROPERTIES GENERATED TRUE SKIP_AUTOMOC TRUE SKIP_AUTOUIC TRUE)
target_sources(${HC_TARGET} PRIVATE ${_hc_contacts_header})
target_include_directories(${HC_TARGET} PRIVATE ${PROJECT_BINARY_DIR}/generated)

# The program's version is the project's version of the top-level CMakeLists.txt, and nothing else.
# file(CONFIGURE) rewrites the header only when the version changed.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/hc_base/app_version.h
     CONTENT "#pragma once\nnamespace hc {\ninline constexpr const char* kApplicationVersion = \"@PROJECT_VERSION@\";\n}\n"
     @ONLY)
