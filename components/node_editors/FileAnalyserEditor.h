#pragma once

#include "node_network/editors/DataEditors.h"
#include "node_network/properties/NodeProperty.h"

namespace nodeflow::file_analysers
{

/** The editor of a "file_analyser" node: the selector of the node's "Mode" ("Peak",
    "Pitch", "Length") over the editor of its audio file, with the drag handle of the
    node's output. 500 x 128.

    The object is the node's audio-file slot (the node library hands this editor its data
    slot); the node is the slot's parent. The selector takes the top strip of min(height, 28)
    pixels, the audio-file editor the rest. A choice in the selector stores the "Mode"
    property through the network's undo manager; the node then analyses its file anew.

    Thread contract: the message thread only. The editor polls nothing: its timer is
    stopped once it is made (the audio-file editor keeps its own). */
class dynamic_editor : public NodeflowExtraComponent<data::pimpl::dynamic_base>
{
public:
    using AudioFileEditor = data::ui::pimpl::audiofile_editor_with_mod;

    dynamic_editor (data::pimpl::dynamic_base* slot, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* slot, quor::PooledUIUpdater* updater);

    ComboBoxWithModeProperty& getModeSelector() noexcept { return modeSelector; }
    AudioFileEditor& getAudioFileEditor() noexcept { return audioFileEditor; }

    void resized() override;

private:
    AudioFileEditor audioFileEditor;
    ComboBoxWithModeProperty modeSelector { "Peak", "Mode" };
};

} // namespace nodeflow::file_analysers
