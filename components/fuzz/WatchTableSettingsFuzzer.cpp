// Feeds arbitrary bytes to the watch table's settings reader as an imported file: it must
// refuse or accept them without crashing or hanging, and what it accepts is an object whose
// keys hold the types the table reads, which write out and read back the same.
#include "components/script_debug/ScriptWatchTableSettings.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) quor::watch_table_settings::maxFileBytes + 16)
        return 0;

    juce::var settings;

    if (quor::watch_table_settings::parse (data, size, settings).failed())
    {
        if (! settings.isVoid())
            __builtin_trap(); // a refused file leaves the result alone

        return 0;
    }

    if (settings.getDynamicObject() == nullptr)
        __builtin_trap();

    const auto text = quor::watch_table_settings::write (settings);
    juce::var back;

    if (quor::watch_table_settings::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), back).failed())
        __builtin_trap();

    for (const auto* key : { "Root", "DebugEntries", "PinnedEntries", "ExpandedEntries", "DataTypes" })
        if (juce::JSON::toString (settings[key], true) != juce::JSON::toString (back[key], true))
            __builtin_trap();

    return 0;
}
