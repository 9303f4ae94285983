target_link_libraries(${HC_TARGET} PUBLIC Qt6::Bluetooth)
