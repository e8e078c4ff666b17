#pragma once

#include "MainControllerTestSupport.h"
#include "core/main_controller/presets/UserPresetHandler.h"

#include <mutex>
#include <vector>

namespace quor::test
{

/** An interface content with named controls: a preset child holds one "Control" per
    control with its "id" and "value". */
class TestInterfaceContent : public PresetInterfaceContent
{
public:
    // Equal to the "Processor" property that makePreset writes on its "Content" child; the two
    // have to stay the same.
    juce::String getInterfaceProcessorId() const override { return "Interface"; }

    juce::ValueTree createPresetTree() const override
    {
        juce::ValueTree content ("Content");

        for (const auto& nv : values)
        {
            juce::ValueTree c ("Control");
            c.setProperty ("id", nv.name.toString(), nullptr);
            c.setProperty ("value", nv.value, nullptr);
            content.appendChild (c, nullptr);
        }

        return content;
    }

    void restoreFromPresetTree (const juce::ValueTree& child) override
    {
        // Throws before anything is changed, so a failed restore leaves the values and the count
        // as they were.
        if (throwOnRestore)
            throw juce::String ("script error");

        // Only controls already in the set are updated. With just "Drive" present, a child with
        // the id "Mix" is skipped and not added.
        for (const auto& c : child)
            if (values.contains (c["id"].toString()))
                values.set (c["id"].toString(), c["value"]);

        ++numRestores;
    }

    juce::NamedValueSet values;
    bool throwOnRestore = false;
    int numRestores = 0;
};

/** Records, in one shared log, the order in which the managers are called. */
struct CallLog
{
    void add (const juce::String& s)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.add (s);
    }

    // Returns a copy made under the lock, so the caller can go through it while another thread
    // still adds entries.
    juce::StringArray get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return entries;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.clear();
    }

    // Mutable so that the const get() can lock it.
    mutable std::mutex mutex;
    juce::StringArray entries;
};

/** A state manager that stores one value under its id; reset puts back the default. */
class TestStateManager : public UserPresetStateManager
{
public:
    // The value starts at the default, so a reset before any load changes only the count and the
    // log.
    TestStateManager (const juce::Identifier& stateId, CallLog* l = nullptr, juce::var defaultValue = 0)
        : id (stateId), log (l), defaultVal (defaultValue), value (defaultValue) {}

    juce::ValueTree saveToValueTree() const override
    {
        // An invalid tree stands for a manager that has nothing to store.
        if (saveNothing)
            return {};

        juce::ValueTree t (id);
        t.setProperty ("Value", value, nullptr);
        return t;
    }

    void loadFromValueTree (const juce::ValueTree& v) override
    {
        // A tree without "Value" gives a void var here, not the default; only resetState() puts
        // that back.
        value = v["Value"];
        ++numLoads;

        if (log != nullptr)
            log->add ("load " + id.toString());
    }

    juce::Identifier getStateId() const override { return id; }

    void resetState() override
    {
        value = defaultVal;
        ++numResets;

        if (log != nullptr)
            log->add ("reset " + id.toString());
    }

    juce::Identifier id;
    // Not owned and may be null. When given, it has to outlive the manager's last load or reset.
    CallLog* log;
    juce::var defaultVal, value;
    bool saveNothing = false;
    int numLoads = 0, numResets = 0;
};

/** Counts the handler's notifications and can transform or store custom state. */
class RecordingPresetListener : public UserPresetHandler::Listener
{
public:
    void userPresetLoaded (const juce::File& f) override { loaded.add (f); }
    void userPresetWritten (const juce::File& f) override { saved.add (f); }
    void userPresetListRefreshed() override { ++listChanges; }

    juce::ValueTree transformPresetBeforeLoad (const juce::ValueTree& p, const juce::File&) override
    {
        // Without a transform set, the preset passes through unchanged; calling an empty
        // std::function would throw.
        return transform ? transform (p) : p;
    }

    void restoreCustomPresetData (const juce::var& v) override { restoredCustom = v; }
    juce::var collectCustomPresetData (const juce::String&) override { return customToStore; }

    juce::Array<juce::File> loaded, saved;
    int listChanges = 0;
    std::function<juce::ValueTree (const juce::ValueTree&)> transform;
    juce::var restoredCustom, customToStore;
};

/** A "Preset" tree with the test interface's controls and one child per (id, value). */
inline juce::ValueTree makePreset (const juce::var& driveValue, std::initializer_list<std::pair<const char*, juce::var>> states = {})
{
    // makePreset (0.5, { { "MidiAutomation", 3 } }) gives a "Preset" with a "Content" child, whose
    // one control "Drive" has the value 0.5, followed by a "MidiAutomation" child whose "Value" is
    // 3.
    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", "1.0.0", nullptr);

    juce::ValueTree content ("Content");
    content.setProperty ("Processor", "Interface", nullptr);
    juce::ValueTree c ("Control");
    c.setProperty ("id", "Drive", nullptr);
    c.setProperty ("value", driveValue, nullptr);
    content.appendChild (c, nullptr);
    preset.appendChild (content, nullptr);

    // State children follow the content in the order of the list. An id given twice yields two
    // children, as nothing is merged.
    for (const auto& s : states)
    {
        juce::ValueTree t (s.first);
        t.setProperty ("Value", s.second, nullptr);
        preset.appendChild (t, nullptr);
    }

    return preset;
}

} // namespace quor::test
