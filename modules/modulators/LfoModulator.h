#pragma once

#include "core/main_controller/TempoListener.h"
#include "core/processors/BufferedModulatorChain.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "core/processors/TimeVariantModulator.h"
#include "tools/audio/Smoother.h"
#include "tools/complex_data/WaveformComponent.h"

#include <array>
#include <atomic>
#include <memory>

namespace quor
{

/** The time-variant modulator "LFO": one low-frequency cycle for the whole modulator, read
    from 512-point tables with linear interpolation (sine, triangle, saw, square), a random
    value held per cycle, the modulator's own table ("Custom") or its slider pack ("Steps",
    the first sample of each step the mean of the old and the new value). Frequency in Hz or,
    with "TempoSync", a tempo index (a negative index or one above 18 counts as "1/4"); a
    fade-in after each restart; legato and IgnoreNoteOn for note-ons; the phase follows the
    host with SyncToMasterClock; the output is smoothed over SmoothingTime ms. Two gain
    chains scale it: "LFO Intensity Mod" (child 0) the depth per sample, "LFO Frequency Mod"
    (child 1) the rate, read every 4096 samples. Both refuse global envelope modulators.

    Attributes (index: name, default): 0 "Frequency" (3 Hz, tempo index 8 while synced),
    1 "FadeIn" (1000 ms), 2 "WaveFormType" (1, saved as "WaveformType"), 3 "Legato" (1),
    4 "TempoSync" (0), 5 "SmoothingTime" (5 ms), 6 "NumSteps" (16, at most maxNumSteps),
    7 "LoopEnabled" (1), 8 "PhaseOffset" (0), 9 "SyncToMasterClock" (0), 10 "IgnoreNoteOn" (0).
    Non-finite values count as 0.

    Mended faults: the phase is kept in [0, 512) with a 64-bit cycle count (it grew without
    end and was truncated to an int, so after 2^31 table points the read index went wrong);
    the shared tables are filled under std::call_once; switching IgnoreNoteOn on asks the
    audio thread to restart at its next block instead of rewriting the phase from the
    setter's thread.

    Thread contract: rendering, events, tempo and transport callbacks run on the audio
    thread, which alone owns the phase, fade and step state. Attributes arrive on the
    message or script thread as relaxed atomics (the increment and the fade coefficients
    are recomputed there and stored whole); the audio thread picks them up at the next
    sample. Tables and converters of the display are fetched on the message thread.
*/
class LfoModulator : public TimeVariantModulator,
                     public TempoListener,
                     public ProcessorWithStaticExternalData,
                     public WaveformComponent::Broadcaster
{
public:
    static constexpr const char* typeId = "LFO";
    static constexpr int tableSize = 512;
    static constexpr int maxNumSteps = 128;
    static constexpr int frequencyRefreshSamples = 4096;

    enum Parameters
    {
        Frequency = 0,
        FadeIn,
        WaveFormType,
        Legato,
        TempoSync,
        SmoothingTime,
        NumSteps,
        LoopEnabled,
        PhaseOffset,
        SyncToMasterClock,
        IgnoreNoteOn,
        numParameters
    };

    enum Waveform
    {
        Sine = 1,
        Triangle,
        Saw,
        Square,
        Random,
        Custom,
        Steps
    };

    enum InternalChains
    {
        IntensityChain = 0,
        FrequencyChain
    };

    /** The four fixed tables and the random display table, filled once per process. */
    struct SharedTables
    {
        std::array<float, tableSize> sine {}, triangle {}, saw {}, square {}, randomDisplay {};
    };

    static const SharedTables& getSharedTables();

    LfoModulator (MainController* mc, const juce::String& id, Mode m);
    ~LfoModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "LFO Modulator"; }
    juce::String getDescription() const override { return "A LFO Modulator modulates the signal with a low frequency"; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return 2; }
    int getNumInternalChains() const override { return 2; }

    void setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    void handleQuorEvent (const QuorEvent& e) override;
    void calculateBlock (int startSample, int numSamples) override;

    void tempoChanged (double newTempo) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onResync (double ppqPosition) override;

