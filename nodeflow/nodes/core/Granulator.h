#pragma once

#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/data/AudioFileView.h"
#include "nodeflow/data/NodeDataBase.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "tools/events/QuorEvent.h"

#include <array>

namespace nodeflow::core
{

/** "core.granulator": while notes are held, starts grains of "GrainSize" ms out of the
    audio file of its slot (or the multi-sample set's sample for a held note), about every
    spacing samples (GrainSize x (1 - Density) / Pitch / 2, at least 400 samples, +-15 %),
    up to 128 at once, each with a linear attack and release of a quarter of its length,
    random placement ("Spread" around "Position"), pan and detune, and adds them to the
    input. Up to seven held notes are counted (an eighth is stored but never played); the
    sustain pedal defers note-offs.

    Grains always lie inside the file: a grain longer than the file is shortened to it and
    its start is limited so that it ends in the file; a grain without samples is not
    started. Setting Pitch changes the running grains' increment and sets their gain
    factor from the value (Pitch^0.3), so repeated settings do not compound.

    Threads: processing, events and the parameter callbacks on the audio thread (or under
    the network's lock); blocks read the file under its read lock, only tried (a block
    that meets a writer passes as it is). setExternalData (message thread, under the file's
    write lock) stops every grain. Random draws come from a generator of the node's own.
    Everything lives in fixed arrays: nothing allocates.
*/
class granulator : public data::base
{
public:
    static const char* getDescription() { return "A granular synthesiser"; }

    static constexpr int numGrains = 128;
    static constexpr int numNoteSlots = 8;
    static constexpr int maxHeldNotes = 7;

    struct Grain
    {
        enum Phase { Attack = 0, Sustain, Release, Idle };

        int phase = Idle;
        float envelope = 0.0f;
        double readPosition = 0.0;
        double increment = 1.0;
        int rampLength = 0;
        float rampStep = 1.0f;
        float gain = 1.0f;
        float leftGain = 1.0f, rightGain = 1.0f;
        sigex::ExternalData::Block data[2];
    };

    granulator();

    void setExternalData (const sigex::ExternalData& d, int index) override;

    void prepare (PlaybackSpecs specs)
    {
        processingSampleRate = specs.sampleRate;
        updateSpacing();
    }

    /** Held notes are forgotten (the sustained note-offs stay); running grains finish. */
    void reset() noexcept
    {
        numHeld = 0;
        heldNotes.fill ({});
    }

    void handleEvent (quor::QuorEvent& e) noexcept;
    void process (ProcessBlockData& d) noexcept;
    void processFrame (MonoFrame&) noexcept {}
    void processFrame (StereoFrame& frame) noexcept;

    void createParameters (ParameterDataList& list);

    void setPosition (double v);
    void setPitch (double v);
    void setGrainSize (double v);
    void setDensity (double v);
    void setSpread (double v);
    void setDetune (double v);

    int getSpacing() const noexcept { return spacing; }
    double getGrainLength() const noexcept { return grainLength; }
    float getOverlapGain() const noexcept { return overlapGain; }
    int getGrainSizeMs() const noexcept { return grainSizeMs; }
    int getNumHeldNotes() const noexcept { return numHeld; }
    const quor::QuorEvent& getHeldNote (int i) const noexcept { return heldNotes[(size_t) i]; }
    int getNumActiveGrains() const noexcept;
    const Grain& getGrain (int i) const noexcept { return grains[(size_t) i]; }

private:
    void updateSpacing() noexcept;
    void spawnGrain() noexcept;
    void frame (float& left, float& right) noexcept;
    void handleNoteOff (const quor::QuorEvent& e) noexcept;

    std::array<Grain, numGrains> grains;
    float overlapGain = 1.0f;
    juce::int64 sampleCounter = 0; // 64 bits: a long session never overflows
    juce::int64 nextGrainTime = 0;
    int spacing = 400;
    int grainSizeMs = 80;
    double grainLength = 0.0;
    double pitch = 1.0;
    double processingSampleRate = 0.0;
    double fileSampleRate = 44100.0;
    double density = 0.0;
    double detune = 0.0;
    float spread = 0.0f;
    double position = 0.0;

    std::array<quor::QuorEvent, numNoteSlots> heldNotes;
    std::array<quor::QuorEvent, maxHeldNotes> sustainedNoteOffs;
    int numHeld = 0;
    int numSustained = 0;
    bool sustain = false;
    int randomNoteIndex = 0;
    juce::Random random;
};

} // namespace nodeflow::core
