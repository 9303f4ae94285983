// Default run-time options of the sanitizer builds; ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS in the
// environment still override them.
#define HC_SANITIZER_HOOK __attribute__((visibility("default"), used))

HC_SANITIZER_HOOK const char* __asan_default_options(void) {
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1";
}

HC_SANITIZER_HOOK const char* __ubsan_default_options(void) {
    return "print_stacktrace=1:halt_on_error=1";
}

// Allocations that system libraries keep for the life of the process and free nowhere: D-Bus's caches,
// and the gesture recognizer Qt makes for each widget given drag scrolling (QScroller::grabGesture).
HC_SANITIZER_HOOK const char* __lsan_default_suppressions(void) {
    return "leak:libdbus-1.so\n"
           "leak:QScroller::grabGesture\n";
}
