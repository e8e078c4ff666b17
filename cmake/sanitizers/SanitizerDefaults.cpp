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
// The name of the library a handle stands for, or null.
const char* libraryName (void* handle)
{
    struct link_map* map = nullptr;

    if (handle == nullptr || dlinfo (handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return nullptr;

    return map->l_name;
}

bool endsWith (const char* name, const char* suffix)
{
    const auto length = std::strlen (name), suffixLength = std::strlen (suffix);
    return length > suffixLength && std::strcmp (name + length - suffixLength, suffix) == 0;
}

// Libraries that are closed before the program ends keep blocks that a pointer in their own
// data still reaches (a plug-in's or a driver's singletons); once closed, the leak check
// finds no pointer to them and reports them from "<unknown module>", which no suppression
// entry can name. The sanitizer build keeps two kinds loaded to the end, so such blocks stay
// reachable and a real leak is reported with its frames:
// - Mesa's GL drivers (.../dri/*_dri.so), which libGLX opens with dlopen and closes again
//   when the last display connection goes;
// - VST3 plug-ins (the library inside a .vst3 bundle), which JUCE's host closes with their
//   last instance.
bool isKeptLoaded (void* handle)
{
    const auto* name = libraryName (handle);

    if (name == nullptr)
        return false;

    return (std::strstr (name, "/dri/") != nullptr && endsWith (name, "_dri.so"))
        || (std::strstr (name, ".vst3/Contents/") != nullptr && endsWith (name, ".so"));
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

    if (isKeptLoaded (handle))
        return 0;

    return closeLibrary != nullptr ? closeLibrary (handle) : -1;
}

__attribute__ ((visibility ("default"), used)) const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:print_suppressions=0:suppressions=" QUOR_SANITIZER_FOLDER "/tsan.supp";
}
}
