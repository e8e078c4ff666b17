// The sanitizer runtimes' default options for every program of a sanitizer build (tests,
// replays, tools): the suppression files of cmake/sanitizers/ (third-party code only, each
// entry with its reason), and undefined behaviour that ends the program, so a finding fails
// its test as an address error does. An environment variable (ASAN_OPTIONS, ...) still wins.

#ifndef QUOR_SANITIZER_FOLDER
 #error "QUOR_SANITIZER_FOLDER names cmake/sanitizers/"
#endif

extern "C"
{
__attribute__ ((visibility ("default"), used)) const char* __asan_default_options()
{
    return "detect_leaks=1:strict_string_checks=0:check_initialization_order=1:print_suppressions=0"
           ":suppressions=" QUOR_SANITIZER_FOLDER "/asan.supp";
}

__attribute__ ((visibility ("default"), used)) const char* __lsan_default_options()
{
    return "print_suppressions=0:suppressions=" QUOR_SANITIZER_FOLDER "/lsan.supp";
}

__attribute__ ((visibility ("default"), used)) const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:print_suppressions=0:suppressions=" QUOR_SANITIZER_FOLDER "/ubsan.supp";
}

__attribute__ ((visibility ("default"), used)) const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:print_suppressions=0:suppressions=" QUOR_SANITIZER_FOLDER "/tsan.supp";
}
}
