#pragma once

#include "core/processors/ModulatorSynthSound.h"
#include "core/processors/ModulatorSynthVoice.h"

namespace quor
{

/** A sound that every note, channel and velocity may play. */
struct AllNotesSound : public ModulatorSynthSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

/** The voice of a synth that only computes modulation (the global modulator container,
    the macro modulation source): its modulation chains run for it, it renders silence.
    Thread contract: as ModulatorSynthVoice. */
class ModulationOnlyVoice : public ModulatorSynthVoice
{
public:
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void calculateBlock (int startSample, int numSamples) override { voiceBuffer.clear (startSample, numSamples); }
};

} // namespace quor
