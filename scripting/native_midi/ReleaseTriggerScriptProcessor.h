#pragma once

#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/MpeStateFollower.h"
#include "scripting/native_midi/NativeMidiTypes.h"
#include "tools/events/LockfreeAsyncUpdater.h"

#include <array>
#include <atomic>

namespace quor
{

class SampleLookupTable;
class ScriptTable;

/** Turns key releases into note-ons for release samples: it swallows every note-on and
    note-off, keeps each note-on per key, and at the key's release plays a copy of that
    note-on at the release's time. With "TimeAttenuate" on, the velocity falls with the
    time the key was held: the time table (table data 0) is read at held time / "Time"
    seconds (0 ... 1; a Time of 0 counts as 1 s), and a velocity that reaches 0 plays
    nothing. With MPE on, the release's own velocity is the one scaled.

    A note-on is replayed once: a note-off of a key never played, or already released,
    plays nothing (the stored note-on is cleared when it is used). Keys above 127 share
    the entry of 127.

    The time table is the "TimeTable" component's own table, registered as the processor's
    table data 0; its points are saved with the component's state ("data") and come back
    with a restore. The knob and the table show only while "TimeAttenuate" is on.

    Threads: the note callbacks (audio thread) own the holders and times; onControl (any
    thread) stores the switch and the time in atomics, and the Time knob is shown or hidden
    on the message thread. The holders are made once, by the first onInit; later onInits
    (restores) only clear them.
*/
class ReleaseTriggerScriptProcessor : public HardcodedScriptProcessor,
                                      public MpeStateFollower
{
public:
    ReleaseTriggerScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth);
    ~ReleaseTriggerScriptProcessor() override;

    QUOR_DECLARE_NATIVE_MIDI_TYPE (native_midi::TypeIndex::releaseTrigger)

    void initialise() override;

    /** The velocity factor of the last release (1 without attenuation). */
    float getAttenuation() const noexcept { return attenuation.load(); }

    /** The time table (table data 0). */
    SampleLookupTable* getTimeTable() const noexcept { return timeTable; }

    static constexpr int numKeys = 128;

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    struct VisibilityUpdater : public LockfreeAsyncUpdater
    {
        explicit VisibilityUpdater (ReleaseTriggerScriptProcessor& p) : owner (p) {}
        void handleAsyncUpdate() override { owner.updateVisibility(); }
        ReleaseTriggerScriptProcessor& owner;
    };

    static int keyOf (int noteNumber) noexcept { return juce::jlimit (0, numKeys - 1, noteNumber); }
    float computeAttenuation (int key);
    void updateVisibility();

    ScriptComponent* timeAttenuateButton = nullptr;
    ScriptComponent* timeKnob = nullptr;
    ScriptTable* timeTableComponent = nullptr;
    SampleLookupTable* timeTable = nullptr;

    std::atomic<bool> timeAttenuate { false };
    std::atomic<double> timeSeconds { 0.0 };
    std::atomic<float> attenuation { 1.0f };

    std::array<juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder>, numKeys> noteOnHolders;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptingMessageHolder> releaseHolder;
    juce::var releaseHolderValue;
    std::array<double, numKeys> noteOnTimes {};
    double timeDifference = 0.0;

    VisibilityUpdater visibilityUpdater { *this };
};

} // namespace quor
