#include "components/script_display/WebKitLibrary.h"

#include "tools/platform/DynamicLibrary.h"

#include <atomic>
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

/** Looks every function up, in WebKitGTK and then in GTK (whose handle reaches GLib); the name of
    the first one missing, or empty. */
std::string resolveFunctions (WebKitLibrary& l, void* webkit, void* gtk)
{
    dynamic_library::FunctionFinder find (webkit, gtk);

#define QUOR_WEBKIT_LIBRARY_RESOLVE(name) l.name = reinterpret_cast<decltype (l.name)> (find (#name));
    QUOR_WEBKIT_LIBRARY_FUNCTIONS (QUOR_WEBKIT_LIBRARY_RESOLVE)
#undef QUOR_WEBKIT_LIBRARY_RESOLVE

    return find.missing;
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

    // Both kept loaded: WebKitGTK's threads outlive any unloading of the plug-in.
    const auto webkit = dynamic_library::openFirst (WebKitLibrary::candidateNames());

    if (webkit.handle == nullptr)
    {
        result.failure = "WebKitGTK could not be loaded (" + webkit.errors + ")";
        return result;
    }

    result.library.libraryName = webkit.name;
    const auto gtk = dynamic_library::openFirst ({ gtkLibraryName });

    if (gtk.handle == nullptr)
    {
        result.failure = "GTK could not be loaded (" + gtk.errors + ")";
        return result;
    }

    const auto missing = resolveFunctions (result.library, webkit.handle, gtk.handle);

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
    return dynamic_library::namesFrom ("QUOR_WEBKIT_LIBRARY", { "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.0.so.37" });
}

} // namespace quor
