#pragma once

#include "components/look_and_feel/NodeflowComboBoxLookAndFeel.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/nodes/control/CloneControlNodes.h"
#include "node_network/properties/NodeProperty.h"

#include <vector>

namespace nodeflow::duplilogic
{

/** The editor of a clone cable node, 150 x 236: its "Mode" box at the top, the values the
    clones get drawn as levels in a dark box, and the modulation drag source at the bottom.
    The mode box gets the node's modes on the first timer call inside the node's box; every
    call repaints. Thread contract: the message thread; the node object is held weakly (the
    values are read from it as they are, for display only). */
class clone_cable_editor : public NodeflowExtraComponent<control::clone_cable>
{
public:
    clone_cable_editor (control::clone_cable* object, quor::PooledUIUpdater* updater);
    ~clone_cable_editor() override;

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** The value of each clone with the node's mode, input and gamma (the random mode draws
        a fixed sequence here). */
    std::vector<double> getCloneValues() const;

    juce::Rectangle<float> getDisplayArea() const { return displayArea; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    quor::NodeflowComboBoxLookAndFeel laf;
    ComboBoxWithModeProperty modeBox { "Spread", "Mode" };
    ModulationSourceBaseComponent dragger;

private:
    juce::Rectangle<float> displayArea;
};

/** Registers the editor for "control.clone_cable" when the path has none. */
void registerCloneCableEditor();

} // namespace nodeflow::duplilogic
