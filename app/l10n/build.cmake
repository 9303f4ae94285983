# The message catalogs are generated from lib/locale/l10n/*.arb before ${HC_TARGET} compiles; a file the
# generator refuses stops the build with its message. The same files are compiled in as resources
# (":/lib/locale/l10n/app_<code>.arb") for the PDF report.
# The system interpreter first: a version-manager shim in PATH costs more than a second per call.
find_program(HC_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT HC_PYTHON3)
    find_program(HC_PYTHON3 NAMES python3 REQUIRED)
endif()

set(HC_L10N_DIR ${PROJECT_SOURCE_DIR}/lib/locale/l10n)
set(HC_L10N_LANGUAGES en bg da de es fr it ja nl pl pt ru tr zh zh_Hans)
set(HC_L10N_ARB_FILES)
foreach(code ${HC_L10N_LANGUAGES})
    list(APPEND HC_L10N_ARB_FILES ${HC_L10N_DIR}/app_${code}.arb)
endforeach()
# Every app_*.arb in the folder feeds the generator, which refuses a file of no catalog language.
file(GLOB HC_L10N_SOURCE_FILES CONFIGURE_DEPENDS ${HC_L10N_DIR}/app_*.arb)
list(JOIN HC_L10N_LANGUAGES "," _hc_l10n_language_list)
set(HC_L10N_OUT ${PROJECT_BINARY_DIR}/generated/hc_l10n)

add_custom_command(
    OUTPUT ${HC_L10N_OUT}/catalogs.stamp ${HC_L10N_OUT}/app_localizations.h ${HC_L10N_OUT}/app_localizations_data.cpp
    COMMAND ${HC_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/arbgen/arbgen.py generate
            --arb-dir ${HC_L10N_DIR} --out-dir ${PROJECT_BINARY_DIR}/generated
            --languages ${_hc_l10n_language_list}
    # The generator leaves unchanged outputs untouched, so an edit that changes no text recompiles nothing.
    COMMAND ${CMAKE_COMMAND} -E touch ${HC_L10N_OUT}/catalogs.stamp
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/arbgen/arbgen.py ${HC_L10N_SOURCE_FILES}
    COMMENT "Generating the message catalogs"
    VERBATIM)
set_source_files_properties(${HC_L10N_OUT}/app_localizations.h ${HC_L10N_OUT}/app_localizations_data.cpp
    PROPERTIES GENERATED TRUE SKIP_AUTOMOC TRUE SKIP_AUTOUIC TRUE)
target_sources(${HC_TARGET} PRIVATE ${HC_L10N_OUT}/app_localizations.h ${HC_L10N_OUT}/app_localizations_data.cpp)


qt_add_resources(${HC_TARGET} "hc_l10n_arb"
    PREFIX "/"
    BASE ${PROJECT_SOURCE_DIR}
    FILES ${HC_L10N_ARB_FILES}
    OPTIONS ${HC_RCC_OPTIONS})
target_include_directories(${HC_TARGET} PUBLIC ${PROJECT_BINARY_DIR}/generated)
