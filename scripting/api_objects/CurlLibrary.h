#pragma once

// The signatures of libcurl, none of it linked. Its type-checking macros are off: they would
// stand in for the table's members of the same names (curl_easy_setopt ...).
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <string>
#include <vector>

namespace quor
{

/** Every function of libcurl the HTTP transfer calls, by its name without "curl_". */
#define QUOR_CURL_LIBRARY_FUNCTIONS(X)                                                                  \
    X (global_init) X (free) X (url) X (url_cleanup) X (url_set) X (url_get) X (easy_init)              \
    X (easy_cleanup) X (easy_setopt) X (easy_getinfo) X (easy_strerror) X (slist_append)                \
    X (slist_free_all) X (multi_init) X (multi_cleanup) X (multi_add_handle) X (multi_remove_handle)    \
    X (multi_perform) X (multi_poll) X (multi_wakeup) X (multi_info_read)

/** libcurl, opened with dlopen by the first HTTP request (or address check) and never linked:
    a program that sends none never loads it, nor the 28 libraries under it (TLS, the name
    resolvers, compression; some 6 MB resident), and a system without it still runs everything
    but HTTP, which then fails with unavailableError.

    load() opens the first of candidateNames() that loads, looks every function of
    QUOR_CURL_LIBRARY_FUNCTIONS up in it and runs curl_global_init once. The library stays loaded
    for the life of the process.

    Thread contract: load() from any thread; the first call loads (under a static's guard) and
    every later one gets the same answer. The table is read only after that.
*/
struct CurlLibrary
{
#define QUOR_CURL_LIBRARY_MEMBER(name) decltype (&::curl_##name) name = nullptr;
    QUOR_CURL_LIBRARY_FUNCTIONS (QUOR_CURL_LIBRARY_MEMBER)
#undef QUOR_CURL_LIBRARY_MEMBER

    /** The error of every HTTP request where libcurl cannot be loaded. */
    static constexpr const char* unavailableError = "HTTP is not available: libcurl could not be loaded";

    /** The loaded library, or nullptr when it cannot be had (getLoadFailure() says why). */
    static const CurlLibrary* load();

    /** True once load() has loaded it and initialised it (never loads). */
    static bool isLoaded() noexcept;

    /** What was missing when load() failed (the loader's message or the missing function);
        empty when it loaded or was never asked for. */
    static std::string getLoadFailure();

    /** The names load() tries: "libcurl.so.4"; the tests name another in the environment
        variable QUOR_CURL_LIBRARY (one that does not exist, say). */
    static std::vector<std::string> candidateNames();
};

} // namespace quor
