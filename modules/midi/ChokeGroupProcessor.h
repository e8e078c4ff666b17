#pragma once

#include "core/processors/MidiProcessor.h"
#include "tools/events/EventIdHandler.h"

#include <atomic>

namespace quor
{

class ModulatorSynth;

/** "ChokeGroupProcessor": a MIDI processor that silences the notes of the other processors
    of its choke group whenever it lets a note-on through, and filters note-ons by key range.

    Attributes: 0 "ChokeGroup" (0..16, 0 for none), 1 "LoKey", 2 "HiKey" (note numbers
    0..127, both inclusive; setting one past the other moves the other with it), 3
    "KillVoice" (on above 0.5: choked voices are killed; off: they get a note-off and
    release with their tails). A new processor passes every key (HiKey 127); restored
    processors take their stored values. Non-finite values are ignored.

    It remembers the note-ons it let through and the note-offs that followed them (256 of
    each, room for every voice of a synth); a note-on that finds no room is not let through
    and a note-off without room is passed but not remembered, each with one debug-log
    line, so no held note is ever lost from the lists.

    Thread contract: events and the choke run on the audio thread inside the MIDI chain's
    processing (the choke call comes straight from another member of the group in the same
    block). Attributes are atomics set on the message or scripting thread. The controller's
    list of choke listeners changes under the audio lock (construction, destruction).
*/
class ChokeGroupProcessor : public MidiProcessor,
                            public EventIdHandler::ChokeListener
{
public:
    static inline const juce::Identifier typeId { "ChokeGroupProcessor" };

    enum Parameters
    {
        ChokeGroup = 0,
        LoKey,
        HiKey,
        KillVoice,
        numParameters
    };

    static constexpr int maxChokeGroup = 16;

    ChokeGroupProcessor (MainController* mc, const juce::String& id);
    ~ChokeGroupProcessor() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Choke Group Processor"; }
    juce::String getDescription() const override { return "Stops the notes of other processors in the same choke group."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    void processQuorEvent (QuorEvent& e) override;
    void chokeMessageSent() override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    int getNumActiveNotes() const noexcept { return activeNotes.size(); }
    int getNumHeldNoteOffs() const noexcept { return heldNoteOffs.size(); }

private:
    ModulatorSynth* getOwnerSynth() const noexcept;
    void reportFullList() noexcept;

    std::atomic<int> loKey { 0 }, hiKey { 127 };
    std::atomic<bool> killVoice { true };
    bool sustainDown = false;
    bool fullListReported = false;
    UnorderedEventList activeNotes;
    UnorderedEventList heldNoteOffs;
    const juce::String fullListMessage;

    JUCE_DECLARE_NON_COPYABLE (ChokeGroupProcessor)
};

} // namespace quor
