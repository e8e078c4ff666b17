#include "PlayPosition.h"

#include <algorithm>
#include <cmath>

namespace quor
{

namespace
{
bool isKnownRate (double rate) noexcept
{
    return rate > 0.0;
}

/** Takes the position (moved on from the block's start) back into the cycle as the host's
    loop would, once it lies at or past the cycle's end; false where the host plays on. */
bool loopBackIntoCycle (PlayPosition& moved, const PlayPosition& blockStart) noexcept
{
    const auto cycleLength = blockStart.cycleEnd - blockStart.cycleStart;

    if (! blockStart.cycleActive || ! blockStart.hasCycle || ! (cycleLength > 0.0) || ! (blockStart.quarters < blockStart.cycleEnd))
        return false;

    const auto samplesPerQuarter = blockStart.sampleRate * 60.0 / blockStart.tempo;
    const auto past = moved.quarters - blockStart.cycleEnd + 0.5 / samplesPerQuarter;
    const auto turns = std::floor (past / cycleLength) + 1.0;
    const auto samplesBack = turns * cycleLength * samplesPerQuarter;

    // Points no host sends (an infinite cycle, or turns of more samples than a position
    // holds) leave the position running on.
    if (! (past >= 0.0) || ! std::isfinite (cycleLength) || ! (std::abs (samplesBack) < 1.0e18))
        return false;

    const auto back = (int64_t) std::llround (samplesBack);
    moved.quarters = std::max (blockStart.cycleStart, moved.quarters - turns * cycleLength);
    moved.samples -= back;
    moved.seconds -= (double) back / blockStart.sampleRate;
    return true;
}
} // namespace

PlayPosition PlayPosition::after (int64_t numSamples) const noexcept
{
    auto moved = *this;

    if (numSamples <= 0)
        return moved;

    const auto rateKnown = isKnownRate (sampleRate);

    if (hasClock && rateKnown)
        moved.clockNanoseconds += (int64_t) ((double) numSamples / sampleRate * 1.0e9);

    if (! playing)
        return moved;

    moved.samples += numSamples;
    moved.continuousSamples += numSamples;

    if (rateKnown)
        moved.seconds += (double) numSamples / sampleRate;

    if (! hasQuarters || ! hasTempo || ! (tempo > 0.0) || ! std::isfinite (tempo) || ! rateKnown)
        return moved;

    moved.quarters += (double) numSamples / sampleRate * tempo / 60.0;
    const auto looped = loopBackIntoCycle (moved, *this);

    if (hasBarStart && hasTimeSignature && numerator > 0 && denominator > 0)
    {
        const auto barLength = 4.0 * numerator / denominator;
        const auto bars = std::floor ((moved.quarters - barStart) / barLength);

        // Back to the bar the loop returns to, or on to the one the position reached.
        if (bars > 0.0 || looped)
            moved.barStart += bars * barLength;
    }

    return moved;
}

} // namespace quor
