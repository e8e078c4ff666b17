#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include "tools/events/QuorEvent.h"

#include <array>
#include <atomic>

namespace quor
{
class EventIdHandler;
}

namespace quor::ScriptingApi
{

/** "Message": the event that the running callback handles. The processor points it at the
    event before each callback (writable in immediate MIDI callbacks, read-only otherwise);
    getters read the read-only pointer, setters write the writable one. Without an event
    getters give -1 (undefined for getControllerValue) and setters change nothing.

    makeArtificial gives the event an id of the main controller's event-id store (note-ons)
    or closes the note-on this object made last on its key (note-offs); ignoreEvent(true) on
    such a note-off puts the note-on back. store copies the event into a message holder;
    sendToMidiOut queues it for the plug-in's MIDI output. The all-notes-off callback is kept
    with a strong reference and called by onAllNotesOff on the event thread.

    Soft errors (an illegal call) go out as fixed records (ScriptingObject::reportSoftError).

    Threads: the thread of the callback that set the event (the audio thread in immediate
    mode); nothing allocates or locks. The artificial note-on ids are atomics, because the
    Synth object of the same processor writes them from any thread that injects notes.
*/
class Message : public ScriptingObject,
                public ApiClass
{
public:
    explicit Message (ProcessorWithScriptingContent* owner);
    ~Message() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Message"); return id; }

    void setCurrentEvent (QuorEvent& e) noexcept { writable = &e; readOnly = &e; }
    void setCurrentEventReadOnly (const QuorEvent& e) noexcept { writable = nullptr; readOnly = &e; }
    void clearCurrentEvent() noexcept { writable = nullptr; readOnly = nullptr; }

    /** Calls the script's all-notes-off function at once, if it still has one. */
    void onAllNotesOff();

    void setAllNotesOffCallback (juce::var onAllNotesOffCallback);
    void setNoteNumber (int n);
    void setVelocity (int v);
    void setControllerNumber (int n);
    void delayEvent (int samplesToDelay);
    void setChannel (int c);
    void setGain (int gainInDecibels);
    void setTransposeAmount (int t);
    void setCoarseDetune (int semiTones);
    void setFineDetune (int cents);
    void setStartOffset (int offset);
    int getControllerNumber() const;
    juce::var getControllerValue() const;
    bool isProgramChange() const;
    int getProgramChangeNumber() const;
    int getNoteNumber() const;
    int getVelocity() const;
    void ignoreEvent (bool shouldBeIgnored);
    int getEventId() const;
    int getChannel() const;
    bool isMonophonicAfterTouch() const;
    int getPolyAfterTouchNoteNumber() const;
    int getPolyAfterTouchPressureValue() const;
    void setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int amount);
    int getGain() const;
    int getTransposeAmount() const;
    int getCoarseDetune() const;
    int getFineDetune() const;
    int getTimestamp() const;
    int getStartOffset() const;
    bool isArtificial() const;
    void store (juce::var messageEventHolder);
    int makeArtificial (bool orLocal);
    int makeArtificialNotLocal() { return makeArtificial (false); }
    int makeArtificialOrLocal() { return makeArtificial (true); }
    void sendToMidiOut();

    /** The id of the artificial note-on made last on a key, 0 for none or a key above 127. */
    uint16_t getArtificialNoteOnId (int noteNumber) const noexcept;

    /** Records the id of an artificial note-on made on a key; keys above 127 have no entry. */
    void setArtificialNoteOnId (int noteNumber, uint16_t eventId) noexcept;

    static constexpr int numNoteIds = 128;

private:
    EventIdHandler* getEventIdHandler() const;

    QuorEvent* writable = nullptr;
    const QuorEvent* readOnly = nullptr;
    QuorEvent lastRemovedNoteOn;
    std::array<std::atomic<uint16_t>, numNoteIds> artificialNoteOnIds {};
    WeakCallbackHolder allNotesOffCallback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Message)
};

} // namespace quor::ScriptingApi
