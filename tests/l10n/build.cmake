# The catalog tests also run the generator on broken fixture files, with the interpreter the build uses
# (HC_PYTHON3, found by app/l10n/build.cmake).
hc_add_test_folder(l10n ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(test_l10n PRIVATE
    HC_PYTHON3="${HC_PYTHON3}"
    HC_ARBGEN="${PROJECT_SOURCE_DIR}/tools/arbgen/arbgen.py"
    HC_L10N_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
