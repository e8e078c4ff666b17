#pragma once

#include "node_network/core/DspNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

/** The editable form of the probed parameters of a network: a script text
    "var data = {"node.parameter": value, ...};" whose result is written back into the network
    as one undo step (through setParameterDataFromJSON, which marks the parameters probed).

    The text is run by the JavaScript engine with a time limit (an endless loop ends with an
    error) and is refused above maxTextBytes. Message thread only. */
struct ParameterListEditor
{
    static constexpr int maxTextBytes = 1024 * 1024;
    static constexpr int maxRunMilliseconds = 2000;

    /** The two-line text of the network's probed parameters. */
    static juce::String createText (DspNetwork& network);

    /** Runs the text; `data` gets the script's "data" object. The engine's error otherwise. */
    static juce::Result parseText (const juce::String& text, juce::var& data);

    /** Writes the values through the network's undo manager as one step; false when nothing
        was applied. */
    static bool apply (DspNetwork& network, const juce::var& data);

    /** The "Edit Parameter List" editor (600 x 400) on the network's text, applying on F5. */
    static std::unique_ptr<juce::Component> createEditor (DspNetwork& network);
};

/** The description a parameter drag carries: {"Automated", "ID", "ParameterId"} (a text
    "node.parameter" is read too), and its readers. */
juce::var createParameterDragDescription (const juce::String& nodeId, const juce::String& parameterId, bool automated);
juce::String getDragSourceNodeId (const juce::var& description);
juce::String getDragSourceParameterId (const juce::var& description);

/** The source parameter's tree: a switch target ("SwitchTarget" set) by index, else a
    container's macro parameter; invalid for anything else. */
juce::ValueTree getDragSourceParameterTree (DspNetwork& network, const juce::var& description);

} // namespace nodeflow
