#include "EngineClock.h"

#include "tools/clock/TempoTable.h"

#include <cmath>

namespace quor
{

juce::StringArray EngineClock::getSyncModeNames()
{
    return { "Inactive", "ExternalOnly", "InternalOnly", "PreferInternal", "PreferExternal", "SyncInternal" };
}

void EngineClock::setEnableGrid (bool shouldBeEnabled, int tempoIndex) noexcept
{
    gridEnabled.store (shouldBeEnabled);
    clockGrid.store (tempoIndex);
    updateGridLength();
}

void EngineClock::reset() noexcept
{
    gridEnabled.store (false);
    clockGrid.store (19);
    syncMode.store (Inactive);
    internalClockRequested.store (false);
    stopInternalOnExternalStop.store (false);
    nextGridIsFirst.store (false);
    changeTimestamp.store (0);
    currentState.store (Stopped);
    nextState.store (Stopped);

    uptime = 0;
    samplesToNextGrid = 0;
    gridCounter = 0;
    gridAnchor = 0.0;
    gridAnchorLength = 1.0;
    linesSinceAnchor = 0;
    hostWasPlaying = false;
    updateGridLength();
}

void EngineClock::setBpm (double newBpm) noexcept
{
    bpm.store (newBpm);
    updateGridLength();
}

void EngineClock::prepare (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate.store (newSampleRate);
    blockSize.store (newBlockSize);
    updateGridLength();
}

void EngineClock::updateGridLength() noexcept
{
    if (! gridEnabled.load())
        return;

    const auto length = 60.0 / TempoTable::sanitiseBpm (bpm.load()) * gridQuarters() * sampleRate.load();

    // A grid shorter than one sample (absurd tempo or rate) would divide by zero
    // in the host-locked mode.
    const auto limited = length >= 1.0 ? juce::jmin (length, (double) std::numeric_limits<int>::max()) : 1.0;
    exactGridLength.store (limited);
    samplesPerGrid.store ((int) limited);
}

double EngineClock::gridQuarters() const noexcept
{
    return TempoTable::getTempoFactor (clockGrid.load());
}

bool EngineClock::isInternalMode (int mode) noexcept
{
    return mode == InternalOnly || mode == PreferInternal || mode == SyncInternal;
}

int64_t EngineClock::toSampleCount (double samples) noexcept
{
    // Rounded: the clock's own quarter note read back is the sample count it came from, where
    // truncating lost a sample whenever the product came out a hair below it.
    constexpr auto largest = 9.0e18;
    return samples == samples ? (int64_t) std::llround (juce::jlimit (-largest, largest, samples)) : 0;
}

int64_t EngineClock::gridLine (int64_t index) const noexcept
{
    constexpr auto largest = 9.0e18;
    return (int64_t) std::floor (juce::jlimit (-largest, largest, gridAnchor + (double) index * gridAnchorLength));
}

void EngineClock::anchorGrid (double position, double length) noexcept
{
    gridAnchor = position;
    gridAnchorLength = length;
    linesSinceAnchor = 0;
}

void EngineClock::skipGridLinesBefore (int64_t position) noexcept
{
    const auto lines = std::ceil (((double) position - gridAnchor) / gridAnchorLength);
    linesSinceAnchor = lines > 0.0 ? (int64_t) juce::jmin (lines, 9.0e18) : 0;

    // The division may land a line to either side of the floor of its product (a step or two;
    // bounded, as at counts no double holds exactly a step may not move the product at all).
    for (int i = 0; i < 2 && linesSinceAnchor > 0 && gridLine (linesSinceAnchor - 1) >= position; ++i)
        --linesSinceAnchor;

    for (int i = 0; i < 2 && gridLine (linesSinceAnchor) < position; ++i)
        ++linesSinceAnchor;
}

void EngineClock::updateSamplesToNextGrid() noexcept
{
    samplesToNextGrid = (int) juce::jlimit<int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                     gridLine (linesSinceAnchor) - uptime);
}

uint16_t EngineClock::toBlockOffset (int64_t offset, int numSamples) noexcept
{
    // Listeners write events at this offset: it must lie inside the block.
    return (uint16_t) juce::jlimit<int64_t> (0, juce::jlimit (0, 65535, numSamples - 1), offset);
}

