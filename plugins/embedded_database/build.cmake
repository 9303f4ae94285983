target_link_libraries(${HC_TARGET} PUBLIC PkgConfig::SQLITE3)
