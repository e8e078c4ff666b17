#pragma once

// The signatures of rlottie's C interface, none of it linked.
#include <rlottie_capi.h>

#include <string>
#include <vector>

namespace quor
{

/** Every function of rlottie's C interface the animations call, by its name without "lottie_". */
#define QUOR_RLOTTIE_LIBRARY_FUNCTIONS(X)                                                          \
    X (animation_from_data) X (animation_render) X (animation_destroy) X (animation_get_totalframe) \
    X (animation_get_framerate)

/** rlottie, opened with dlopen by the first Lottie animation and never linked: a program or
    plug-in instance that shows no animation never loads it (some 1.6 MB resident with its
    drawing threads), and a system without it runs everything, each animation staying empty
    with the reason.

    load() opens the first of candidateNames() that loads and looks every function of
    QUOR_RLOTTIE_LIBRARY_FUNCTIONS up in it. The library stays loaded for the life of the
    process (its drawing threads run its code until the process ends).

    Thread contract: load() from any thread; the first call loads (under a static's guard) and
    every later one gets the same answer. The table is read only after that.
*/
struct RLottieLibrary
{
#define QUOR_RLOTTIE_LIBRARY_MEMBER(name) decltype (&::lottie_##name) name = nullptr;
    QUOR_RLOTTIE_LIBRARY_FUNCTIONS (QUOR_RLOTTIE_LIBRARY_MEMBER)
#undef QUOR_RLOTTIE_LIBRARY_MEMBER

    /** The loaded library, or nullptr when it cannot be had (getLoadFailure() says why). */
    static const RLottieLibrary* load();

    /** True once load() has loaded it (never loads). */
    static bool isLoaded() noexcept;

    /** What was missing when load() failed (the loader's message or the missing function);
        empty when it loaded or was never asked for. */
    static std::string getLoadFailure();

    /** The names load() tries: Debian's "librlottie.so.0-1", then the upstream "librlottie.so.0";
        the tests name another in the environment variable QUOR_RLOTTIE_LIBRARY. */
    static std::vector<std::string> candidateNames();
};

} // namespace quor
