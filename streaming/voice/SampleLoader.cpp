/*
 * Streams what follows a sound's in-memory head: the audio thread asks for chunks by key, the
 * loading thread reads them into two slots, and playback takes its samples from the head or a
 * slot. Starting a note, jumping to the release and resetting all raise the generation, which
 * outdates the keys made before, so the audio thread has no fill to cancel or wait for. A read of
 * a streamed segment ends by storing the keys wanted next and queueing the job. The job reads
 * those chunks under the buffer lock and publishes each key only after its samples are written.
 */
#include "streaming/voice/SampleLoader.h"

namespace quor
{

namespace sample_loader_detail
{
// A key holds the chunk in its low 40 bits and the generation in the 22 bits above. A valid key is
// therefore never negative, and -1 can mark a slot that holds or wants nothing.
constexpr juce::int64 chunkMask = ((juce::int64) 1 << 40) - 1;
constexpr juce::int64 generationMask = ((juce::int64) 1 << 22) - 1;

juce::int64 generationOf (juce::int64 key) noexcept { return key >> 40; }
juce::int64 chunkOf (juce::int64 key) noexcept { return key & chunkMask; }

// A mono source feeds both channels, as the channel index is held at the source's last one.
void copyTwoChannels (juce::AudioBuffer<float>& dest, int destStart, const juce::AudioBuffer<float>& source, juce::int64 sourceStart, int numSamples) noexcept
{
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::copy (dest.getWritePointer (c, destStart),
                                           source.getReadPointer (juce::jmin (c, source.getNumChannels() - 1), (int) sourceStart),
                                           numSamples);
}

void clearTwoChannels (juce::AudioBuffer<float>& dest, int destStart, int numSamples) noexcept
{
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::clear (dest.getWritePointer (c, destStart), numSamples);
}
} // namespace sample_loader_detail

SampleLoader::SampleLoader (SampleThreadPool* p) : Job ("Sample Loader"), pool (p)
{
    setBufferSize (defaultBufferSize);
}

SampleLoader::~SampleLoader() = default;

// Both keys go back to -1 because the old contents are gone and chunk numbers depend on the size.
// The lock keeps a running fill from writing into a buffer while it is reallocated.
void SampleLoader::setBufferSize (int numSamples)
{
    numSamples = juce::jlimit (64, 1 << 22, numSamples);
    const juce::ScopedLock sl (bufferLock);

    for (auto& s : slots)
    {
        s.buffer.setSize (2, numSamples);
        s.loaded.store (-1);
        s.requested.store (-1);
    }

    bufferSize.store (numSamples);
}

int SampleLoader::getBufferSize() const
{
    const juce::ScopedLock sl (bufferLock);
    return bufferSize.load();
}

// runJob holds this lock for its whole run, so getting it means that a fill which was under way
// has ended.
void SampleLoader::waitForRunningFill() const
{
    const juce::ScopedLock sl (bufferLock);
}

//==============================================================================
int SampleLoader::getHeadLength() const noexcept
{
    auto* s = sound.load();

    if (s == nullptr)
        return 0;

    return releaseSegment.load() ? s->getReleaseBuffer().getNumSamples() : s->getHeadLength();
}

juce::int64 SampleLoader::getSegmentLength() const noexcept
{
    auto* s = sound.load();

    if (s == nullptr)
        return 0;

    if (releaseSegment.load())
        return juce::jmax ((juce::int64) 0, s->getSampleEnd() - s->getReleaseStart());

    return s->isLooping() ? -1 : s->getSampleLength();
}

// The generation is raised before the sound changes. A fill that still works for an old key but
// already picks up the new sound then fails the generation check at its end and is not published.
void SampleLoader::startNote (StreamingSamplerSound* newSound, juce::int64 startPosition) noexcept
{
    generation.store ((generation.load() + 1) & sample_loader_detail::generationMask);
    releaseSegment.store (false);
    sound.store (newSound);
    requestAround (startPosition);
}

// Needs the sound of the running note and does nothing without a release start. As in startNote
// the generation goes first, so a fill that sees the new segment flag with an old key is dropped.
void SampleLoader::jumpToRelease (juce::int64 position) noexcept
{
    auto* s = sound.load();

    if (s == nullptr || ! s->hasReleaseStart())
        return;

    generation.store ((generation.load() + 1) & sample_loader_detail::generationMask);
    releaseSegment.store (true);
    requestAround (juce::jmax ((juce::int64) 0, position));
}

void SampleLoader::reset() noexcept
{
    generation.store ((generation.load() + 1) & sample_loader_detail::generationMask);
    sound.store (nullptr);
    releaseSegment.store (false);

    for (auto& s : slots)
        s.requested.store (-1);
}

// Requests of an earlier generation do not count, as runJob skips them and they would stay pending
// for good.
bool SampleLoader::hasPendingRequests() const noexcept
{
    const auto g = generation.load();

    for (auto& s : slots)
    {
        const auto r = s.requested.load();

        if (r >= 0 && sample_loader_detail::generationOf (r) == g && s.loaded.load() != r)
            return true;
    }

    return false;
}

void SampleLoader::request (juce::int64 chunk) noexcept
{
    // Even and odd chunks have a slot each: chunk 5 goes to slot 1 and takes the place of chunk 3.
    auto& slot = slots[chunk & 1];
    const auto key = makeKey (generation.load(), chunk);

    if (slot.loaded.load() == key || slot.requested.load() == key)
        return;

    // The key is stored before the job is queued, so that a run which starts at once already finds
    // it.
    slot.requested.store (key);

    if (pool != nullptr)
        pool->addJob (this);
}

// Synchronous mode requests nothing, since copy reads missing chunks itself. With a head of 8192
// and buffers of 4096, position 13000 lies in chunk 1; chunk 2 starts at 16384 and is requested
// too if the segment is longer than that or loops. A position inside the head asks for chunks 0
// and 1.
void SampleLoader::requestAround (juce::int64 position) noexcept
{
    auto* s = sound.load();

    if (s == nullptr || synchronous.load() || (! releaseSegment.load() && s->isEntireSampleLoaded()))
        return;

    const auto head = (juce::int64) getHeadLength();
    const auto length = getSegmentLength();
    const auto bs = (juce::int64) bufferSize.load();

    if (length >= 0 && head >= length)
        return;

    const auto chunk = position < head ? 0 : (position - head) / bs;
    request (chunk);

    if (length < 0 || head + (chunk + 1) * bs < length)
        request (chunk + 1);
}

void SampleLoader::fill (Slot& slot, juce::int64 key) noexcept
{
    auto* s = sound.load();

    if (s == nullptr)
        return;

    // The slot's own size is used, which cannot change here as the callers hold the buffer lock.
    const auto bs = slot.buffer.getNumSamples();
    const auto start = (juce::int64) getHeadLength() + sample_loader_detail::chunkOf (key) * (juce::int64) bs;

    if (releaseSegment.load())
        s->readRelease (slot.buffer, 0, start, bs);
    else
        s->readLogical (slot.buffer, 0, start, bs);

    // A note that started meanwhile has its own requests: this fill is dropped.
    if (sample_loader_detail::generationOf (key) == generation.load())
        slot.loaded.store (key);
}

// A request that arrives during the run queues the job again, so one pass over the slots is enough
// and the job can always report that it has finished.
SampleThreadPool::Job::JobStatus SampleLoader::runJob()
{
    const juce::ScopedLock sl (bufferLock);
    const auto t0 = juce::Time::getMillisecondCounterHiRes();

    for (auto& slot : slots)
    {
        const auto key = slot.requested.load();

        if (key >= 0 && key != slot.loaded.load() && sample_loader_detail::generationOf (key) == generation.load())
            fill (slot, key);
    }

    diskMilliseconds.store (diskMilliseconds.load() + juce::Time::getMillisecondCounterHiRes() - t0);
    return jobHasFinished;
}

//==============================================================================
bool SampleLoader::getContiguous (juce::int64 position, int numSamples, const float*& left, const float*& right) noexcept
{
    auto* s = sound.load();

    if (s == nullptr || position < 0 || numSamples <= 0 || synchronous.load())
        return false;

    const bool release = releaseSegment.load();
    const auto end = position + numSamples;
    const auto length = getSegmentLength();

    // A range that runs past the segment's end is left to copy.
    if (length >= 0 && end > length)
        return false;

    auto pointTo = [&left, &right] (const juce::AudioBuffer<float>& b, juce::int64 offset) {
        left = b.getReadPointer (0, (int) offset);
        right = b.getReadPointer (juce::jmin (1, b.getNumChannels() - 1), (int) offset);
    };

    if (! release && s->isEntireSampleLoaded())
    {
        // The whole range is the preload, unless a loop or the reversal maps it elsewhere
        // or it is held as 16-bit integers.
        if (s->isLooping() || s->isReversed() || s->isPreload16Bit() || end > s->getPreloadLength())
            return false;

        pointTo (s->getPreloadBuffer(), position);
        return true;
    }

    const auto head = (juce::int64) getHeadLength();

    if (end <= head)
    {
        if (! release && s->isPreload16Bit())
            return false;

        pointTo (release ? s->getReleaseBuffer() : s->getPreloadBuffer(), position);
        requestAround (nextPassStart (position, end));
        return true;
    }

    // A range that starts in the head and ends in a chunk lies in two buffers, so it has to be
    // copied.
    if (position < head)
        return false;

    const auto bs = (juce::int64) bufferSize.load();
    const auto chunk = (position - head) / bs;
    const auto offset = (position - head) % bs;
    auto& slot = slots[chunk & 1];

    if (offset + numSamples > bs || slot.loaded.load() != makeKey (generation.load(), chunk) || slot.buffer.getNumSamples() != (int) bs)
        return false;

    // The request goes by nextPassStart so that it does not give away the slot just handed out.
    // With a head of 8192 and buffers of 4096, a read of [12200, 12288) asks around 12285, still
    // chunk 0; asking around 12288 would want chunk 2 in the same slot.
    pointTo (slot.buffer, offset);
    requestAround (nextPassStart (position, end));
    return true;
}

void SampleLoader::copy (juce::AudioBuffer<float>& dest, int destStart, juce::int64 position, int numSamples) noexcept
{
    using namespace sample_loader_detail;

    auto* s = sound.load();

    if (s == nullptr)
    {
        clearTwoChannels (dest, destStart, numSamples);
        return;
    }

    const bool release = releaseSegment.load();

    if (! release && s->isEntireSampleLoaded())
    {
        s->readLogical (dest, destStart, position, numSamples);
        return;
    }

    const auto head = (juce::int64) getHeadLength();
    const auto& releaseBuffer = s->getReleaseBuffer();
    const auto bs = (juce::int64) bufferSize.load();
    const auto g = generation.load();
    const auto first = position;
    const auto end = position + numSamples;
    const auto length = getSegmentLength();

    // Each turn handles one piece that lies in a single place. With a head of 8192, 100 samples
    // from 8150 give 42 from the head and 58 from the start of chunk 0. Positions before the
    // segment or past its end read as silence.
    while (numSamples > 0)
    {
        int run = numSamples;

        if (position < 0)
        {
            run = (int) juce::jmin ((juce::int64) run, -position);
            clearTwoChannels (dest, destStart, run);
        }
        else if (length >= 0 && position >= length)
        {
            clearTwoChannels (dest, destStart, run);
        }
        else if (position < head)
        {
            run = (int) juce::jmin ((juce::int64) run, head - position);

            if (release)
                copyTwoChannels (dest, destStart, releaseBuffer, position, run);
            else
                s->copyPreload (dest, destStart, (int) position, run);
        }
        else
        {
            const auto chunk = (position - head) / bs;
            const auto offset = (position - head) % bs;
            auto& slot = slots[chunk & 1];
            const auto key = makeKey (g, chunk);
            run = (int) juce::jmin ((juce::int64) run, bs - offset);

            if (slot.loaded.load() != key && synchronous.load())
            {
                // fill must run under the lock, as the loading thread may be writing to the same
                // slot.
                const juce::ScopedLock sl (bufferLock);
                slot.requested.store (key);
                fill (slot, key);
            }

            // The size is compared as well, because offsets worked out with another buffer size
            // would point to the wrong samples.
            if (slot.loaded.load() == key && slot.buffer.getNumSamples() == (int) bs)
            {
                copyTwoChannels (dest, destStart, slot.buffer, offset, run);
            }
            else
            {
                clearTwoChannels (dest, destStart, run);
                // Counts one underrun for each missing piece, not for each sample.
                numUnderruns.fetch_add (1);
            }
        }

        destStart += run;
        position += run;
        numSamples -= run;
    }

    // Requests come after the copying: asking for the next chunk lets the loading thread overwrite
    // the other slot, from which this read may have taken its first samples.
    requestAround (nextPassStart (first, end));
}

} // namespace quor
