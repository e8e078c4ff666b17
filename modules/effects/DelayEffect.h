#pragma once

#include "core/main_controller/TempoListener.h"
#include "core/processors/MasterEffectProcessor.h"
#include "modules/effects/EffectMath.h"
#include "tools/audio/DelayLine.h"

#include <atomic>
#include <memory>

namespace quor
{

/** A stereo feedback delay ("Delay") with separate times and feedback per channel, a
    dry/wet mix and synchronisation of both times to the engine's tempo.

    Attributes: 0 "DelayTimeLeft" and 1 "DelayTimeRight" (a tempo index while "TempoSync"
    is on, milliseconds while it is off), 2 "FeedbackLeft", 3 "FeedbackRight", 4
    "LowPassFreq", 5 "HiPassFreq" (stored and reported; the paths do not filter), 6 "Mix",
    7 "TempoSync" (on exactly for the value 1). A time set while synchronised (an index of
    19 or more) is replaced by the note value nearest to it as milliseconds; only that
    channel's index changes. Non-finite values are ignored; feedback is limited to +-1.

    The mix law: wet = clamp (2 Mix), dry = clamp (2 - 2 Mix) (0 ... 1). The first block
    after construction is neither delayed nor mixed. A one-channel view runs the left path
    only; non-finite samples are processed as 0, in the first block too.

    Thread contract: setters and the tempo callback store atomics and set the lines' delays
    (each line guards its fields with its own spin lock, taken once per block on the audio
    thread). updateDelayTimes may run on the setter's thread and on the audio thread (the
    tempo callback) at once: both compute from the same atomics.
*/
class DelayEffect : public MasterEffectProcessor,
                    public TempoListener
{
public:
    static constexpr const char* typeId = "Delay";
    static constexpr int delayLineSize = 65536;

    enum Parameters
    {
        DelayTimeLeft = 0,
        DelayTimeRight,
        FeedbackLeft,
        FeedbackRight,
        LowPassFreq,
        HiPassFreq,
        Mix,
        TempoSync,
        numParameters
    };

    DelayEffect (MainController* mc, const juce::String& id);
    ~DelayEffect() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Delay"; }
    juce::String getDescription() const override { return "A stereo delay effect"; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void reset() override;
    bool hasTail() const override { return true; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    void tempoChanged (double newTempo) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    /** Recomputes both delays from the attributes and the tempo (see the class notes). */
    void updateDelayTimes();

    /** The delays in samples the lines were last given. */
    int getDelaySamples (bool left) const { return (left ? delayL : delayR)->getCurrentDelay(); }

    /** The time in milliseconds the channel runs at now. */
    float getDelayTimeMs (bool left) const;

private:
    using Line = DelayLine<delayLineSize>;

    double getTempo() const noexcept;

    std::atomic<int> tempoIndexL { 6 }, tempoIndexR { 5 };
    effect_math::SharedFloat timeL { 300.0f }, timeR { 250.0f };
    effect_math::SharedFloat feedbackL { 0.3f }, feedbackR { 0.3f }, lowPass { 20000.0f }, highPass { 40.0f }, mix { 0.5f };
    std::atomic<bool> tempoSync { true };
    std::atomic<bool> firstBlock { true };

    std::unique_ptr<Line> delayL, delayR;
    bool registered = false;
};

} // namespace quor
