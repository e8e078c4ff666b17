#pragma once

#include "dsp_library/script_dsp/ScriptingDspBase.h"

#include <vector>

namespace quor::ScriptingDsp
{

/** "glitch_creator": at random moments repeats the last short segment of the signal a few
    times, as a stuttering playback would.

    The input goes into a history of historyLength samples per channel (left and right).
    Between glitches the signal passes unchanged; after a random wait of 0.1 to 0.5 s a
    glitch starts: the last 10 to 40 ms of history are played 2 to 5 times in a row
    (replacing the input), then the signal passes again. The history is not written while a
    glitch plays, so the repeated segment stays intact. "SlowParameter" on makes segments
    and waits four times as long.

    Parameters: 0 "EnableGlitches" (on at creation; off ends a running glitch at once),
    1 "SlowParameter" (off). The random generator is seeded with 1 and then from the system.
    Nothing is repeated before the first prepare (no sample rate).
*/
class GlitchCreator : public ModuleWithNamedParameters
{
public:
    static constexpr int historyLength = 1 << 15;

    GlitchCreator();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;

    bool isGlitching() const noexcept { return repeatsLeft > 0; }

private:
    int randomSamples (double minSeconds, double maxSeconds) noexcept;
    void startGlitch() noexcept;
    void scheduleNextGlitch() noexcept;

    bool enabled = true, slow = false;
    double sampleRate = 0.0;
    std::vector<float> history[2];
    int writePosition = 0;
    int waitLeft = 0;
    int segmentStart = 0, segmentLength = 0, segmentPosition = 0, repeatsLeft = 0;
    juce::Random random;
};

} // namespace quor::ScriptingDsp
