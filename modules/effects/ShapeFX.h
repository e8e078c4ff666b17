#pragma once

#include "core/processors/LookupTableProcessor.h"
#include "core/processors/MasterEffectProcessor.h"
#include "tools/complex_data/WaveformComponent.h"
#include "dsp_library/dynamics/SimpleLimit.h"
#include "dsp_library/filters/ButterworthBiquad.h"
#include "modules/effects/EffectMath.h"
#include "modules/effects/Shapers.h"
#include "tools/audio/Smoother.h"
#include "tools/audio/DelayLine.h"

#include <juce_dsp/juce_dsp.h>

namespace quor
{

/** A stereo waveshaper ("ShapeFX", "Shape FX"). Per block: second-order high- and
    low-pass on the input, a smoothed input gain, a DC bias per channel, an optional
    look-ahead input limiter, the shaper of the current "Mode" (optionally oversampled 2x
    to 16x with JUCE's half-band IIR stages, and bit-reduced), a 30 Hz high-pass, automatic
    level compensation and a dry/wet mix. Its table is the curve of mode 32 ("Curve").

    Modes (the "Mode" attribute, stored in presets): 1 Linear, 2 Atan, 3 Tanh, 4 Sin,
    5 Asinh, 6 Saturate (amount from the gain: min(0.999, gain dB 0.99 / 60)), 7 Square,
    8 SquareRoot, 32 Curve; every other slot of 0..33 is the identity, named "unused".

    Autogain: 1 / (sum of |f((i / 127) gain)|, i = 0..127, divided by 64), so the identity
    gets 1 / gain; 0 when that is not a normal number. Gain and autogain move through
    40 ms one-pole smoothers, the mix through 40 ms linear ramps.

    Attributes: 0 "BiasLeft", 1 "BiasRight", 2 "HighPass" and 3 "LowPass" (Hz, at least
    20), 4 "Mode", 5 "Oversampling" (1, 2, 4, 8, 16; other factors take the nearest stage
    count in 0..4), 6 "Gain" (dB, -100 or less is 0), 7 "Reduce" (bits removed from 16,
    limited to 0..16), 8 "Autogain", 9 "LimitInput", 10 "Drive" (stored only), 11 "Mix",
    12 "BypassFilters".

    Deliberate deviations from the obvious, each a mended fault:
    - the dry copy is delayed by the input limiter's hold as well as by the oversampler,
      so a partial mix does not comb-filter;
    - a "Mode" outside 0..33 is ignored (the mode stays);
    - the saturator's amount is at least 0 (a negative amount puts a pole into the curve);
    - with an autogain factor of 0 the bit reduction is skipped (it would divide by 0);
    - non-finite attribute values are ignored; filter frequencies above 0.49 fs are
      designed at 0.49 fs; non-finite samples enter as silence;
    - the six filters run in double precision (ButterworthBiquad): in single precision
      the 30 Hz post filter alone moves the output by 5e-5.

    Threads: the audio thread runs applyEffect. Setters run on the interface or script
    thread and store atomics; the oversampler is built on the setter's thread and swapped
    in under a spin lock that the audio thread holds while shaping (once per block), the
    old one deleted after the lock is released. The filters take their coefficients under
    their own spin locks. The display is computed on the thread that sends the table's events.
*/
class ShapeFX : public MasterEffectProcessor,
                public LookupTableProcessor,
                public WaveformComponent::Broadcaster
{
public:
    static constexpr const char* typeId = "ShapeFX";

    using ShaperBase = shapers::ShaperBase;
    using ShapeFunctions = shapers::ShapeFunctions;
    template <typename F> using FuncShaper = shapers::FuncShaper<F>;
    using InternalSaturator = shapers::InternalSaturator;
    using TableShaper = shapers::TableShaper;

    enum Parameters
    {
        BiasLeft = 0,
        BiasRight,
        HighPass,
        LowPass,
        Mode,
        Oversampling,
        Gain,
        Reduce,
        Autogain,
        LimitInput,
        Drive,
        Mix,
        BypassFilters,
        numParameters
    };

    enum ShapeMode
    {
        Linear = 1,
        Atan,
        Tanh,
        Sin,
        Asinh,
        Saturate,
        Square,
        SquareRoot,
        Curve = 32
    };

    static constexpr int displaySize = 512;
    static constexpr double smoothingSeconds = 0.04;

    ShapeFX (MainController* mc, const juce::String& id);
    ~ShapeFX() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Shape FX"; }
    juce::String getDescription() const override { return "A general purpose waveshaper effect. "; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    /** The 512-point curve, 512 and the normaliser (the autogain factor). */
    void getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue) override;

    /** Fills the curve with the current shape at (i / 512 2 - 1) gain and marks the
        broadcaster as changed; the table's events call it. */
    void updateDisplayTable();

    const juce::StringArray& getModeNames() const noexcept { return shaperList.getNames(); }
    ShaperBase& getShaper (int mode) const noexcept { return shaperList[mode]; }
    const InternalSaturator& getSaturator() const noexcept { return *saturator; }

    float getAutogainFactor() const noexcept { return autogainFactor.load(); }

    /** The oversampler's latency rounded to samples (0 at factor 1). */
    int getOversamplingLatency() const noexcept { return oversamplingLatency.load(); }

    /** The delay the dry copy gets: oversampler latency plus, with "LimitInput", the
        limiter's hold. */
    int getDryDelay() const noexcept;

    const chunkware_simple::SimpleLimit& getLimiter() const noexcept { return limiter; }

private:
    struct TableUpdater : public ComplexDataUIUpdaterBase::EventListener
    {
        TableUpdater (ShapeFX& p, Table& t);
        ~TableUpdater() override;
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var) override { parent.updateDisplayTable(); }

        ShapeFX& parent;
        Table::Ptr table;
    };

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using DryDelay = DelayLine<1024>;