bool EngineClock::requestStateChange (int sampleOffset, bool internal, bool start) noexcept
{
    const auto mode = syncMode.load();

    if (mode == Inactive)
        return false;

    if (internal)
        internalClockRequested.store (start);

    const int requested = ! start ? Stopped : (internal ? InternalRunning : ExternalRunning);
    const auto current = currentState.load();

    if (current == requested)
        return false;

    if (isInternalMode (mode))
    {
        if (! internal && current == InternalRunning)
            return false;

        if (mode == SyncInternal && ! internal && ! start)
            return false;
    }
    else if (internal && current == ExternalRunning)
    {
        return false;
    }

    int next = requested;

    // The host stopped while a script wants the internal transport: it takes over.
    if (! internal && ! start && internalClockRequested.load())
        next = stopInternalOnExternalStop.load() ? Stopped : InternalRunning;

    changeTimestamp.store (sampleOffset);
    nextState.store (next);
    return true;
}

bool EngineClock::isPlaying() const noexcept
{
    return currentState.load() != Stopped;
}

bool EngineClock::usesInternalClock() const noexcept
{
    return isInternalMode (syncMode.load());
}

bool EngineClock::useInternalPosition (const PositionInfo& hostPosition) const noexcept
{
    const auto mode = syncMode.load();

    if (isInternalMode (mode))
        return true;

    if (mode == PreferExternal)
        return ! hostPosition.isPlaying && currentState.load() != ExternalRunning;

    return false;
}

void EngineClock::handleHostStop (PositionInfo& usedPosition, const PositionInfo& hostPosition) noexcept
{
    if (hostWasPlaying && ! hostPosition.isPlaying)
    {
        nextState.store (Stopped);
        usedPosition.isPlaying = false;
    }

    hostWasPlaying = hostPosition.isPlaying;
}

EngineClock::GridEvent EngineClock::advanceInternal (int numSamples, const PositionInfo& position) noexcept
{
    const auto mode = syncMode.load();

    if ((! linkBpmToSyncMode.load() || ! isInternalMode (mode)) && position.bpm != bpm.load())
    {
        bpm.store (position.bpm);
        updateGridLength();
    }

    GridEvent e;

    if (mode == Inactive)
        return e;

    const auto gridLength = exactGridLength.load();

    if (mode == SyncInternal && position.isPlaying)
    {
        // The lines of the position's grid lie at whole grid lengths from its quarter note 0.
        uptime = toSampleCount (60.0 / TempoTable::sanitiseBpm (position.bpm) * sampleRate.load() * position.ppqPosition);
        anchorGrid (0.0, gridLength);
        skipGridLinesBefore (uptime);
    }

    const auto next = nextState.load();

    if (next != currentState.load())
    {
        const auto offset = (int) toBlockOffset (changeTimestamp.load(), numSamples);

        uptime = numSamples - offset;
        currentState.store (next);
        gridCounter = 0;

        // The grid's lines lie at whole grid lengths from the start sample (uptime 0), where
        // the first one is.
        anchorGrid (0.0, gridLength);
        linesSinceAnchor = 1;
        updateSamplesToNextGrid();

        if (next != Stopped && gridEnabled.load())
        {
            e.changed = true;
            e.isFirst = true;
            e.timestamp = (uint16_t) offset;
            e.gridIndex = 0;
        }

        changeTimestamp.store (0);
        return e;
    }

    if (currentState.load() == Stopped)
    {
        uptime = 0;
        return e;
    }

    const auto blockStart = uptime;
    uptime += numSamples;

    // A new tempo, grid or rate moves the lines after the next one, which stays where it was.
    if (gridLength != gridAnchorLength)
        anchorGrid (gridAnchor + (double) linesSinceAnchor * gridAnchorLength, gridLength);

    // Without a grid the lines pass unheard; lines before the block (a grid shorter than a
    // block, a position taken over from the host) can no longer be heard where they lie.
    if (! gridEnabled.load())
        skipGridLinesBefore (uptime);
    else if (gridLine (linesSinceAnchor) < blockStart)
        skipGridLinesBefore (blockStart);

    const auto line = gridLine (linesSinceAnchor);

    if (line < uptime)
    {
        ++gridCounter;
        ++linesSinceAnchor;
        e.changed = true;
        e.gridIndex = gridCounter;
        e.timestamp = toBlockOffset (line - blockStart, numSamples);
        e.isFirst = nextGridIsFirst.exchange (false);
    }

    updateSamplesToNextGrid();
    return e;
}

