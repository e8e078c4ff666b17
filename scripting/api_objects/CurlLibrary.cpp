/*
 * Opens libcurl at most once per process and keeps either a table of its functions or the text of
 * what failed. load() and getLoadFailure() share one result, which a function-local static builds
 * on first use, while two atomic flags let callers ask about the state without starting a load.
 */
#include "scripting/api_objects/CurlLibrary.h"

#include "tools/platform/DynamicLibrary.h"

#include <atomic>

namespace quor
{
namespace
{

struct Loaded
{
    CurlLibrary library;
    std::string failure;
    bool ok = false;
};

std::atomic<bool> loadAsked { false }, loadedAndInitialised { false };

Loaded loadOnce()
{
    Loaded result;
    const auto curl = dynamic_library::openFirst (CurlLibrary::candidateNames());

    if (curl.handle == nullptr)
    {
        result.failure = curl.errors;
        return result;
    }

    dynamic_library::FunctionFinder find (curl.handle);

    auto& l = result.library;
// Each listed name becomes one lookup: easy_init is searched as "curl_easy_init" and cast to the
// type of its own member.
#define QUOR_CURL_LIBRARY_RESOLVE(name) l.name = reinterpret_cast<decltype (l.name)> (find ("curl_" #name));
    QUOR_CURL_LIBRARY_FUNCTIONS (QUOR_CURL_LIBRARY_RESOLVE)
#undef QUOR_CURL_LIBRARY_RESOLVE

    if (! find.missing.empty())
    {
        result.failure = curl.name + " has no function " + find.missing;
        return result;
    }

    if (l.global_init (CURL_GLOBAL_DEFAULT) != CURLE_OK)
    {
        result.failure = curl.name + " could not be initialised";
        return result;
    }

    result.ok = true;
    loadedAndInitialised = true;
    return result;
}

const Loaded& loaded()
{
    // A failure is kept as well, so later calls do not try again.
    static const Loaded l = loadOnce();
    return l;
}

} // namespace

const CurlLibrary* CurlLibrary::load()
{
    loadAsked = true;
    const auto& l = loaded();
    return l.ok ? &l.library : nullptr;
}

bool CurlLibrary::isLoaded() noexcept
{
    return loadedAndInitialised.load();
}

std::string CurlLibrary::getLoadFailure()
{
    // Calling loaded() unasked would itself open the library, hence the flag.
    return loadAsked ? loaded().failure : std::string();
}

std::vector<std::string> CurlLibrary::candidateNames()
{
    return dynamic_library::namesFrom ("QUOR_CURL_LIBRARY", { "libcurl.so.4" });
}

} // namespace quor
