# Firmware archives and DFU over USB.
target_link_libraries(${HC_TARGET} PUBLIC PkgConfig::LIBUSB PkgConfig::LIBZIP ZLIB::ZLIB)
