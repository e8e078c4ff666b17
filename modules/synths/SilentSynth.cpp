#include "modules/synths/SilentSynth.h"

namespace quor
{

namespace
{
struct SilentSound : public ModulatorSynthSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

struct SilentVoice : public ModulatorSynthVoice
{
    using ModulatorSynthVoice::ModulatorSynthVoice;

    void calculateBlock (int startSample, int numSamples) override { voiceBuffer.clear (startSample, numSamples); }
};
} // namespace

SilentSynth::SilentSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    wireGainAndPitchChains();
    getGainChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);
    getPitchChain()->setBypassed (true, dispatch::DispatchType::dontDispatch);

    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new SilentVoice (this));

    addSound (new SilentSound());
    updateParameterSlots();
}

} // namespace quor