    void updateGainAndCompensation();
    void updateFilter();
    void updateOversampling();
    void processChunk (float* left, float* right, int numSamples);
    void shape (float* left, float* right, int numSamples, int mode);
    void applyBitReduction (float* left, float* right, int numSamples);
    void applySmoother (Smoother& smoother, float target, float* left, float* right, int numSamples);
    void applyLimiter (float* left, float* right, int numSamples) noexcept;

    shapers::ShaperList shaperList;
    InternalSaturator* saturator = nullptr;

    juce::SpinLock oversamplerLock;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    std::atomic<int> mode { Linear }, factor { 1 }, oversamplingLatency { 0 };
    std::atomic<bool> autogain { true }, limitInput { true }, bypassFilters { false };
    effect_math::SharedFloat biasLeft { 0.0f }, biasRight { 0.0f }, highPass { 20.0f }, lowPass { 20000.0f };
    effect_math::SharedFloat reduce { 0.0f }, drive { 0.0f }, mix { 1.0f }, gain { 1.0f };
    std::atomic<float> autogainFactor { 1.0f };
    std::atomic<float> gainTarget { 1.0f }, autogainTarget { 1.0f };
    std::atomic<int> reduceRampSteps { -1 };

    float curveTable[displaySize] = {};
    float scratchTable[displaySize] = {};
    float normaliser = 1.0f;

    DryDelay dryDelayLeft, dryDelayRight;
    int currentDryDelay = 0;

    Smoother inputGainSmoother, autogainSmoother;
    Ramp wetLeft, dryLeft, wetRight, dryRight, reduceRamp;

    juce::AudioBuffer<float> dryBuffer, scratch;

    ButterworthBiquad highPassLeft, highPassRight, lowPassLeft, lowPassRight, postLeft, postRight;

    chunkware_simple::SimpleLimit limiter;

    std::unique_ptr<TableUpdater> tableUpdater;
};

} // namespace quor
