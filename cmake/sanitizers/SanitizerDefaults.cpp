// The sanitizer runtimes' default options for every program of a sanitizer build (tests,
// replays, tools): the suppression files of cmake/sanitizers/ (third-party code only, each
// entry with its reason), and undefined behaviour that ends the program, so a finding fails
// its test as an address error does. An environment variable (ASAN_OPTIONS, ...) still wins.

#ifndef QUOR_SANITIZER_FOLDER
 #error "QUOR_SANITIZER_FOLDER names cmake/sanitizers/"
#endif

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace
{
// Mesa's GL drivers (.../dri/*_dri.so) are loaded by libGLX with dlopen and closed again
// when the last display connection goes. A block such a driver leaves behind is then
// reported from "<unknown module>", which no suppression entry can name. The sanitizer build
// keeps these drivers loaded, so the leak check reports their frames by module name.
bool isGraphicsDriver (void* handle)
{
    struct link_map* map = nullptr;

    if (handle == nullptr || dlinfo (handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return false;

    const auto* name = map->l_name;
    const auto length = std::strlen (name);
    constexpr const char suffix[] = "_dri.so";
    constexpr auto suffixLength = sizeof (suffix) - 1;

    return std::strstr (name, "/dri/") != nullptr
        && length > suffixLength
        && std::strcmp (name + length - suffixLength, suffix) == 0;
}
}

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

__attribute__ ((visibility ("default"), used)) int dlclose (void* handle)
{
    using Close = int (*) (void*);
    static const auto closeLibrary = reinterpret_cast<Close> (dlsym (RTLD_NEXT, "dlclose"));

    if (isGraphicsDriver (handle))
        return 0;

    return closeLibrary != nullptr ? closeLibrary (handle) : -1;
}

__attribute__ ((visibility ("default"), used)) const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:print_suppressions=0:suppressions=" QUOR_SANITIZER_FOLDER "/tsan.supp";
}
}
