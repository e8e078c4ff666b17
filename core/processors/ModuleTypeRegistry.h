#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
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

    The list keeps the engine's order of module types (getTypeOrder), whatever order the
    types were registered in; a type the order does not name comes after the named ones,
    in registration order.

    Thread contract: add runs at start-up on the message thread, before chains are built
    (remove at the end of a test that added types for its own time); contains and forEach
    may run on any thread. A mutex guards the list, so a late
    registration never tears a list being copied.
*/
class ModuleTypeRegistry
{
public:
    /** Makes a new module (owned by the caller) with the chain's id and voice count. */
    using Creator = Processor* (*) (MainController* mc, const juce::String& id, int numVoices);

    /** Makes a new modulator (owned by the caller) with the id, the voice count and the
        modulation mode (a Modulation::Mode). */
    using ModulatorCreator = Processor* (*) (MainController* mc, const juce::String& id, int numVoices, int mode);

    struct Entry
    {
        juce::Identifier type;
        juce::String name;
        Creator create = nullptr;
        ModulatorCreator createModulator = nullptr;
    };

    /** The engine's module types in list order: effects, sound generators, then the
        voice-start, time-variant and envelope modulators. */
    static const juce::StringArray& getTypeOrder()
    {
        static const juce::StringArray order {
            // effects
            "PolyphonicFilter", "HarmonicFilter", "HarmonicFilterMono", "CurveEq", "StereoFX", "SimpleReverb",
            "SimpleGain", "Convolution", "Delay", "Chorus", "PhaseFX", "RouteFX", "SendFX", "Saturator", "ScriptFX",
            "PolyScriptFX", "SlotFX", "EmptyFX", "Dynamics", "Analyser", "ShapeFX", "PolyshapeFX", "Hardcoded Master FX",
            "HardcodedPolyphonicFX", "MidiMetronome",
            // sound generators
            "StreamingSampler", "SineSynth", "SynthChain", "GlobalModulatorContainer", "WaveSynth", "Noise",
            "WavetableSynth", "AudioLooper", "SynthGroup", "ScriptSynth", "MacroModulationSource", "SendContainer",
            "SilentSynth",
            // voice-start modulators
            "Constant", "Velocity", "KeyNumber", "Random", "GlobalVoiceStartModulator", "GlobalStaticTimeVariantModulator",
            "ArrayModulator", "ScriptVoiceStartModulator", "EventDataModulator",
            // time-variant modulators
            "LFO", "MidiController", "PitchWheel", "MacroModulator", "GlobalTimeVariantModulator",
            "ScriptTimeVariantModulator", "Hardcoded Timevariant Modulator",
            // envelope modulators
            "SimpleEnvelope", "AHDSR", "TableEnvelope", "ScriptEnvelopeModulator", "MPEModulator", "NodeflowVoiceKiller",
            "GlobalEnvelopeModulator", "EventDataEnvelope"
        };

        return order;
    }

    /** Adds the type at its place in getTypeOrder, or replaces the entry of the same type
        id. A null id or creator is ignored. */
    void add (const juce::Identifier& typeId, const juce::String& displayName, Creator create)
    {
        if (create != nullptr)
            insert ({ typeId, displayName, create, nullptr });
    }

    /** The same for a modulator type, whose creator takes the modulation mode. */
    void addModulator (const juce::Identifier& typeId, const juce::String& displayName, ModulatorCreator create)
    {
        if (create != nullptr)
            insert ({ typeId, displayName, nullptr, create });
    }

    /** Takes the entry of the type id out (factories constructed afterwards no longer list
        it); nothing happens when it is not registered. */
    void remove (const juce::Identifier& typeId)
    {
        const std::lock_guard<std::mutex> sl (mutex);

        entries.erase (std::remove_if (entries.begin(), entries.end(), [&typeId] (const Entry& e) { return e.type == typeId; }),
                       entries.end());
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
    void insert (const Entry& entry)
    {
        if (entry.type.isNull())
            return;

        const std::lock_guard<std::mutex> sl (mutex);

        for (auto& e : entries)
        {
            if (e.type == entry.type)
            {
                e = entry;
                return;
            }
        }

        const auto rank = [] (const juce::Identifier& t)
        {
            const int i = getTypeOrder().indexOf (t.toString());
            return i >= 0 ? i : getTypeOrder().size();
        };

        const int newRank = rank (entry.type);
        auto position = entries.begin();

        while (position != entries.end() && rank (position->type) <= newRank)
            ++position;

        entries.insert (position, entry);
    }

    mutable std::mutex mutex;
    std::vector<Entry> entries;
};

} // namespace quor
