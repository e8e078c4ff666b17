/*
 * Connects the generic data editors to what the graph editor offers, by filling a shared table of
 * hooks. The editors call these for their look-and-feel, box colour, big popup and property popup,
 * so registration has to come before their use.
 */
#include "components/node_editors/ComplexDataEditors.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/node_editors/ControlNodeEditors.h"

namespace nodeflow::data::ui::pimpl
{

bool showDataEditorInBigPopup (editor_base& editor)
{
    auto* holder = editor.getObject();
    auto* tile = editor.findParentComponentOfClass<quor::FloatingTile>();

    if (holder == nullptr || tile == nullptr)
        return false;

    // The second editor is built for the same holder, so both show the same slot. The unique_ptr
    // owns it until release() hands it to the popup.
    std::unique_ptr<juce::Component> big (createEditorForHolder (holder, editor.getPooledUpdater(), false));

    if (big == nullptr)
        return false;

    big->setSize (bigPopupWidth, bigPopupHeight);
    tile->showComponentInRootPopup (big.release(), &editor, editor.getLocalBounds().getCentre());
    return true;
}

void registerComplexDataEditorHooks()
{
    auto& hooks = editor_base::getHooks();

    hooks.createLookAndFeel = [] { return static_cast<juce::LookAndFeel*> (new complex_ui_laf()); };

    hooks.findNodeColour = [] (const juce::Component& c) {
        bool insideBox = false;
        return control::control_editor_painting::findNodeColour (c, insideBox);
    };

    hooks.showInBigPopup = &showDataEditorInBigPopup;

    hooks.editProperties = [] (editor_base& e, juce::Component& anchor) {
        auto* holder = e.getObject();
        // The slot may be empty or hold another data type; ring is then null and is passed on as
        // such.
        auto* ring = holder != nullptr ? dynamic_cast<quor::SimpleRingBuffer*> (holder->getCurrentlyUsedData()) : nullptr;
        return showRingBufferPropertiesAsJSON (ring, &anchor);
    };
}

} // namespace nodeflow::data::ui::pimpl
