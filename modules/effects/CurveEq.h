#pragma once

#include "core/processors/EqEventSource.h"
#include "core/processors/MasterEffectProcessor.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "dsp_library/filters/MultiChannelFilter.h"
#include "dsp_library/filters/StaticBiquadSubType.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <memory>
#include <vector>

namespace quor
{

/** The parametric equaliser ("CurveEq", "Parametriq EQ"): a variable list of biquad bands
    run in series over the whole buffer in chunks of 64 samples (the control rate of their
    0.28 s parameter ramps), with an optional spectrum analyser fed by the output.

    Attributes are per band: band b's parameter p is attribute 5 b + p, with p 0 "Gain"
    (dB; -100 or less is a factor of 0), 1 "Freq" (Hz), 2 "Q", 3 "Enabled" (on from 0.5)
    and 4 "Type" (the biquad modes 0 LowPass ... 4 Peak). The effect reports 5 x bands
    attributes; an index beyond the bands changes nothing and reads 0. A band keeps the
    values it was given (a restored frequency of 0 reads back as 0) and hands them to its
    filter, which limits them. Non-finite values are ignored.

    Restoring takes "NumFilters" bands, at most maxBands (a larger or negative count is
    limited and said in the console).

    Threads: the audio thread reads the band list under the read side of the band lock;
    adding, removing and restoring bands change it under the write side and the audio lock,
    so a band is never deleted while it filters. Attribute changes take the read side.
*/
class CurveEq : public MasterEffectProcessor,
                public ProcessorWithStaticExternalData,
                public EqEventSource
{
public:
    static constexpr const char* typeId = "CurveEq";
    static constexpr int bandStride = 5;
    static constexpr int chunkSize = 64;
    static constexpr int maxBands = 128;
    static constexpr double bandSmoothingTime = 0.28;
    static constexpr int fftWriterType = 3001;
    static constexpr int analyserLength = 16384; // stereo ring for the spectrum display

    enum BandParameter
    {
        Gain = 0,
        Freq,
        Q,
        Enabled,
        Type,
        BandOffset
    };

    /** One band: its filter and the attribute values it was given. */
    struct Band
    {
        MultiChannelFilter<StaticBiquadSubType> filter;
        bool enabled = true;
        float values[bandStride] = { 0.0f, 1000.0f, 1.0f, 1.0f, 0.0f };
    };

    CurveEq (MainController* mc, const juce::String& id);
    ~CurveEq() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Parametriq EQ"; }
    juce::String getDescription() const override { return "A parametric EQ with a variable amount of filter bands."; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    int getNumParameters() const override { return bandStride * getNumFilterBands(); }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return true; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    /** Appends a Peak band at the frequency and linear gain; sends "BandAdded". */
    void addFilterBand (double frequency, double gain);

    /** Removes the band (nothing for an index outside the bands); sends "BandRemoved" with
        the index, or with the new last index for -1. */
    void removeFilterBand (int index);

    /** Switches the analyser feed; sends "FFTEnabled". */
    void enableSpectrumAnalyser (bool shouldBeEnabled);

    int getNumFilterBands() const;

    /** The band, for displays on the message thread (null outside the bands). */
    Band* getFilterBand (int index);

    SimpleRingBuffer* getFFTBuffer() { return getDisplayBuffer (0); }

    /** "BandAdded", "BandRemoved" and "FFTEnabled" with their value. */
    LambdaBroadcaster<juce::String, juce::var> eqBroadcaster;

    LambdaBroadcaster<juce::String, juce::var>& getEqEventBroadcaster() noexcept override { return eqBroadcaster; }

private:
    std::unique_ptr<Band> makeBand() const;
    void applyBandParameter (Band& band, int parameter, float value);
    void bandsChanged();

    mutable ReadWriteSpinLock bandLock;
    std::vector<std::unique_ptr<Band>> bands;
    double lastSampleRate = 0.0;
};

} // namespace quor
