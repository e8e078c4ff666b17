#pragma once

// What JUCE's VST3 hosting learns from a hosted plug-in and does not pass on: whether the plug-in
// read a parameter's text. Answered by the compiled copy of JUCE's hosting
// (juce_lib/CMakeLists.txt).

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace quor::hosted_vst3
{
/** The normalised value a hosted VST3 plug-in reads from the text for one of its parameters
    (its edit controller's getParamValueByString); nothing when the plug-in refuses the text.
    A parameter of another kind reads the text through its getValueForText. Message thread. */
std::optional<float> readParameterText (const juce::AudioProcessorParameter& parameter, const juce::String& text);

} // namespace quor::hosted_vst3
