#pragma once

#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "tools/audio/DelayLine.h"

#include <memory>
#include <vector>

namespace nodeflow::core
{

/** "core.fix_delay": a whole-sample delay per channel ("DelayTime" in milliseconds, at most
    65,535 samples) whose changes cross-fade over "FadeTime" samples. One quor::DelayLine
    per channel of the last preparation; channels beyond them pass unchanged.

    Threads: a preparation with another channel count builds the new lines on its own
    thread and swaps them in under a spin lock that the audio thread only tries (a block
    that meets the swap passes unchanged), so processing never meets a half-built set or
    waits; the old lines are freed on the preparing thread. Parameter callbacks (any
    thread) take the same lock and each line's own spin lock.
*/
class fix_delay
{
public:
    static const char* getDescription() { return "a non-interpolating delay line"; }

    using Line = quor::DelayLine<65536>;

    fix_delay() = default;

    void prepare (PlaybackSpecs specs);
    void reset();
    void process (ProcessBlockData& d) noexcept;

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        const juce::SpinLock::ScopedTryLockType sl (linesLock);

        if (! sl.isLocked())
            return;

        for (size_t c = 0; c < juce::jmin (C, lines.size()); ++c)
            frame[c] = lines[c]->getDelayedValue (frame[c]);
    }

    void createParameters (ParameterDataList& list);

    /** Milliseconds; each line's delay is the rate times the time, truncated. */
    void setDelayTime (double ms);

    /** Samples of cross-fade; kept for lines a later preparation makes. */
    void setFadeTime (double samples);

    int getNumLines() const noexcept { return (int) lines.size(); }
    const Line& getLine (int index) const { return *lines[(size_t) index]; }

private:
    void applyDelay (Line& l) const;

    std::vector<std::unique_ptr<Line>> lines;
    juce::SpinLock linesLock;
    double delayTime = 0.1;     // seconds
    int fadeTime = Line::defaultFadeLength;
};

} // namespace nodeflow::core
