#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace quor
{
class ScriptObjectOwner;
}

namespace nodeflow
{

/** The scripts' DSP library loader that every network keeps for its lifetime, so the DSP
    factories (and a loaded library) stay while a network may need them.

    The loader is a script object of the scripting area, a layer above the networks: a
    network holds it only as a counted object, and the scripting area registers the
    function that makes one once at start-up (quor::registerScriptingTypes). Without a
    registered function a network keeps no loader.

    Thread contract: setCreator runs at start-up before any network exists; create runs on
    the thread that builds a network. The function is read atomically.
*/
struct NetworkLibraryLoader
{
    using Loader = juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>;

    /** Makes a loader for the network's owner. */
    using Creator = Loader (*) (quor::ScriptObjectOwner* owner);

    static void setCreator (Creator c) noexcept { creator.store (c); }

    /** A new loader for the owner; null when no function is registered. */
    static Loader create (quor::ScriptObjectOwner* owner)
    {
        auto* c = creator.load();
        return c != nullptr ? c (owner) : Loader();
    }

private:
    static inline std::atomic<Creator> creator { nullptr };
};

} // namespace nodeflow
