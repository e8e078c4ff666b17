#pragma once

#include "scripting/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <array>
#include <atomic>

namespace quor
{
class Processor;
class QuorEvent;
}

namespace quor::ScriptingApi
{

class Message;

/** "Synth": the script's handle on the synth that holds its processor (the owner synth)
    and on the modules below it. This builds the module look-ups (references of the
    "Effect", "DisplayBufferSource", ... kinds), the owner's attributes, voice gain and
    pitch values and the key state; event injection, timers and module editing are
    fallback wrappers until their subsystems exist (see the constructor).

    The owner synth is any processor: a synth is recognised as a processor with internal
    chains, and chains of child synths through the Chain interface. It is held weakly, so
    a deleted synth gives the fallbacks. Searches walk the tree under the iterator lock
    and return new reference objects; finding nothing is never an error for the script.

    Threads: searches run on the thread of the calling script (they allocate). The key
    state is written by the thread that handles events (the audio thread) with atomic
    operations on a fixed 256-bit set and read by the script's thread; nothing allocates.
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
    int getNumPressedKeys() const { return numPressedKeys.load(); }
    bool isLegatoInterval() const { return getNumPressedKeys() != 1; }
    bool isSustainPedalDown() const { return sustainState.load(); }
    bool isKeyDown (int noteNumber) const;

    /** Called with each event the owning processor handles, before its callbacks run
        (audio thread; no allocation, no lock). Artificial events change nothing. */
    void trackPressedKeys (const QuorEvent& e) noexcept;

    /** Controller 64 sets the sustain flag (above 64 means down). */
    void trackSustainPedal (const QuorEvent& e) noexcept;

    static constexpr int numKeyBits = 256;

private:
    bool isInOnInit (const char* callName) const;
    Processor* getRootForSearch() const;
    juce::var findDataHolder (const char* callName, const char* typeName, const juce::String& name);

    juce::WeakReference<Message> message;
    juce::WeakReference<Processor> ownerSynth;
    std::atomic<int> numPressedKeys { 0 };
    std::array<std::atomic<juce::uint64>, numKeyBits / 64> keyBits {};
    std::atomic<bool> sustainState { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Synth)
};

} // namespace quor::ScriptingApi
