#pragma once

#include "core/processors/ProcessorWithExternalData.h"
#include "core/processors/VoiceEffectProcessor.h"
#include "tools/complex_data/WaveformComponent.h"
#include "dsp_library/filters/MultiChannelFilter.h"
#include "modules/effects/EffectMath.h"
#include "modules/effects/Shapers.h"
#include "tools/events/SuspendableTimer.h"

#include <juce_dsp/juce_dsp.h>

namespace quor
{

/** A polyphonic waveshaper ("PolyshapeFX", "Polyshape FX"): each voice is driven by
    g = 1 + modulation x (drive - 1) (the "Drive Modulation" chain times a per-voice ramp
    of 50 ms), biased, shaped by the shaper of "Mode" (optionally 4x oversampled per
    voice), level-compensated by 1 / (0.03162 g + 1) and, with a bias or the asymmetrical
    curve, freed of DC by a 20 Hz one-pole high-pass per voice.

    Modes: 1 Linear, 2 Atan, 4 Sin, 5 Asinh, 9 TanCos, 10-12 Chebichev1-3, 32 "Curve"
    (first table), 33 "Asymetrical Curve" (second table); other slots of 0..33 are the
    identity, named "unused". Sin and TanCos take x g (+ bias); every other mode
    (x + bias) (g + 1).

    Attributes: 0 "Drive" (dB, -100 or less is 0), 1 "Mode", 2 "Oversampling" (on above
    0.5), 3 "Bias". Non-finite values are ignored.

    Mended faults: "Bias" is saved (a state without it keeps the current value); a "Mode"
    outside 0..33 is ignored (the mode stays); voice indices of 256 or more are left
    alone; non-finite samples enter as silence; a one-channel voice buffer is shaped as
    dual mono and only its channel is written.

    Threads: voices run on the audio thread; setters store atomics and the voices' ramps
    take the drive at their next block. The curve display is computed on the interface
    thread; the 50 ms updater (message thread) marks the broadcaster as changed.
*/
class PolyshapeFX : public VoiceEffectProcessor,
                    public ProcessorWithStaticExternalData,
                    public WaveformComponent::Broadcaster
{
public:
    static constexpr const char* typeId = "PolyshapeFX";
    static constexpr int maxVoices = 256;
    static constexpr int displaySize = 512;
    static constexpr float compensation = 0.03162f;
    static constexpr double dcFrequency = 20.0;

    using ShaperBase = shapers::ShaperBase;
    using PolytableShaper = shapers::PolytableShaper;
    using PolytableAsymetricalShaper = shapers::PolytableAsymetricalShaper;

    enum Parameters
    {
        Drive = 0,
        Mode,
        Oversampling,
        Bias,
        numParameters
    };

    enum ShapeMode
    {
        Linear = 1,
        Atan = 2,
        Sin = 4,
        Asinh = 5,
        TanCos = 9,
        Chebichev1 = 10,
        Chebichev2 = 11,
        Chebichev3 = 12,
        Curve = 32,
        AsymetricalCurve = 33
    };

    PolyshapeFX (MainController* mc, const juce::String& id, int numVoices);
    ~PolyshapeFX() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Polyshape FX"; }
    juce::String getDescription() const override { return "A polyphonic wave shaper."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    int getNumInternalChains() const override { return 1; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }

    /** The shaping happens per voice; the summed voices pass unchanged. */
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}

    /** The voice's drive values, then applyEffect over 64-sample pieces. */
    void renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** One voice's block (its modulation values must be computed). */
    void applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    void startVoice (int voiceIndex, const QuorEvent& e) override;
    void stopVoice (int voiceIndex) override;
    void resetVoice (int voiceIndex) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    /** The curve at the displayed drive a = 1 + (drive - 1) x the chain's display value,
        512 points; normaliser 1 / atan(a) for Atan, 1 / asinh(a) for Asinh, else 1. */
    void getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue) override;

    /** Stops or restarts the 50 ms display updater and the broadcaster's own. */
    void onSuspendStateChange (bool shouldBeSuspended) override
    {
        updater.setSuspended (shouldBeSuspended);
        WaveformComponent::Broadcaster::onSuspendStateChange (shouldBeSuspended);
    }

    const juce::StringArray& getModeNames() const noexcept { return shaperList.getNames(); }
    ShaperBase& getShaper (int mode) const noexcept { return shaperList[mode]; }
    int getNumVoices() const noexcept { return numVoices; }
    float getDisplayedDrive() const noexcept { return displayedDrive; }
    bool isUpdaterRunning() const noexcept { return updater.isTimerRunning(); }

private:
    struct PolyUpdater : public SuspendableTimer
    {
        explicit PolyUpdater (PolyshapeFX& p) : parent (p) { startTimer (50); }
        void timerCallback() override { parent.markWaveformChanged(); }
        PolyshapeFX& parent;
    };

    struct TableUpdater : public ComplexDataUIUpdaterBase::EventListener
    {
        explicit TableUpdater (PolyshapeFX& p);
        ~TableUpdater() override;
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var) override {}

        juce::ReferenceCountedArray<Table> tables;
    };

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using DcFilter = MultiChannelFilter<SimpleOnePoleSubType>;
    using Oversampler = juce::dsp::Oversampling<float>;

    void processPiece (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    int filterIndexFor (int voiceIndex) const noexcept { return voiceIndex < numVoices ? voiceIndex : numVoices; }

    PolyUpdater updater { *this };
    shapers::ShaperList shaperList;
    std::vector<std::unique_ptr<Oversampler>> oversamplers; // one per voice and a spare
    effect_math::SharedFloat drive { 1.0f }, bias { 0.0f };
    std::array<Ramp, maxVoices> driveRamps;
    std::atomic<int> mode { Linear };
    std::atomic<bool> oversampling { false };
    const int numVoices;
    std::vector<std::unique_ptr<DcFilter>> dcFilters; // one per voice and a spare
    int preparedBlockSize = 0;

    float displayedDrive = 1.0f;
    float curveTable[displaySize] = {};
    float scratchTable[displaySize] = {};

    std::unique_ptr<TableUpdater> tableUpdater;
};

} // namespace quor
