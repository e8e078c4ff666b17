/*
 * Fills each voice's buffer with random samples and lets the gain modulation shape them; the sound
 * accepts every note, channel and velocity, so none of these keeps a voice from starting.
 */
#include "modules/synths/NoiseSynth.h"

namespace quor
{

namespace
{
struct NoiseSound : public ModulatorSynthSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

class NoiseVoice : public ModulatorSynthVoice
{
public:
    // Seeded per voice, so that voices sounding together do not play the same sequence.
    explicit NoiseVoice (ModulatorSynth* owner) : ModulatorSynthVoice (owner) { random.setSeedRandomly(); }

    void calculateBlock (int startSample, int numSamples) override
    {
        auto* l = voiceBuffer.getWritePointer (0, startSample);
        auto* r = voiceBuffer.getWritePointer (1, startSample);

        // nextFloat gives 0 up to but not including 1, so 0 becomes -1 and 0.75 becomes 0.5.
        for (int i = 0; i < numSamples; ++i)
            l[i] = r[i] = 2.0f * random.nextFloat() - 1.0f;

        applyGainModulation (startSample, numSamples);
    }

private:
    juce::Random random;
};
} // namespace

NoiseSynth::NoiseSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    wireGainAndPitchChains();

    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new NoiseVoice (this));

    addSound (new NoiseSound());
    updateParameterSlots();
    getPitchChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);
}

} // namespace quor
