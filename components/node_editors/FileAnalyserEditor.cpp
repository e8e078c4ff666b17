/*
 * Stacks a mode selector over an audio-file editor for one data slot, taking the node whose mode
 * is edited from the slot's parent.
 */
#include "FileAnalyserEditor.h"

#include "components/node_editors/EditorAttachmentTable.h"
#include "node_network/nodes/control/DataControlNodes.h"

namespace nodeflow::file_analysers
{

dynamic_editor::dynamic_editor (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<data::pimpl::dynamic_base> (slot, updater),
      audioFileEditor (updater, slot)
{
    addAndMakeVisible (audioFileEditor);
    addAndMakeVisible (modeSelector);

    // A null slot, or one without a parent node, leaves the selector uninitialised.
    if (auto* node = slot != nullptr ? slot->getParentNode() : nullptr)
        modeSelector.initModes (control::file_analyser::getModeNames(), node);

    // The size comes from the shared table; without a row the component keeps its empty default
    // size.
    if (auto* row = editors::findEditorSize ("control.file_analyser"))
        setSize (row->width, row->height);

    stop();
}

juce::Component* dynamic_editor::createExtraComponent (void* slot, quor::PooledUIUpdater* updater)
{
    return new dynamic_editor (static_cast<data::pimpl::dynamic_base*> (slot), updater);
}

void dynamic_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto top = juce::jmin (h, 28);
    modeSelector.setBounds (0, 0, w, top);
    audioFileEditor.setBounds (0, top, w, h - top);
}

} // namespace nodeflow::file_analysers