    /** Table 0: the current waveform (size 512, normalisation 1); interpolated except for
        Random and Steps. */
    void getWaveformTable (int tableIndex, float const** tableValues, int& numValues, float& normaliseValue) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    BufferedModulatorChain& getIntensityChain() noexcept { return *intensityChain; }
    BufferedModulatorChain& getFrequencyChain() noexcept { return *frequencyChain; }

    /** The phase as cycles plus the position inside the cycle in table points (0..512).
        Audio thread (tests set it to check long runs). */
    void setPhase (juce::int64 cycles, double positionInCycle) noexcept;
    juce::int64 getCycleCount() const noexcept { return cycleCount; }
    double getPhaseInCycle() const noexcept { return phase; }
    double getPhaseIncrement() const noexcept { return increment.load (std::memory_order_relaxed); }

    float getCurrentValue() const noexcept { return currentValue; }
    int getNumHeldKeys() const noexcept { return numHeldKeys.load(); }
    Table* getCustomTable() noexcept { return getTable (0); }
    SliderPackData* getStepData() noexcept { return getSliderPack (0); }

    /** The text of the frequency chain and of the table's horizontal axis: "<v %> of <tempo>"
        while synced, else the period share in ms; empty once the modulator is gone. */
    static juce::String getTempoOrMillisecondsText (const juce::WeakReference<Processor>& lfo, float v);

private:
    void onLinkCreated (int dataType, int index) override;
    void refreshDataPointers();
    void updateIncrement() noexcept;
    void updateFadeCoefficients() noexcept;
    void selectWaveformTable (int type) noexcept;
    void restart() noexcept;
    void resync (double ppqPosition) noexcept;
    float computeRawValue (bool cycleChanged) noexcept;

    /** The four fixed tables and a looping custom table without the per-sample cycle and
        waveform tests (the same values as the general path); false when the block needs the
        general path. */
    bool renderTableBlock (float* out, int numSamples) noexcept;
    template <class Map>
    void renderTableLoop (float* out, int numSamples, const float* table, Map&& map) noexcept;
    void renderGeneralBlock (float* out, int numSamples) noexcept;
    float mapByMode (float g, float fade) const noexcept;
    void applyIntensityChain (float* out, int startSample, int numSamples) noexcept;
    double getQuarters() const noexcept;

    // Attributes: written on the message or script thread, read on the audio thread.
    std::atomic<float> frequency { 3.0f };
    std::atomic<int> tempoIndex { 8 };
    std::atomic<bool> tempoSync { false };
    std::atomic<float> fadeInTime { 1000.0f };
    std::atomic<float> fadeCoefficient { 0.0f };
    std::atomic<float> fadeBase { 1.0f };
    std::atomic<int> waveformType { Sine };
    std::atomic<const float*> waveformTable { nullptr };
    std::atomic<bool> legato { true }, loopEnabled { true }, syncToMasterClock { false }, ignoreNoteOn { false };
    std::atomic<double> phaseOffset { 0.0 };
    std::atomic<double> increment { 0.0 };
    std::atomic<float> frequencyModulation { 1.0f };
    std::atomic<bool> restartRequested { false };
    std::atomic<int> numHeldKeys { 0 };
    float smoothingTime = 5.0f;
    Smoother smoother;

    // Audio thread state.
    double phase = 0.0;
    juce::int64 cycleCount = 0;
    juce::int64 cycleIndex = 0;
    float fadeValue = 0.0f;
    float randomValue = 1.0f;
    float heldValue = -1.0f;
    int stepIndex = 0;
    float stepValue = 0.0f;
    float currentValue = 1.0f;
    juce::Random random;
    int displayCounter = 0;
    std::atomic<int> displayLimit { 1 };
    int frequencySampleCounter = 0;

    std::unique_ptr<float[]> stepDisplay; // message thread
    std::unique_ptr<BufferedModulatorChain> intensityChain, frequencyChain;
    SampleLookupTable* customTable = nullptr;
    SliderPackData* steps = nullptr;
};

} // namespace quor
