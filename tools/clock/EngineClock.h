#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace quor
{

/** The engine's musical clock: follows the host transport, runs an internal
    transport of its own, or combines both according to a sync mode, and raises
    grid events (for example one per sixteenth note) with the sample offset of the
    grid line inside the current audio block.

    Per audio block the engine calls either advanceInternal (when
    useInternalPosition says so, then reads makePositionInfo and calls
    handleHostStop) or followHost; the returned GridEvent and the position go to
    the engine's tempo listeners. State requests only record the wanted state: it
    takes effect at the next per-block call, at the recorded sample offset.

    Thread contract: the per-block calls (advanceInternal, followHost,
    handleHostStop, makePositionInfo) run on the audio thread only. The setters,
    prepare and requestStateChange may come from the message or script thread
    while audio runs: every field they touch is a single atomic value that the
    audio thread picks up at the next block. No lock is taken anywhere, nothing
    allocates.
*/
class EngineClock
{
public:
    /** How host and internal transport combine; the values and the names of
        getSyncModeNames are what scripts see. */
    enum SyncMode
    {
        Inactive = 0,
        ExternalOnly,
        InternalOnly,
        PreferInternal,
        PreferExternal,
        SyncInternal,
        numSyncModes
    };

    enum TransportState
    {
        Stopped = 0,
        InternalRunning,
        ExternalRunning
    };

    /** The result of one per-block call. timestamp and gridIndex only mean
        something when changed is set. */
    struct GridEvent
    {
        bool changed = false;
        bool isFirst = false;  ///< the first grid line of a playback
        bool resync = false;   ///< the host position jumped: tempo-synced state should reset
        uint16_t timestamp = 0; ///< sample offset inside the block
        int gridIndex = 0;
    };

    using PositionInfo = juce::AudioPlayHead::CurrentPositionInfo;

    /** The frame rate of the engine's own positions (JUCE's default record says 23.976). */
    static constexpr auto defaultFrameRate = juce::AudioPlayHead::fps24;

    EngineClock() = default;

    /** "Inactive", "ExternalOnly", "InternalOnly", "PreferInternal", "PreferExternal", "SyncInternal". */
    static juce::StringArray getSyncModeNames();

    //==============================================================================
    // Setters (any thread)

    void setSyncMode (int newSyncMode) noexcept { syncMode.store (newSyncMode); }
    int getSyncMode() const noexcept { return syncMode.load(); }

    /** Switches grid events on or off; the grid is a tempo-table index (outside
        the table it is a quarter note). */
    void setEnableGrid (bool shouldBeEnabled, int tempoIndex) noexcept;

    void setBpm (double newBpm) noexcept;
    double getBpm() const noexcept { return bpm.load(); }

    /** The rate and the largest block of the samples the per-block calls count: their
        numSamples, the offsets of grid events and state requests, the uptime. */
    void prepare (double newSampleRate, int newBlockSize) noexcept;

    /** Recomputes samplesPerGrid from tempo, grid and sample rate while the grid is
        enabled (never below one sample). */
    void updateGridLength() noexcept;

    /** When set, a host stop also stops an internal transport that was requested;
        otherwise the internal transport takes over. */
    void stopInternalClockOnExternalStop (bool shouldStop) noexcept { stopInternalOnExternalStop.store (shouldStop); }

    /** When set, the internal modes keep their own tempo instead of the host's. */
    void setLinkBpmToSyncMode (bool shouldLink) noexcept { linkBpmToSyncMode.store (shouldLink); }
    bool isBpmLinkedToSyncMode() const noexcept { return linkBpmToSyncMode.load(); }

    /** Back to a stopped clock that follows nothing: grid off (index 19), sync mode Inactive,
        position, counters, transport and next transport state 0, the host-played,
        internal-play and stop-on-host-stop flags cleared. The block size, sample rate, tempo
        and the tempo-link flag stay. Also resets the audio thread's own counters, so it is
        called only while the audio is suspended (an engine reset). */
    void reset() noexcept;

    /** Reports the next grid line as the first one of a playback. */
    void sendGridSyncOnNextCallback() noexcept { nextGridIsFirst.store (true); }

    /** Schedules a transport change at a sample offset of the next block.
        internal: the request comes from the internal transport (a script), not
        the host. Returns whether a change was scheduled. */
    bool requestStateChange (int sampleOffset, bool internal, bool start) noexcept;

    //==============================================================================
    // Queries

    bool isPlaying() const noexcept;
    bool usesInternalClock() const noexcept;

    /** Whether the engine should ask the host for its position at all. */
    bool allowsHostPosition() const noexcept { return syncMode.load() != InternalOnly; }

    /** Whether this block runs the internal transport rather than following the host. */
    bool useInternalPosition (const PositionInfo& hostPosition) const noexcept;

    int getCurrentState() const noexcept { return currentState.load(); }
    int getNextState() const noexcept { return nextState.load(); }
    int64_t getUptime() const noexcept { return uptime; }
    int getSamplesPerGrid() const noexcept { return samplesPerGrid.load(); }
    bool isGridEnabled() const noexcept { return gridEnabled.load(); }
    int getSamplesToNextGrid() const noexcept { return samplesToNextGrid; }

    //==============================================================================
    // Per-block calls (audio thread)

    /** Marks the used position as not playing when the host stopped since the
        previous block, and asks for the Stopped state. */
    void handleHostStop (PositionInfo& usedPosition, const PositionInfo& hostPosition) noexcept;

    /** Runs the internal transport for one block of numSamples. */
    GridEvent advanceInternal (int numSamples, const PositionInfo& position) noexcept;

    /** Follows the host transport for one block of numSamples. */
    GridEvent followHost (const PositionInfo& hostPosition, int numSamples) noexcept;

    /** The internal transport's position: stored tempo, 4/4, uptime in samples, the
        seconds, quarter-note position and start of its bar derived from it, playing
        unless Stopped, at defaultFrameRate. */
    PositionInfo makePositionInfo() const noexcept;

private:
    static bool isInternalMode (int mode) noexcept;
    double gridQuarters() const noexcept;
    static uint16_t toBlockOffset (int64_t offset, int numSamples) noexcept;
    static int64_t toSampleCount (double samples) noexcept;

    /** The uptime of the grid line index lines after the anchor: the sample that holds it. */
    int64_t gridLine (int64_t index) const noexcept;
    void anchorGrid (double position, double length) noexcept;
    /** Moves linesSinceAnchor on to the first line at or after the uptime position. */
    void skipGridLinesBefore (int64_t position) noexcept;
    void updateSamplesToNextGrid() noexcept;

    // Written by the setters (any thread), read by the audio thread.
    std::atomic<bool> gridEnabled { false };
    std::atomic<int> clockGrid { 19 };
    std::atomic<int> syncMode { Inactive };
    std::atomic<int> samplesPerGrid { 1 };
    std::atomic<double> exactGridLength { 1.0 }; ///< samplesPerGrid before it is cut to whole samples
    std::atomic<int> blockSize { 512 };
    std::atomic<bool> internalClockRequested { false };
    std::atomic<bool> stopInternalOnExternalStop { false };
    std::atomic<bool> linkBpmToSyncMode { false };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<int> changeTimestamp { 0 };
    std::atomic<int> currentState { Stopped };
    std::atomic<int> nextState { Stopped };
    std::atomic<bool> nextGridIsFirst { false };

    // Audio thread only. The internal transport's state is sample counts: the grid's lines lie
    // at exact (fractional) grid lengths from an anchor, each in the sample that holds it, so
    // whole-sample lengths add no drift.
    int64_t uptime = 0;
    int samplesToNextGrid = 0;
    int gridCounter = 0;
    double gridAnchor = 0.0;
    double gridAnchorLength = 1.0;
    int64_t linesSinceAnchor = 0;
    bool hostWasPlaying = false;
};

} // namespace quor
