# The end-to-end serial test: the real libserialport against simulated instruments on pseudo-terminals,
# inside private mount and PID namespaces (skipped with 77 where they are not allowed). The ioctl
# interposer is linked into this executable only, and exported so that libserialport's calls reach it.
add_library(hc_ioctl_interposer OBJECT ${PROJECT_SOURCE_DIR}/tests/support/ioctl_interposer.c)
hc_target_defaults(hc_ioctl_interposer)
set_target_properties(hc_ioctl_interposer PROPERTIES AUTOMOC OFF)
hc_add_test_folder(serial_e2e ${dir} hc_ioctl_interposer)
target_link_options(test_serial_e2e PRIVATE -Wl,--export-dynamic-symbol=ioctl)
