# The gzip bodies of cloud records.
target_link_libraries(${HC_TARGET} PUBLIC ZLIB::ZLIB)
