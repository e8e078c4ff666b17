#include "PlayPosition.h"

#include "tools/helpers/SaturatingConversions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor
{

namespace
{
bool isKnownRate (double rate) noexcept
{
    return rate > 0.0;
}

/** value + step, held at the largest or the smallest count a position holds where the sum
    would pass it: a host's counts are outside numbers, and a signed sum past the range is
    undefined. */
int64_t addHeld (int64_t value, int64_t step) noexcept
{
    int64_t sum = 0;

    if (__builtin_add_overflow (value, step, &sum))
        return step > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();

    return sum;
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
    moved.samples = addHeld (moved.samples, -back);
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
        // At a rate no host sends, a step's nanoseconds may be beyond any count: held there.
        moved.clockNanoseconds = addHeld (moved.clockNanoseconds, toInt64Saturating ((double) numSamples / sampleRate * 1.0e9));

    if (! playing)
        return moved;

    moved.samples = addHeld (moved.samples, numSamples);
    moved.continuousSamples = addHeld (moved.continuousSamples, numSamples);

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
