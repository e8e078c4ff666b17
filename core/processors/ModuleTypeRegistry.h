#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace quor
{

class MainController;
class Processor;

/** A process-wide list of module types (type id, display name, creator) that a chain
    factory copies when it is constructed. Module libraries above the processor tree
    register their types here once at start-up (quor::registerModuleTypes), so the
    factories never name them.

    Thread contract: add runs at start-up on the message thread, before chains are built;
    contains and forEach may run on any thread. A mutex guards the list, so a late
    registration never tears a list being copied.
*/
class ModuleTypeRegistry
{
public:
    /** Makes a new module (owned by the caller) with the chain's id and voice count. */
    using Creator = Processor* (*) (MainController* mc, const juce::String& id, int numVoices);

    struct Entry
    {
        juce::Identifier type;
        juce::String name;
        Creator create = nullptr;
    };

    /** Adds the type, or replaces the entry of the same type id. A null id or creator is ignored. */
    void add (const juce::Identifier& typeId, const juce::String& displayName, Creator create)
    {
        if (typeId.isNull() || create == nullptr)
            return;

        const std::lock_guard<std::mutex> sl (mutex);

        for (auto& e : entries)
        {
            if (e.type == typeId)
            {
                e = { typeId, displayName, create };
                return;
            }
        }

        entries.push_back ({ typeId, displayName, create });
    }

    bool contains (const juce::Identifier& typeId) const
    {
        const std::lock_guard<std::mutex> sl (mutex);

        for (const auto& e : entries)
            if (e.type == typeId)
                return true;

        return false;
    }

    /** Calls f (entry) for every entry in registration order, under the list's mutex. */
    template <typename Function>
    void forEach (Function&& f) const
    {
        const std::lock_guard<std::mutex> sl (mutex);

        for (const auto& e : entries)
            f (e);
    }

private:
    mutable std::mutex mutex;
    std::vector<Entry> entries;
};

} // namespace quor
