#pragma once

#include "components/node_editors/ParameterListEditors.h"
#include "node_network/data/DataWrapper.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/control/DataControlNodes.h"

namespace nodeflow::control
{

/** The editor of a slider bank node: the data editor of its slider pack (one slider per
    output, with the source button and the drag handle) above the node's output list (add,
    delete, edit and one drag source per output). 256 x 200: the slider pack takes the top
    min(height, 130) pixels, the output list the rest.

    The object is the node's slider-pack slot (the node library hands data nodes' editors
    their slot); the output list is the slider bank object beside it in the same node
    object. The parts tick on their own timers; this editor has none running.

    Thread contract: the message thread only; the slot is held weakly by the parts. */
class sliderbank_editor : public NodeflowExtraComponent<data::pimpl::dynamic_base>
{
public:
    /** The node object that holds the slider bank and its slot. */
    using WrappedNode = wrap::data<sliderbank, sliderbank_pack>;

    static constexpr int sliderPackHeight = 130;

    sliderbank_editor (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater);

    /** The editor for the slider-pack slot at the address (taken as the node's slot). */
    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** The output list of the slider bank whose slot this is; null for no slot or a slot of another node kind. */
    static parameter::dynamic_list* findOutputList (data::pimpl::dynamic_base* slot);

    data::ui::pimpl::sliderpack_editor_with_mod& getSliderPackEditor() noexcept { return sliderPackEditor; }
    parameter::ui::dynamic_list_editor& getOutputEditor() noexcept { return outputEditor; }

    void resized() override;

private:
    data::ui::pimpl::sliderpack_editor_with_mod sliderPackEditor;
    parameter::ui::dynamic_list_editor outputEditor;
};

/** Enters the slider bank's editor in the node editor table. */
void registerSliderBankEditor();

} // namespace nodeflow::control
