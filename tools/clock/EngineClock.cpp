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

    const auto length = (int64_t) (60.0 / TempoTable::sanitiseBpm (bpm.load()) * (double) gridQuarters() * sampleRate.load());

    // A grid shorter than one sample (absurd tempo or rate) would divide by zero
    // in the host-locked mode.
    samplesPerGrid.store ((int) juce::jlimit<int64_t> (1, std::numeric_limits<int>::max(), length));
}

float EngineClock::gridQuarters() const noexcept
{
    return TempoTable::getTempoFactor (clockGrid.load());
}

bool EngineClock::isInternalMode (int mode) noexcept
{
    return mode == InternalOnly || mode == PreferInternal || mode == SyncInternal;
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

    const auto gridLength = samplesPerGrid.load();

    if (mode == SyncInternal && position.isPlaying)
    {
        uptime = (int64_t) (60.0 / TempoTable::sanitiseBpm (position.bpm) * sampleRate.load() * position.ppqPosition);
        samplesToNextGrid = gridLength - (int) (uptime % gridLength);
    }

    const auto next = nextState.load();

    if (next != currentState.load())
    {
        const auto offset = (int) toBlockOffset (changeTimestamp.load(), numSamples);

        uptime = numSamples - offset;
        currentState.store (next);
        gridCounter = 0;

        if (next != Stopped && gridEnabled.load())
        {
            e.changed = true;
            e.isFirst = true;
            e.timestamp = (uint16_t) offset;
            e.gridIndex = 0;

            // The next grid line lies one grid length after this first one.
            samplesToNextGrid = gridLength - (numSamples - offset);
        }

        changeTimestamp.store (0);
        return e;
    }

    if (currentState.load() == Stopped)
    {
        uptime = 0;
        return e;
    }

    uptime += numSamples;
    const auto before = samplesToNextGrid;
    samplesToNextGrid -= numSamples;

    if (samplesToNextGrid < 0 && gridEnabled.load())
    {
        ++gridCounter;
        e.changed = true;
        e.gridIndex = gridCounter;
        e.timestamp = toBlockOffset (before, numSamples);
        e.isFirst = nextGridIsFirst.exchange (false);
        samplesToNextGrid += gridLength;
    }

    return e;
}

EngineClock::GridEvent EngineClock::followHost (const PositionInfo& h, int numSamples) noexcept
{
    GridEvent e;
    const auto mode = syncMode.load();

    if (mode == Inactive)
        return e;

    const auto hostDrives = (mode == ExternalOnly || mode == PreferExternal) && h.isPlaying;
    const auto quarters = (double) gridQuarters();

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

    const auto milliSeconds = (int64_t) ((double) uptime / sampleRate.load() * 1000.0);
    const auto quarterMilliSeconds = 60.0f / (float) TempoTable::sanitiseBpm (bpm.load()) * 1000.0f;
    info.ppqPosition = (double) ((float) milliSeconds / quarterMilliSeconds);
    info.isPlaying = currentState.load() != Stopped;
    return info;
}

} // namespace quor
