/*
 * Hands a player's block position to followers without a lock, and keeps interface views
 * registered as sequence listeners for as long as they need it. PlayerClock::publish and read
 * share a version counter that is odd while a block is being written and even once it is complete.
 * Detaching the clock when the player is destroyed makes later reads fail rather than return old
 * positions.
 */
#include "core/processors/MidiPlayerBaseType.h"

namespace quor
{

MidiSequencePlayer::~MidiSequencePlayer()
{
    clock->detach();
}

// Needs a single writer at a time, because the version is loaded and stored in separate steps
// rather than incremented atomically.
void PlayerClock::publish (const Block& b) noexcept
{
    const auto v = version.load (std::memory_order_relaxed);
    version.store (v + 1, std::memory_order_relaxed);
    // Pairs with the acquire fence in read: a reader that picked up any field written below also
    // sees the changed version in its final check.
    std::atomic_thread_fence (std::memory_order_release);

    numSamples.store (b.numSamples, std::memory_order_relaxed);
    samplesPerTick.store (b.samplesPerTick, std::memory_order_relaxed);
    numSegments.store (b.numSegments, std::memory_order_relaxed);

    for (size_t i = 0; i < (size_t) b.numSegments; ++i)
    {
        offsets[i].store (b.segments[i].offset, std::memory_order_relaxed);
        ticks[i].store (b.segments[i].tick, std::memory_order_relaxed);
        playing[i].store (b.segments[i].playing, std::memory_order_relaxed);
        continues[i].store (b.segments[i].continues, std::memory_order_relaxed);
    }

    version.store (v + 2, std::memory_order_release);
}

bool PlayerClock::read (Block& result) const noexcept
{
    for (int attempt = 0; attempt < 8 && ! detached.load(); ++attempt)
    {
        const auto before = version.load (std::memory_order_acquire);

        // An odd version means a write is under way; skipping it uses up one of the eight
        // attempts, so the loop cannot spin for long.
        if ((before & 1u) != 0)
            continue;

        result.numSamples = numSamples.load (std::memory_order_relaxed);
        result.samplesPerTick = samplesPerTick.load (std::memory_order_relaxed);
        // The fields may still mix two blocks at this point, so the count is clamped before it is
        // used as an index.
        result.numSegments = juce::jlimit (0, maxSegments, numSegments.load (std::memory_order_relaxed));

        for (size_t i = 0; i < (size_t) result.numSegments; ++i)
            result.segments[i] = { offsets[i].load (std::memory_order_relaxed),
                                   ticks[i].load (std::memory_order_relaxed),
                                   playing[i].load (std::memory_order_relaxed),
                                   continues[i].load (std::memory_order_relaxed) };

        std::atomic_thread_fence (std::memory_order_acquire);

        // If the version was 6 before the copy and a publish moved it to 7 or 8 meanwhile, the
        // copy is dropped and tried again.
        if (version.load (std::memory_order_relaxed) == before)
            return true;
    }

    // Clears what a failed attempt left behind, so the caller gets a default block instead of a
    // mixed one.
    result = {};
    return false;
}

MidiSequencePlayer::SequenceListener::~SequenceListener() = default;
MidiSequencePlayer::PlaybackListener::~PlaybackListener() = default;
MidiSequencePlayer::EventRecordProcessor::~EventRecordProcessor() = default;

//==============================================================================
juce::Path MidiPlayerBaseType::TransportPaths::createPath (const juce::String& name)
{
    juce::Path p;

    // Shapes fill a unit square, and names must match exactly; any other name gives an empty path.
    if (name == "Start")
        p.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
    else if (name == "Stop")
        p.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    else if (name == "Record")
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);

    return p;
}

MidiPlayerBaseType::MidiPlayerBaseType (MidiSequencePlayer* p) : player (p), playerRef (p)
{
    if (player != nullptr)
    {
        player->addSequenceListener (this);
        listening = true;
    }
}

MidiPlayerBaseType::~MidiPlayerBaseType()
{
    cancelUpdates();
}

void MidiPlayerBaseType::cancelUpdates()
{
    if (! listening)
        return;

    // Cleared before the removal, so the destructor's call does nothing after an earlier explicit
    // one.
    listening = false;

    if (auto* p = getPlayer())
        p->removeSequenceListener (this);
}

} // namespace quor
