#pragma once

#include "core/processors/MidiPlayerBaseType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** The process-wide list of MIDI overlays by name, in registration order: "Drag 'n Drop"
    (MidiFileDragAndDropper, 40 pixels), "Midi Viewer" (SimpleMidiViewer, 80), "Looper"
    (MidiLooper, 92) and "CC Viewer" (SimpleCCViewer, 200). Each entry makes a new overlay for
    a player, owned by the caller; every overlay is a juce::Component and a
    MidiPlayerBaseType.

    Made on first use, deleted at shutdown; entries are never added later. Message thread
    only (it is made without a lock).
*/
class MidiOverlayFactory : public juce::DeletedAtShutdown
{
public:
    using CreateFunction = std::function<MidiPlayerBaseType* (MidiSequencePlayer*)>;

    struct Entry
    {
        CreateFunction create;
        juce::Identifier name;
    };

    static MidiOverlayFactory& getInstance();

    juce::StringArray getOverlayNames() const;
    const juce::Array<Entry>& getEntries() const noexcept { return entries; }

    /** A new overlay of the entry with the name for the player, or null for an unknown name. */
    MidiPlayerBaseType* create (const juce::Identifier& name, MidiSequencePlayer* player) const;

    ~MidiOverlayFactory() override;

private:
    MidiOverlayFactory();

    juce::Array<Entry> entries;
};

} // namespace quor
