#pragma once

// What JUCE's VST3 hosting learns from a hosted plug-in and does not pass on: whether the plug-in
// read a parameter's text, and whether it took a state. Both are answered by the compiled copy of
// JUCE's hosting (juce_lib/CMakeLists.txt).

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace quor::hosted_vst3
{
/** The normalised value a hosted VST3 plug-in reads from the text for one of its parameters
    (its edit controller's getParamValueByString); nothing when the plug-in refuses the text.
    A parameter of another kind reads the text through its getValueForText. Message thread. */
std::optional<float> readParameterText (const juce::AudioProcessorParameter& parameter, const juce::String& text);

/** Restores a state as the instance's setStateInformation does (JUCE's container with a part
    for each VST3 interface), and says whether the plug-in took it: false when the bytes are no
    container or the component refused its part (its setState did not answer ok), and then the
    edit controller is not given the part either, so both keep the state they had. An instance of
    another kind takes the bytes through setStateInformation. Message thread. */
bool restoreState (juce::AudioPluginInstance& instance, const void* data, int sizeInBytes);

/** What a host asks a plug-in's view about its size, the IPlugView calls of the same names. */
enum class ViewSizeQuestion { getSize, checkSizeConstraint, onSize, canResize };

/** Asks the VST3 view of a hosted editor (one JUCE's hosting made) the question, with the size
    given (in the view's pixels), and returns the size the view answers: what it has, what it
    allows or what it took (for canResize the size given when it can be resized, an empty one
    when not). Nothing for an editor of another kind or a view that answers no. Message thread. */
std::optional<juce::Rectangle<int>> askViewSize (juce::AudioProcessorEditor& editor, ViewSizeQuestion question, juce::Rectangle<int> size = {});
} // namespace quor::hosted_vst3
