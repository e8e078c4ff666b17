#pragma once

#include "core/processors/AudioSampleProcessor.h"
#include "core/processors/MasterEffectProcessor.h"
#include "nodeflow/nodes/filters/ConvolutionEffectBase.h"

#include <atomic>

namespace quor
{

/** "Convolution": a convolution reverb over the impulse response in its one audio file
    (loaded through the engine's audio-file provider, with the file's sample range). The
    engine is quor::ConvolutionEffectBase; this effect holds the attributes and forwards
    them.

    Output: dry x + 0.5 wet (x convolved with the shaped impulse, after the predelay);
    with ProcessInput off (after its fade) only dry x. A new impulse cross-fades in.

    Attributes: 0 "DryGain" (dB, starts at -100: silent), 1 "WetGain" (dB, 0), 2 "Latency"
    (whole samples, stored only), 3 "ImpulseLength" (stores nothing, reads 1), 4
    "ProcessInput" (on at 0.5 and above), 5 "UseBackgroundThread" (on above 0.5; reads
    whether the convolvers have the thread), 6 "Predelay" (ms), 7 "HiCut" (Hz), 8
    "Damping" (dB), 9 "FFTType" (whole number, starts at 5; 5 changes nothing, any other
    value is stored and rebuilds at once). Latency, ImpulseLength, HiCut and Damping
    rebuild the convolvers on the message thread. Non-finite values are ignored; indices
    past 9 read 1 and set nothing.

    Thread contract: setters on the message or script thread (atomics; the engine's own
    rules for rebuilds and the thread switch); applyEffect on the audio thread (see the
    engine); the audio-file events arrive on the thread that loads the file.
*/
class ConvolutionEffect : public MasterEffectProcessor,
                          public AudioSampleProcessor,
                          public MultiChannelAudioBuffer::Listener,
                          public ConvolutionEffectBase
{
public:
    static constexpr const char* typeId = "Convolution";

    enum Parameters
    {
        DryGain = 0,
        WetGain,
        Latency,
        ImpulseLength,
        ProcessInput,
        UseBackgroundThread,
        Predelay,
        HiCut,
        Damping,
        FFTType,
        numParameters
    };

    ConvolutionEffect (MainController* mc, const juce::String& id);
    ~ConvolutionEffect() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Convolution Reverb"; }
    juce::String getDescription() const override { return "A convolution reverb effect."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
    int getNumInternalChains() const override { return 0; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void reset() override { ConvolutionEffectBase::reset(); }
    bool hasTail() const override { return true; }
    bool isSuspendedOnSilence() const override { return true; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    MultiChannelAudioBuffer* getImpulseAudioFile() override { return getAudioFile (0); }
    const MultiChannelAudioBuffer* getImpulseAudioFile() const override { return const_cast<ConvolutionEffect*> (this)->getAudioFile (0); }

    void bufferWasLoaded() override { triggerReload (juce::sendNotificationSync); }
    void bufferWasModified() override { triggerReload (juce::sendNotificationSync); }

private:
    std::atomic<int> latency { 0 }, fftType { 5 };
    std::atomic<bool> processInput { true };
    std::atomic<float> predelay { 0.0f };
    std::atomic<double> hiCut { 20000.0 };
};

} // namespace quor
