/*
 * Fills the list with numbered defaults first, then overwrites the entries that have their own
 * name.
 */
#include "nodeflow/nodes/control/MidiCcNames.h"

namespace nodeflow::control
{

juce::StringArray getMidiCcNames()
{
    juce::StringArray names;

    for (int i = 0; i < 132; ++i)
        names.add ("CC " + juce::String (i));

    const std::pair<int, const char*> named[] = { { 1, "Modwheel" }, { 2, "Breath Control" }, { 11, "Expression" },
                                                  { 64, "Sustain" },  { 7, "Volume" },          { 129, "Aftertouch" },
                                                  { 128, "Pitchbend" }, { 130, "Stroke" },      { 131, "Release" } };

    // set() replaces existing entries but appends past the end, so the list must already reach
    // index 131.
    for (const auto& [index, name] : named)
        names.set (index, name);

    return names;
}

} // namespace nodeflow::control
