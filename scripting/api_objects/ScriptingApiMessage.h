#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/api/WeakCallbackHolder.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{
class QuorEvent;
}

namespace quor::ScriptingApi
{

/** "Message": the event that the running callback handles. The processor points it at the
    event before each callback (writable in immediate MIDI callbacks, read-only otherwise);
    getters read the read-only pointer, setters write the writable one. Without an event
    getters give -1 (undefined for getControllerValue) and setters change nothing.

    Artificial events, message holders and MIDI output wait for the event-id store and the
    message-holder object: those names are fallbacks. The all-notes-off callback is kept
    with a strong reference and called by onAllNotesOff on the event thread.

    Threads: the thread of the callback that set the event (the audio thread in immediate
    mode); nothing allocates or locks.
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

private:
    QuorEvent* writable = nullptr;
    const QuorEvent* readOnly = nullptr;
    WeakCallbackHolder allNotesOffCallback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Message)
};

} // namespace quor::ScriptingApi
