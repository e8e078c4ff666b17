/*
 * Lets the user pick one of the project's networks, edit it in a graph editor and save it to its
 * file. For each network, savedStates holds the text it had when last loaded or saved, at the same
 * index the project uses. Unsaved changes are found by comparing that text with the network's
 * current text, so no edit has to be reported. Showing a network and saving it both update this
 * baseline.
 */
#include "studio/StudioNetworkPanel.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/GraphToolbar.h"

namespace quor::studio
{

namespace
{
/** The network's file text, with plain line feeds (the file writer keeps line ends as given). */
juce::String stateOf (nodeflow::DspNetwork* n)
{
    // A null network gives an empty string, so its entry still compares equal to its baseline.
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    return n != nullptr ? n->getValueTree().toXmlString (format) : juce::String();
}
} // namespace

StudioNetworkPanel::StudioNetworkPanel (StudioProject& p) : project (p)
{
    setName ("Networks");

    for (int i = 0; i < project.getNumNetworks(); ++i)
    {
        // Every edit in the graph (deletes, inserts, cables, knob drags) is then one undo step.
        if (auto* n = project.getNetwork (i))
            n->setUndoEnabled (true);

        // Item ids are the index plus 1, because a ComboBox reserves id 0 for no selection:
        // network 2 has id 3. A state is added even for a null network, which keeps savedStates
        // aligned with the project's indices.
        selector.addItem (describe (i), i + 1);
        savedStates.add (stateOf (project.getNetwork (i)));
    }

    selector.onChange = [this] { showNetwork (selector.getSelectedId() - 1); };
    addAndMakeVisible (selector);
    addKeyListener (this);

    if (project.getNumNetworks() > 0)
        showNetwork (0);
}

StudioNetworkPanel::~StudioNetworkPanel()
{
    removeKeyListener (this);
    wrapper.reset();
}

juce::String StudioNetworkPanel::describe (int index) const
{
    auto* n = project.getNetwork (index);
    const auto file = project.getNetworkFile (index);
    const auto id = n != nullptr ? n->getValueTree()["ID"].toString() : juce::String();
    return file == juce::File() ? id + " (built into the product)" : id + " (" + file.getFileName() + ")";
}

void StudioNetworkPanel::showNetwork (int index)
{
    auto* network = project.getNetwork (index);

    if (network == nullptr)
        return;

    shown = index;
    // Without a notification, selecting the item here does not call onChange and enter this method
    // again.
    selector.setSelectedId (index + 1, juce::dontSendNotification);
    wrapper.reset();

    // The graph editor fills in what it shows of a network as it opens it (each knob's
    // default, the empty bookmark list), which a save then writes: of a network without
    // edits that is the state saved, not a change.
    const bool unedited = stateOf (network) == savedStates[index];
    // The comparison above has to run before this line, since opening the editor can change the
    // network's text. A network that already had edits keeps its old baseline and so still counts
    // as unsaved.
    wrapper = std::make_unique<nodeflow::DspNetworkGraph::WrapperWithMenuBar> (new nodeflow::DspNetworkGraph (network));

    if (unedited)
        savedStates.set (index, stateOf (network));

    // The new wrapper has no size yet, so the layout is run by hand.
    addAndMakeVisible (*wrapper);
    resized();
}

bool StudioNetworkPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0))
        return false;

    // The key counts as handled even when saving fails; the error then goes to the console at
    // level 1, which StudioConsole shows in red.
    const auto r = save();
    project.getProcessor().getConsoleHandler().writeToConsole (r.wasOk() ? "Saved " + project.getNetworkFile (shown).getFullPathName()
                                                                         : r.getErrorMessage(), r.wasOk() ? 0 : 1);
    return true;
}

juce::Result StudioNetworkPanel::save()
{
    auto* network = project.getNetwork (shown);

    if (network == nullptr)
        return juce::Result::fail ("No network is shown.");

    const auto file = project.getNetworkFile (shown);

    if (file == juce::File())
        return juce::Result::fail ("The product's built-in network is part of the plug-in and is not saved to a file.");

    // The text is taken once, so the baseline is exactly what was written. After a failed write
    // the baseline stays and the network remains unsaved.
    const auto text = stateOf (network);
    const auto r = project.writeFileInFolder (file, text);

    if (r.wasOk())
        savedStates.set (shown, text);

    return r;
}

bool StudioNetworkPanel::hasUnsavedChanges() const
{
    // Networks without a file are skipped, because save refuses them and their changes could never
    // be cleared.
    for (int i = 0; i < project.getNumNetworks(); ++i)
        if (project.getNetworkFile (i) != juce::File() && stateOf (project.getNetwork (i)) != savedStates[i])
            return true;

    return false;
}

void StudioNetworkPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1d1d));

    if (project.getNumNetworks() == 0)
    {
        g.setColour (juce::Colours::lightgrey);
        g.drawText ("The project has no networks (DspNetworks/Networks/*.xml).", getLocalBounds(), juce::Justification::centred);
    }
}

void StudioNetworkPanel::resized()
{
    auto b = getLocalBounds();
    // At a height of 600 the selector's strip takes 28, leaving it 24 after the margin, and the
    // graph gets the other 572.
    selector.setBounds (b.removeFromTop (28).reduced (2));

    if (wrapper != nullptr)
        wrapper->setBounds (b);
}

} // namespace quor::studio
