# The catalog tests also run the generator on broken fixture files, with the interpreter the build uses
# (HC_PYTHON3, found by app/l10n/build.cmake); the generator and the fixtures are read from the
# source tree at run time.
hc_add_test_folder(l10n ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(test_l10n PRIVATE HC_PYTHON3="${HC_PYTHON3}")
