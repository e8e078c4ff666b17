#pragma once

#include <juce_core/juce_core.h>

namespace nodeflow::control
{

/** The value names of the midi_cc node's "CCNumber" parameter: 132 entries, entry i "CC i",
    except 1 "Modwheel", 2 "Breath Control", 7 "Volume", 11 "Expression", 64 "Sustain",
    128 "Pitchbend", 129 "Aftertouch", 130 "Stroke" and 131 "Release". */
juce::StringArray getMidiCcNames();

} // namespace nodeflow::control
