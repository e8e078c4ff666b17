#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>

namespace quor
{

class MidiSequencePlayer;

/** A MIDI player's position for its last audio block, in ticks, for whoever follows the
    player instead of the transport (a metronome). The block is told as up to maxSegments
    pieces: each starts at a sample offset of the block with a tick (a start, a seek, a loop
    wrap or a tempo change begins a new piece) and either plays on at the block's samples per
    tick or is stopped. Ticks are the sequence's (960 a quarter note).

    The clock is shared (reference counted) by the player and its followers, so a follower
    still holds a valid clock when the player is gone; the player detaches it as it dies and a
    detached clock reads as not playing.

    Threads: the player publishes on the audio thread after its block's events; any thread
    reads. Every value is an atomic under a sequence counter: a reader that overlaps a publish
    reads again (a bounded number of times, then sees nothing playing). Neither side allocates
    or blocks.
*/
class PlayerClock : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PlayerClock>;

    static constexpr int maxSegments = 4;

    struct Segment
    {
        int offset = 0;       // first sample of the piece in the block
        double tick = 0.0;    // the player's tick at that sample
        bool playing = false; // false: stopped from here
        bool continues = false; // goes on from the last block's position, without a jump
    };

    struct Block
    {
        int numSamples = 0;
        double samplesPerTick = 1.0;
        int numSegments = 0;
        std::array<Segment, maxSegments> segments {};

        /** Adds a piece at the offset (replacing one that starts at the same offset: it still
            continues when it keeps playing at the same tick, as for a new tempo); a piece past
            the last room is dropped. */
        void add (int offset, double tick, bool playing, bool continues = false) noexcept
        {
            if (numSegments > 0 && segments[(size_t) numSegments - 1].offset >= offset)
            {
                auto& last = segments[(size_t) numSegments - 1];
                const bool stillContinues = last.continues && last.playing && playing && std::abs (last.tick - tick) < 1.0e-6;
                last = { last.offset, tick, playing, stillContinues };
                return;
            }

            if (numSegments < maxSegments)
                segments[(size_t) numSegments++] = { offset, tick, playing, continues };
        }
    };

    /** Audio thread (the player). */
    void publish (const Block& b) noexcept;

    /** Any thread; false (and an empty block) while detached or when a publish kept
        overlapping. */
    bool read (Block& result) const noexcept;

    /** The dying player: from now on the clock reads as not playing. */
    void detach() noexcept { detached.store (true); }
    bool isDetached() const noexcept { return detached.load(); }

private:
    std::atomic<uint32_t> version { 0 };
    std::atomic<bool> detached { false };
    std::atomic<int> numSamples { 0 }, numSegments { 0 };
    std::atomic<double> samplesPerTick { 1.0 };
    std::array<std::atomic<int>, maxSegments> offsets {};
    std::array<std::atomic<double>, maxSegments> ticks {};
    std::array<std::atomic<bool>, maxSegments> playing {}, continues {};
};

/** An effect that can follow a MIDI player's clock instead of the transport: the script
    "MidiPlayer" object finds one by id and connects it. Message or scripting thread. */
class PlayerClockFollower
{
public:
    virtual ~PlayerClockFollower() = default;

    /** Follows the player (null: the transport again). */
    virtual void connectToPlayer (MidiSequencePlayer* player) = 0;

    /** The connected player while it lives, else null. */
    virtual MidiSequencePlayer* getConnectedPlayer() const = 0;
};

} // namespace quor
