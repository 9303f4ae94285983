# The layer check on the tree, and the check's own tests on small trees.
add_test(NAME layer_check COMMAND ${HC_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/layer_check/check_layers.py ${PROJECT_SOURCE_DIR})
add_test(NAME layer_check_self_test COMMAND ${HC_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_layers_test.py)
