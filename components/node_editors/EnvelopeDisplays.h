#pragma once

#include "components/node_editors/ParameterListEditors.h"
#include "components/node_graph/NodeBoxExtras.h"
#include "node_network/data/DynamicParameterList.h"
#include "node_network/editors/DataEditors.h"
#include "nodeflow/nodes/envelope/EnvelopeBase.h"
#include "tools/complex_data/AhdsrGraph.h"

#include <optional>

namespace nodeflow::envelope::dynamic
{

/** The envelope node object both displays show (the network's output list as outputs). */
using envelope_object = pimpl::envelope_base<parameter::dynamic_list>;

/** What the displays of the "ahdsr" and "simple_ar" nodes share: the drag handles of the
    node's two outputs, "CV" (output 0, the envelope value) and "GT" (output 1, the gate).

    The object is the node's display-buffer slot (the node library hands the editors of
    these nodes their data slot); the envelope itself is the writer of the slot's ring
    buffer, found by a run-time type test whenever it is needed, so a display never holds
    on to a node that went. The handles are the drag components of the envelope's output
    list (held weakly), taken when the display is made; without an envelope they drag
    nothing.

    Thread contract: the message thread only. */
class envelope_display_base : public NodeflowExtraComponent<data::pimpl::dynamic_base>
{
public:
    envelope_display_base (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater);

    /** The envelope whose ring buffer the slot serves; null without one. */
    envelope_object* findEnvelope() const;

    /** The value the envelope last sent through output 0; 0 without an envelope. */
    double getCurrentValue() const;

    using DragComponent = parameter::ui::dynamic_list_editor::DragComponent;

    DragComponent& getValueHandle() noexcept { return valueHandle; }
    DragComponent& getGateHandle() noexcept { return gateHandle; }

protected:
    DragComponent valueHandle, gateHandle;
};

/** The display of an "ahdsr" node: the data editor of its display buffer over an AHDSR
    graph, and the two output handles right of it. 200 x 100. */
class ahdsr_display : public envelope_display_base
{
public:
    /** The data editor of the display buffer with its graph: the source button in the
        bottom-right corner, the graph left of it, and, for an external slot, the outline
        and "#n" at the graph's top right. */
    class DisplayType : public data::ui::pimpl::editorT<data::dynamic::displaybuffer, quor::SimpleRingBuffer, quor::AhdsrGraph, false>
    {
    public:
        using editorT::editorT;

        quor::AhdsrGraph* getGraph() const noexcept { return dynamic_cast<quor::AhdsrGraph*> (getEmbeddedEditor()); }

        void resized() override;
        void paintOverChildren (juce::Graphics& g) override;
    };

    ahdsr_display (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    DisplayType& getDisplay() noexcept { return display; }

    void resized() override;

private:
    DisplayType display;
};

/** The display of a "simple_ar" node: the curve the node rendered into its ring buffer with
    a marker at the current value, and the two output handles right of it. 300 x 84. */
class env_display : public envelope_display_base
{
public:
    /** The curve visualiser; it reads the envelope through its display. */
    struct visualiser : public simple_visualiser
    {
        explicit visualiser (quor::PooledUIUpdater* updater) : simple_visualiser (updater) {}

        /** The curve of the samples (y = 1 - e, from (0, 1)) and, for a value above 0 that
            the curve passes within 0.01 (or, above 0.999, where it rises), a vertical marker
            from (x, 1 - value) to (x, 1): x the first such sample while the display index is
            above 0.5 (the rising part), else the last. Non-finite samples count as 0. The
            marker's x, when there is one, goes to markerX. */
        static void buildPath (const float* samples, int numSamples, double value, double displayIndex, juce::Path& p,
                               std::optional<int>* markerX = nullptr);

        void rebuildPath (juce::Path& p) override;

        juce::Component::SafePointer<env_display> parent;
        std::optional<int> lastMarker;
    };

    env_display (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    visualiser& getVisualiser() noexcept { return curve; }

    void resized() override;

private:
    visualiser curve;
};

} // namespace nodeflow::envelope::dynamic
