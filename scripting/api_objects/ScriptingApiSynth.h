#pragma once

#include "core/processors/MidiProcessorChain.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <array>
#include <atomic>
#include <optional>

namespace quor
{
class Processor;
class QuorEvent;
class MainController;
class ModulatorSynth;
class JavascriptMidiProcessor;
}

namespace quor::ScriptingObjects
{
class ScriptModuleManager;
}

namespace quor::ScriptingApi
{

class Message;

/** "Synth": the script's handle on the synth that holds its processor (the owner synth)
    and on the modules below it: module look-ups (references of the "Effect",
    "DisplayBufferSource", ... kinds), the owner's attributes, voice gain and pitch values,
    event injection, timers, the key state and the synth settings. Modules are added and
    removed through the script module manager; building raises the "not available in this
    build" error (the builder is not built).

    The owner synth is any processor: a synth is recognised as a processor with internal
    chains, and chains of child synths through the Chain interface. It is held weakly, so
    a deleted synth gives the fallbacks. Searches walk the tree under the iterator lock
    and return new reference objects; finding nothing is never an error for the script.

    Event injection (addNoteOn, noteOffByEventId, addVolumeFade, ...) needs the parent MIDI
    processor (the owning processor as a MIDI processor) and its chain. On the audio thread
    it writes the chain's pending events and the controller's event-id store directly; on
    any other thread it reserves the note's id from the controller's atomic counter, records
    it in the Message object and queues the rest lock-free for the chain's next block.
    Arguments are checked as each method states; a failed check is a soft error (a fixed
    record that reaches the console with the call's location) and the method's fallback.

    Timers: one of the owner synth's four slots per processor (taken with an atomic exchange)
    or, in deferred mode, the script processor's message-thread timer.

    Threads: searches run on the thread of the calling script (they allocate). Injection,
    timers and the key tracking allocate nothing and take no lock on the audio thread. The
    key state is written by the thread that handles events (the audio thread) with atomic
    operations on a fixed 256-bit set and read by the script's thread.
*/
class Synth : public ScriptingObject,
              public ApiClass
{
public:
    Synth (ProcessorWithScriptingContent* owner, Message* messageObject, Processor* ownerSynth);
    ~Synth() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Synth"); return id; }

    Processor* getOwnerSynth() const { return ownerSynth.get(); }

    int getNumChildSynths() const;
    void setAttribute (int attributeIndex, float newAttribute);
    double getAttribute (int attributeIndex) const;
    void setVoiceGainValue (int voiceIndex, float gainValue);
    void setVoicePitchValue (int voiceIndex, double pitchValue);
    juce::var getMidiPlayer (juce::String playerId);
    juce::var getModulator (juce::String name);
    juce::var getAudioSampleProcessor (juce::String name);
    juce::var getDisplayBufferSource (juce::String name);
    juce::var getTableProcessor (juce::String name);
    juce::var getSliderPackProcessor (juce::String name);
    juce::var getSampler (juce::String name);
    juce::var getSlotFX (juce::String name);
    juce::var getEffect (juce::String name);
    juce::var getAllEffects (juce::String regex);
    juce::var getRoutingMatrix (juce::String processorId);
    juce::var getMidiProcessor (juce::String name);
    juce::var getChildSynth (juce::String name);
    juce::var getChildSynthByIndex (int index);
    juce::var getIdList (juce::String type);
    int getModulatorIndex (int chainId, juce::String id) const;
    juce::var getAllModulators (juce::String regex);

    // Module changes through the module manager (errors are thrown script errors)
    juce::var addModulator (int chainId, juce::String type, juce::String id);
    juce::var addEffect (juce::String type, juce::String id, int index);
    bool removeEffect (juce::var effect);
    bool removeModulator (juce::var mod);
    int getNumPressedKeys() const { return numPressedKeys.load(); }
    bool isLegatoInterval() const { return getNumPressedKeys() != 1; }
    bool isSustainPedalDown() const { return sustainState.load(); }
    bool isKeyDown (int noteNumber) const;

    // Event injection and note control
    int addNoteOn (int channel, int noteNumber, int velocity, int timeStampSamples);
    int playNote (int noteNumber, int velocity);
    int playNoteWithStartOffset (int channel, int number, int velocity, int offset);
    void addNoteOff (int channel, int noteNumber, int timeStampSamples);
    void noteOff (int noteNumber);
    void noteOffByEventId (int eventId);
    void noteOffDelayedByEventId (int eventId, int timestamp);
    void addController (int channel, int number, int value, int timeStampSamples);
    void sendController (int controllerNumber, int controllerValue);
    void addVolumeFade (int eventId, int fadeTimeMilliseconds, int targetVolume);
    void addPitchFade (int eventId, int fadeTimeMilliseconds, int targetCoarsePitch, int targetFinePitch);
    int addMessageFromHolder (juce::var messageHolder);
    void setFixNoteOnAfterNoteOff (bool shouldBeFixed);
    bool attachNote (int originalNoteId, int artificialNoteId);
    bool isArtificialEventActive (int eventId) const;
    void playNoteFromUI (int channel, int noteNumber, int velocity);
    void noteOffFromUI (int channel, int noteNumber);

    // Timers and callback options
    void startTimer (double seconds);
    void stopTimer();
    bool isTimerRunning() const;
    double getTimerInterval() const;
    void deferCallbacks (bool makeAsynchronous);
    void addToFront (bool addToFront);

    // Synth settings
    void setModulatorAttribute (int chainId, int modulatorIndex, int attributeIndex, double newValue);
    void setMacroControl (int macroIndex, double newValue);
    void setUseUniformVoiceHandler (juce::String containerId, bool shouldUseUniformVoiceHandling);
    void setClockSpeed (int clockSpeed);
    void setShouldKillRetriggeredNote (bool killNote);

    /** The stored value of a setClockSpeed argument (1, 2, 4, 8, 16, 32; 0 is off), or
        std::nullopt for any other. */
    static std::optional<int> getClockSpeedExponent (int clockSpeed) noexcept;

    /** Called with each event the owning processor handles, before its callbacks run
        (audio thread; no allocation, no lock). Artificial events change nothing. */
    void trackPressedKeys (const QuorEvent& e) noexcept;

    /** Controller 64 sets the sustain flag (above 64 means down). */
    void trackSustainPedal (const QuorEvent& e) noexcept;

    static constexpr int numKeyBits = 256;

private:
    /** What an injection needs; parentMidiProcessor and chain are null outside a MIDI chain. */
    struct InjectionTarget
    {
        MidiProcessor* midiProcessor = nullptr;
        MidiProcessorChain* chain = nullptr;
        MainController* mc = nullptr;
        const QuorEvent* currentEvent = nullptr;
        bool onAudioThread = false;

        /** Inside the engine block ahead of its render (a synchronous transport callback):
            offsets count from the block's start in the host's samples, and the render's
            events are renderFactor times as many (MainController::getRenderEventTimeFactor). */
        bool beforeRender = false;
        int renderFactor = 1;

        int getCurrentTimestamp() const noexcept;

        /** The argument (less the block length on the audio thread when blockSizeRule, but
            for beforeRender) plus the current event's timestamp, in the render's events
            (toRenderEvents). */
        int getRelativeTimestamp (int argument, bool blockSizeRule) const noexcept;

        /** An offset of the calling thread's as one of the render's events (times
            renderFactor), limited to 0 ... 0x3fffffff. */
        int toRenderEvents (juce::int64 offset) const noexcept;
    };

    InjectionTarget getInjectionTarget() const;
    int injectNoteOn (int channel, int noteNumber, int velocity, int timestamp, int startOffset);
    bool checkFade (const InjectionTarget& t, int eventId, int fadeTime) const;
    uint16_t reserveNoteOnId (const InjectionTarget& t, QuorEvent& noteOn);

    /** Carries the injection out (audio thread) or queues it; reports a burst of drops once. */
    bool deliver (const InjectionTarget& t, const MidiProcessorChain::Injection& injection);

    ModulatorSynth* getOwnerModulatorSynth() const;
    JavascriptMidiProcessor* getScriptMidiProcessor() const;
    void releaseTimerSlot (MidiProcessor& p, bool keepIndex);
    void sendKeyboardMessage (int status, int channel, int noteNumber, int velocity);

    bool isInOnInit (const char* callName) const;
    Processor* getRootForSearch() const;
    Processor* findDataHolder (const char* callName, const juce::String& name);

    juce::WeakReference<Message> message;
    juce::WeakReference<Processor> ownerSynth;
    std::atomic<int> numPressedKeys { 0 };
    std::array<std::atomic<juce::uint64>, numKeyBits / 64> keyBits {};
    std::atomic<bool> sustainState { false };
    std::atomic<bool> dropReported { false };
    std::unique_ptr<ScriptingObjects::ScriptModuleManager> moduleManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Synth)
};

} // namespace quor::ScriptingApi
