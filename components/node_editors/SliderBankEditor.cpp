/*
 * Puts a slider pack editor above an editor for the node's output list and registers the pair as
 * the extra editor of "control.sliderbank". The registry's callback receives the data slot, from
 * which the output list is reached by stepping back to the enclosing node.
 */
#include "components/node_editors/SliderBankEditor.h"

#include "components/node_editors/EditorAttachmentTable.h"

#include <mutex>

namespace nodeflow::control
{

sliderbank_editor::sliderbank_editor (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<data::pimpl::dynamic_base> (slot, updater),
      sliderPackEditor (updater, slot),
      outputEditor (findOutputList (slot), updater)
{
    addAndMakeVisible (sliderPackEditor);
    addAndMakeVisible (outputEditor);

    const auto* size = editors::findEditorSize ("control.sliderbank");
    // Falls back to 256 x 200 without a table entry.
    setSize (size != nullptr ? size->width : 256, size != nullptr ? size->height : 200);
    stop();
}

juce::Component* sliderbank_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    // A void pointer carries no type, so object must point exactly to a sliderbank_pack.
    return new sliderbank_editor (static_cast<sliderbank_pack*> (object), updater);
}

parameter::dynamic_list* sliderbank_editor::findOutputList (data::pimpl::dynamic_base* slot)
{
    // A null slot or another slot type yields a null list.
    auto* pack = dynamic_cast<sliderbank_pack*> (slot);

    if (pack == nullptr)
        return nullptr;

    // The slot sits inside the node object at the wrapper's holder offset (the address the
    // node library hands this editor); the slider bank is the wrapper's node object.
    auto* wrapper = reinterpret_cast<WrappedNode*> (reinterpret_cast<char*> (pack) - WrappedNode::getDataHolderOffset());
    return &wrapper->getWrappedObject().getParameter();
}

void sliderbank_editor::resized()
{
    auto b = getLocalBounds();
    // In an editor lower than sliderPackHeight the pack takes the full height, leaving the outputs
    // none.
    sliderPackEditor.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), sliderPackHeight)));
    outputEditor.setBounds (b);
}

void registerSliderBankEditor()
{
    static std::once_flag once;
    // Repeated or concurrent calls register only once.
    std::call_once (once, [] { NodeEditorRegistry::registerExtraEditor ("control.sliderbank", &sliderbank_editor::createExtraComponent); });
}

} // namespace nodeflow::control
