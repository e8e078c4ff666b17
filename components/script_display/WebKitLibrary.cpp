#include "components/script_display/WebKitLibrary.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>

namespace quor
{
namespace
{

constexpr const char* gtkLibraryName = "libgtk-3.so.0";

struct Loaded
{
    WebKitLibrary library;
    std::string failure;
    bool ok = false;
};

std::string lastLoaderError()
{
    const char* e = dlerror();
    return e != nullptr ? e : "unknown error";
}

/** Looks every function up, in WebKitGTK and then in GTK (whose handle reaches GLib); the name of
    the first one missing, or empty. */
std::string resolveFunctions (WebKitLibrary& l, void* webkit, void* gtk)
{
    std::string missing;

    const auto find = [&] (const char* name) -> void*
    {
        void* f = dlsym (webkit, name);

        if (f == nullptr)
            f = dlsym (gtk, name);

        if (f == nullptr && missing.empty())
            missing = name;

        return f;
    };

#define QUOR_WEBKIT_LIBRARY_RESOLVE(name) l.name = reinterpret_cast<decltype (l.name)> (find (#name));
    QUOR_WEBKIT_LIBRARY_FUNCTIONS (QUOR_WEBKIT_LIBRARY_RESOLVE)
#undef QUOR_WEBKIT_LIBRARY_RESOLVE

    return missing;
}

Loaded loadOnce()
{
    Loaded result;

    // A host that runs GTK 2 cannot also run GTK 3: GTK would end the program on its start.
    if (dlsym (RTLD_DEFAULT, "gtk_progress_get_type") != nullptr)
    {
        result.failure = "the host runs GTK 2, beside which WebKitGTK's GTK 3 cannot run";
        return result;
    }

    std::string errors;
    void* webkit = nullptr;

    for (const auto& name : WebKitLibrary::candidateNames())
    {
        // Kept loaded (RTLD_NODELETE): its threads outlive any unloading of the plug-in.
        webkit = dlopen (name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

        if (webkit != nullptr)
        {
            result.library.libraryName = name;
            break;
        }

        errors += (errors.empty() ? "" : "; ") + lastLoaderError();
    }

    if (webkit == nullptr)
    {
        result.failure = "WebKitGTK could not be loaded (" + errors + ")";
        return result;
    }

    void* gtk = dlopen (gtkLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

    if (gtk == nullptr)
    {
        result.failure = "GTK could not be loaded (" + lastLoaderError() + ")";
        return result;
    }

    const auto missing = resolveFunctions (result.library, webkit, gtk);

    if (! missing.empty())
    {
        result.failure = result.library.libraryName + " has no function " + missing;
        return result;
    }

    result.ok = true;
    return result;
}

const Loaded& loaded()
{
    static const Loaded l = loadOnce();
    return l;
}

/** Set by load() before it loads: getLoadFailure() reports only what a load found. */
std::atomic<bool> loadAsked { false };

} // namespace

const WebKitLibrary* WebKitLibrary::load()
{
    loadAsked = true;
    const auto& l = loaded();
    return l.ok ? &l.library : nullptr;
}

const WebKitLibrary* WebKitLibrary::getLoaded()
{
    return loadAsked ? load() : nullptr;
}

std::string WebKitLibrary::getLoadFailure()
{
    if (! loadAsked)
        return {};

    return loaded().failure;
}

std::vector<std::string> WebKitLibrary::candidateNames()
{
    if (const char* named = std::getenv ("QUOR_WEBKIT_LIBRARY"); named != nullptr && *named != 0)
        return { named };

    return { "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.0.so.37" };
}

} // namespace quor
