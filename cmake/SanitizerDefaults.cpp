// Built into every program of the sanitizer build (TOLVAR_SANITIZE), so that a test run by
// hand, the programs the tests start and CI all run with the same options; a variable
// ASAN_OPTIONS or UBSAN_OPTIONS set by the caller still wins.
//
// Leak checking is off: LeakSanitizer's own tracer crashes (signal 11) in every process that
// runs the embedded Firebird engine, and the leaks it reports elsewhere are all memory that
// the Firebird client (its pools and iconv handles) and D-Bus hold until the process ends.
// Any other finding ends the process with a stack trace, so its test fails. No strict string
// checks: libxkbcommon hands strndup() buffers without a closing NUL, which is allowed.

extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options()
{
    return "detect_leaks=0:halt_on_error=1:check_initialization_order=1";
}

extern "C" __attribute__((used, visibility("default"))) const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}
