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
