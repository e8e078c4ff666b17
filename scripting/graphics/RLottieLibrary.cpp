/*
 * Resolves the rlottie functions at run time and keeps the one outcome, table or failure text, in
 * a function-local static that the public queries read. Only load() starts the attempt; the two
 * atomics let the other queries answer without opening anything. A failed attempt is kept too, so
 * it is not repeated.
 */
#include "scripting/graphics/RLottieLibrary.h"

#include "tools/platform/DynamicLibrary.h"

#include <atomic>

namespace quor
{
namespace
{

struct Loaded
{
    RLottieLibrary library;
    std::string failure;
    bool ok = false;
};

std::atomic<bool> loadAsked { false }, loadedOk { false };

Loaded loadOnce()
{
    Loaded result;
    const auto rlottie = dynamic_library::openFirst (RLottieLibrary::candidateNames());

    if (rlottie.handle == nullptr)
    {
        result.failure = rlottie.errors;
        return result;
    }

    dynamic_library::FunctionFinder find (rlottie.handle);

    auto& l = result.library;
// Writes one lookup per listed function: animation_render fills l.animation_render from
// "lottie_animation_render". Member and lookup come from the same list, so they cannot drift
// apart.
#define QUOR_RLOTTIE_LIBRARY_RESOLVE(name) l.name = reinterpret_cast<decltype (l.name)> (find ("lottie_" #name));
    QUOR_RLOTTIE_LIBRARY_FUNCTIONS (QUOR_RLOTTIE_LIBRARY_RESOLVE)
#undef QUOR_RLOTTIE_LIBRARY_RESOLVE

    if (! find.missing.empty())
    {
        result.failure = rlottie.name + " has no function " + find.missing;
        return result;
    }

    result.ok = true;
    loadedOk = true;
    return result;
}

const Loaded& loaded()
{
    static const Loaded l = loadOnce();
    return l;
}

} // namespace

const RLottieLibrary* RLottieLibrary::load()
{
    loadAsked = true;
    const auto& l = loaded();
    return l.ok ? &l.library : nullptr;
}

bool RLottieLibrary::isLoaded() noexcept
{
    return loadedOk.load();
}

std::string RLottieLibrary::getLoadFailure()
{
    // The flag is read first because loaded() would itself open the library.
    return loadAsked ? loaded().failure : std::string();
}

std::vector<std::string> RLottieLibrary::candidateNames()
{
    return dynamic_library::namesFrom ("QUOR_RLOTTIE_LIBRARY", { "librlottie.so.0-1", "librlottie.so.0" });
}

} // namespace quor