EngineClock::GridEvent EngineClock::followHost (const PositionInfo& h, int numSamples) noexcept
{
    GridEvent e;
    const auto mode = syncMode.load();

    if (mode == Inactive)
        return e;

    const auto hostDrives = (mode == ExternalOnly || mode == PreferExternal) && h.isPlaying;
    const auto quarters = gridQuarters();

    if (hostDrives != (currentState.load() == ExternalRunning))
    {
        const auto syncedStop = mode == SyncInternal && ! h.isPlaying;

        if (! syncedStop)
        {
            changeTimestamp.store (0);
            int next = hostDrives ? ExternalRunning : Stopped;

            if (! h.isPlaying && internalClockRequested.load())
                next = stopInternalOnExternalStop.load() ? Stopped : InternalRunning;

            nextState.store (next);

            if (mode == PreferExternal && currentState.load() == InternalRunning && next == ExternalRunning)
            {
                e.changed = true;
                e.isFirst = true;
                e.timestamp = 0;
                e.gridIndex = 0;
            }
        }

        currentState.store (nextState.load());

        if (currentState.load() == ExternalRunning && gridEnabled.load())
        {
            // Starting on (or within 0.2 quarters after) a grid line reports that
            // line; otherwise the next crossing is the first.
            if (std::abs (std::fmod (h.ppqPosition, quarters)) <= 0.2)
            {
                e.changed = true;
                e.isFirst = true;
                e.timestamp = 0;
                e.gridIndex = juce::roundToInt (h.ppqPosition / quarters);
                nextGridIsFirst.store (false);
            }
            else
            {
                nextGridIsFirst.store (true);
            }
        }
    }

    const auto oldUptime = uptime;
    const auto samplesPerQuarter = 60.0 / TempoTable::sanitiseBpm (h.bpm) * sampleRate.load();
    uptime = (int64_t) (samplesPerQuarter * h.ppqPosition);

    if (uptime < oldUptime || uptime >= oldUptime + 3 * (int64_t) blockSize.load())
    {
        if (! h.isPlaying)
            return e;

        e.resync = true;
    }

    if (! h.isPlaying || ! gridEnabled.load())
        return e;

    const auto endPpq = h.ppqPosition + (double) numSamples / samplesPerQuarter;
    const auto startIndex = (int64_t) (h.ppqPosition / quarters);
    const auto endIndex = (int64_t) (endPpq / quarters);

    if (startIndex == endIndex)
        return e;

    e.changed = true;
    e.gridIndex = (int) endIndex;

    const auto offset = 60.0 / TempoTable::sanitiseBpm (bpm.load()) * ((double) e.gridIndex * quarters - h.ppqPosition) * sampleRate.load();
    // Rounded: a host position a hair past its exact value must not move the step a sample early.
    e.timestamp = toBlockOffset ((int64_t) std::llround (offset), numSamples);

    if (nextGridIsFirst.exchange (false))
        e.isFirst = true;

    return e;
}

EngineClock::PositionInfo EngineClock::makePositionInfo() const noexcept
{
    PositionInfo info;
    info.bpm = bpm.load();
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.timeInSamples = uptime;
    info.frameRate = defaultFrameRate;

    // From the sample count itself: in whole milliseconds the quarter note fell behind by up to
    // one, and the synced clock, reading its own position back, lost that much in each block.
    const auto rate = sampleRate.load();
    const auto tempo = TempoTable::sanitiseBpm (bpm.load());
    info.ppqPosition = (double) uptime / rate * tempo / 60.0;

    // The seconds and the bar a host fills in, from the same count: they stayed 0 while the
    // quarter note ran. A bar of 4/4 is four quarters; the bars are counted in one division of
    // whole numbers, so a bar line's own sample starts that bar.
    info.timeInSeconds = (double) uptime / rate;
    info.ppqPositionOfLastBarStart = 4.0 * std::floor ((double) uptime * tempo / (rate * 240.0));
    info.isPlaying = currentState.load() != Stopped;
    return info;
}

} // namespace quor
