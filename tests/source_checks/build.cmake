# Checks on the sources themselves: a field list that misses a field does not compile.
add_test(NAME field_list_complete_compiles COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
         -I${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/field_list_check.cpp)
add_test(NAME field_list_missing_a_field_fails COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
         -I${PROJECT_SOURCE_DIR} -DADD_FIELD_WITHOUT_LISTING_IT ${CMAKE_CURRENT_LIST_DIR}/field_list_check.cpp)
# The compiler must refuse, and for the field count, not for anything else.
set_tests_properties(field_list_missing_a_field_fails PROPERTIES
    PASS_REGULAR_EXPRESSION "decomposes into 3 elements")

# Every co_await in the application awaits a named value (g++ 12 destroys temporaries there twice).
add_test(NAME coawait_check COMMAND ${HC_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/coawait_check/check_coawait.py
         ${PROJECT_SOURCE_DIR})
add_test(NAME coawait_check_self_test COMMAND ${HC_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_coawait_test.py)

# Every artwork path the screens name as a literal is among the compiled-in assets.
add_test(NAME asset_check COMMAND ${HC_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/asset_check/check_assets.py
         ${PROJECT_SOURCE_DIR})
add_test(NAME asset_check_self_test COMMAND ${HC_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_assets_test.py)
