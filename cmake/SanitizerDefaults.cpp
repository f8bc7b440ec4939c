// Options the sanitizer runtimes read at start-up, built into every program
// of a sanitizer build so they hold however the program is started.

extern "C" {

__attribute__((visibility("default"))) const char* __asan_default_options()
{
    // Slow unwinding gives whole stacks through Qt, so its leaks can be told.
    return "fast_unwind_on_malloc=0:detect_leaks=1";
}

__attribute__((visibility("default"))) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Qt leaks its platform screens and font caches at exit.
__attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libQt5XcbQpa.so\n";
}
}
