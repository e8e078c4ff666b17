#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor::modulation_value_text
{

using Function = std::function<juce::String (float)>;

/** x * 12 with 2 decimals and " st". */
juce::String pitch (float x);

/** 20 log10 x (at least -100) with 1 decimal and " dB". */
juce::String gain (float x);

/** The note name of round (x * 127), middle C (60) in octave 3; empty above 127. */
juce::String keyNumber (float x);

/** round (x * 16384 - 8192). */
juce::String pitchWheel (float x);

/** round (x * 127). */
juce::String midiValue (float x);

} // namespace quor::modulation_value_text
