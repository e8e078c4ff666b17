// Loaded after the address sanitizer's runtime (LD_PRELOAD) into host programs that are not
// built with it (Ardour's scanner and session programs running the instrumented plug-in).
//
// A preloaded runtime's own constructor runs after those of the host's libraries, so the
// runtime starts itself at the first call it intercepts, which can come from inside a glibc
// function that holds one of glibc's locale locks for writing while it allocates: newlocale
// in libp11-kit's constructor (reached through libcurl and gnutls), bindtextdomain and
// textdomain in others. At its start the runtime looks up the name swift_demangle and, not
// finding it, calls dlerror to clear the failure; dlerror translates its message with
// gettext, which takes the same lock for reading and, finding that the thread is its writer,
// releases it. The interrupted function's own release then counts a reader that never came,
// and the lock's next writer (freelocale in libp11-kit's destructor at exit, a program's
// textdomain call) waits forever.
//
// This library gives the runtime the name it looks for, so its start leaves no failure for
// dlerror to translate and takes no lock. The function demangles nothing: this process has no
// Swift code, and the runtime then demangles C++ names as before.

#include <cstddef>

extern "C" __attribute__ ((visibility ("default"))) char* swift_demangle (const char*, std::size_t, char*,
                                                                         std::size_t*, unsigned int)
{
    return nullptr;
}
