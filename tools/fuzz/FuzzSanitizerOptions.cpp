// The undefined-behaviour checker's default options for every libFuzzer program and replay of
// the fuzz folder. The checks are compiled recoverable (-fsanitize=undefined alone), and
// recovering means a report is printed and the input goes on: a replay that meets a signed
// overflow or an out-of-range shift still passes, and a long run neither stops nor keeps the
// input. halt_on_error ends the program at the first report, as an address error does, so the
// report is a failed test or a saved crash file. The suppression file names third-party code
// only (each entry with its reason); an environment variable (UBSAN_OPTIONS) still wins.

#ifndef QUOR_SANITIZER_FOLDER
 #error "QUOR_SANITIZER_FOLDER names cmake/sanitizers/"
#endif

extern "C" __attribute__ ((visibility ("default"), used)) const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:print_suppressions=0:suppressions=" QUOR_SANITIZER_FOLDER "/ubsan.supp";
}
