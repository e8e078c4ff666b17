#pragma once

#include "components/node_editors/ParameterListEditors.h"
#include "node_network/data/DynamicParameterList.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/nodes/control/ValueNodes.h"
#include "node_network/properties/NodeProperty.h"
#include "tools/valuetree/ValueTreeListeners.h"

namespace nodeflow::faders
{

/** The crossfader node the editor shows. */
using FaderNode = control::xfader<parameter::dynamic_list, dynamic>;

/** The editor of a crossfader node: its mode box (the node's "Mode"), the graph of the
    outputs' fade curves with the current input, and the node's output list (add, delete and
    one drag source per output). 256 x 184.

    Thread contract: the message thread only; the input value and its flag are the node's
    atomics, the flag taken with an exchange. */
class dynamic_editor : public NodeflowExtraComponent<FaderNode>
{
public:
    /** The fade curves of the first eight outputs, filled, with the input line and the
        points where it meets each curve. Rebuilt when an output is added or removed or any
        "Value" of the node's tree changes (the mode among them); each tick only moves the
        input line, and only when the node reported a new input. */
    class FaderGraph : public NodeflowExtraComponent<FaderNode>
    {
    public:
        static constexpr int maxNumPaths = 8;

        FaderGraph (FaderNode* object, quor::PooledUIUpdater* updater);

        /** The closed curve of output i of n in the mode: from (0, 0) through
            (j, -gain (j / 256)) for j = 0 .. 255 to (255, 0). */
        static juce::Path createFaderPath (int mode, int i, int n);

        void rebuildFaderPaths();

        const juce::Array<juce::Path>& getFaderPaths() const noexcept { return faderPaths; }
        double getInputPosition() const noexcept { return inputPosition; }

        void timerCallback() override;
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        quor::valuetree::RecursivePropertyListener treeListener;
        double inputPosition = 0.0;
        juce::Array<juce::Path> faderPaths;
    };

    dynamic_editor (FaderNode* object, quor::PooledUIUpdater* updater);

    /** The editor for the crossfader object at the address (taken as the node class). */
    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    FaderGraph& getGraph() noexcept { return graph; }
    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }
    parameter::ui::dynamic_list_editor& getOutputList() noexcept { return outputList; }

    void resized() override;

private:
    parameter::ui::dynamic_list_editor outputList;
    ComboBoxWithModeProperty modeBox { "Linear", "Mode" };
    FaderGraph graph;
};

} // namespace nodeflow::faders
