#pragma once

#include "core/processors/VoiceEffectProcessor.h"
#include "modules/effects/HardcodedSwappableEffect.h"
#include "nodeflow/core/PolyVoiceRecords.h"
#include "nodeflow/core/VoiceResetter.h"
#include "tools/events/QuorEvent.h"

#include <array>

namespace quor
{

/** A voice effect that runs one compiled node per voice ("HardcodedPolyphonicFX"): the
    node is loaded polyphonic and told, through the voice index handler, which voice each
    call renders.

    A new module holds no node ("No network"), no attributes, a routing matrix that
    accepts 16 connections with the default routing (0 -> 0, 1 -> 1), an empty voice
    table, and channelCountMatches false. The module is the voice handler's resetter, so
    the node can end voices.

    The voice table is the shared nodeflow::PolyVoiceRecords (256 records of voice index
    and starting event). Starting a voice records it, resets the node for that voice (the
    starting voice marked meanwhile) and hands it the start event; resetting it (the voice
    ended) removes it: the last record takes its place. A start that finds all 256 records
    in use ends the voice started longest ago in the node (a note-off) and takes its
    record, so every voice the node plays keeps its record and hears its note-off.

    Events reach the node through the table: a note-off the voices started by an event
    with its event id; controller, pitch-bend and aftertouch events the voices of their
    channel (the node once, without a voice, while no voice plays); an all-notes-off one
    note-off per voice, made from the voice's start event with its velocity cleared; any
    other event every voice. Note-ons arrive through startVoice only.

    The node is prepared for blocks of at most 1024 samples; longer voice blocks are run
    in pieces of that size. A voice silent for longer than the suspension limit is
    skipped while its input stays silent.

    Thread contract: as HardcodedSwappableEffect and VoiceEffectProcessor: the voice calls
    and events run on the audio thread under the audio lock and take the read side of the
    effect's lock, passing the voice block unprocessed while a writer holds it.
*/
class HardcodedPolyphonicFX : public VoiceEffectProcessor,
                              public HardcodedSwappableEffect,
                              public RoutableProcessor,
                              public sigex::Types::VoiceResetter
{
public:
    static constexpr const char* typeId = "HardcodedPolyphonicFX";
    /** The most voices the table tracks. */
    static constexpr int maxVoiceRecords = nodeflow::PolyVoiceRecords::maxRecords;

    /** The largest block the node is prepared for. */
    static constexpr int maxBlockSize = 1024;

    using VoiceRecord = nodeflow::PolyVoiceRecords::Record;

    HardcodedPolyphonicFX (MainController* mc, const juce::String& id, int numVoices);
    ~HardcodedPolyphonicFX() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Hardcoded Polyphonic FX"; }
    juce::String getDescription() const override { return "A polyphonic hardcoded FX."; }

    float getAttribute (int index) const override { return getHardcodedAttribute (index); }
    float getDefaultValue (int index) const override { return getHardcodedDefaultValue (index); }
    void setAttributeDirect (int index, float value) override { setHardcodedAttribute (index, value); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return hasHardcodedTail(); }
    bool isSuspendedOnSilence() const override { return isNodeSuspendedOnSilence(); }

    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}

    /** Runs the node for the voice over the routed channels of the voice block. */
    void applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The same as applyEffect: the block is not cut into 64-sample pieces. */
    void renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    void startVoice (int voiceIndex, const QuorEvent& e) override;
    void resetVoice (int voiceIndex) override;

    /** Routes the event to the voices it concerns (see the class notes). */
    void handleQuorEvent (const QuorEvent& e) override;

    /** The voice the node acts on, then the per-voice silence check around the node. */
    void runNode (nodeflow::ProcessBlockData& data) noexcept override;

    int getNumVoiceRecords() const noexcept { return voiceRecords.activeVoiceCount(); }

    /** True after a voice block in which the node ran for a voice the table tracks. */
    bool isVoiceSounding() const noexcept { return voiceSounding; }

    void numSourceChannelsChanged() override {}
    void numDestinationChannelsChanged() override {}
    void connectionChanged() override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    Processor* getCurrentEffect() override { return this; }
    const Processor* getCurrentEffect() const override { return this; }

    // VoiceResetter
    void resetVoices (bool allVoices, int voiceIndex) override;
    int activeVoiceCount() const override { return voiceRecords.activeVoiceCount(); }
    bool hasVoiceTail() const override { return hasTail(); }

    /** The record at the position of the table (a default record outside it). */
    VoiceRecord getVoiceRecord (int position) const noexcept;

protected:
    Processor& getHardcodedProcessor() override { return *this; }
    RoutableProcessor::MatrixData* getHardcodedMatrix() override { return &getMatrix(); }
    void setHardcodedAttributeNames (const juce::Array<juce::Identifier>& names) override;

private:
    /** The loaded node as the voice table's target. Used with the read side held and a node loaded. */
    struct NodeTarget : public nodeflow::PolyVoiceRecords::Target
    {
        explicit NodeTarget (HardcodedPolyphonicFX& fx) noexcept : owner (fx) {}

        nodeflow::VoiceIndexHandler* getVoiceHandler() noexcept override { return &owner.getVoiceIndexHandler(); }
        void resetVoiceState() noexcept override;
        void handleEvent (QuorEvent& e) noexcept override;

        HardcodedPolyphonicFX& owner;
    };

    // Audio thread only (and construction/destruction).
    nodeflow::PolyVoiceRecords voiceRecords;
    NodeTarget nodeTarget { *this };
    bool constructed = false;
    bool voiceSounding = false;
};

} // namespace quor
