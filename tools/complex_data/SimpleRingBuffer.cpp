/*
 * Carries samples from a writing thread through a ring into a read buffer that displays draw from.
 * Writes fill the ring between beginRingWrite and endRingWrite, which keep ringSequence odd while
 * samples change, and then post a display message; onComplexDataEvent answers it by calling read,
 * which repeats its copy when the sequence moved meanwhile. Writers and readers enter the read
 * side of the data lock and give up when they cannot, while setRingBufferSize and
 * setSamplesPerPeriod take the write side. Property objects limit and store the sizes and turn the
 * read buffer into a path.
 */
#include "SimpleRingBuffer.h"

#include "tools/complex_data/ModPlotter.h"

#include "tools/helpers/FloatSanitizers.h"

#include <limits>
#include <thread>

#if defined(__SANITIZE_THREAD__)
 #define QUOR_RING_TSAN 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  // Kept in an #if of its own: a compiler without __has_feature could not parse the call, even
  // behind a defined test in the same condition.
  #define QUOR_RING_TSAN 1
 #endif
#endif

#if QUOR_RING_TSAN
extern "C" void AnnotateIgnoreReadsBegin (const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd (const char* file, int line);
#endif

namespace quor
{

namespace
{
/** Tells the thread sanitizer to skip this thread's reads while a sequence-checked
    copy runs; it has no model for such optimistic reads. Nothing in other builds. */
struct OverlappingReadScope
{
#if QUOR_RING_TSAN
    OverlappingReadScope() noexcept { AnnotateIgnoreReadsBegin (__FILE__, __LINE__); }
    ~OverlappingReadScope() { AnnotateIgnoreReadsEnd (__FILE__, __LINE__); }
#else
    OverlappingReadScope() noexcept {}
#endif
};
/** The data lock's read side for a writer. A reader entering the same side holds
    the lock's spin flag for a few instructions, which makes a single attempt
    fail, so a writer tries a bounded number of times unless a resize holds the
    write side. */
struct WriterDataLock
{
    explicit WriterDataLock (ReadWriteSpinLock& l) noexcept : lock (l)
    {
        // With the lock off, or inside a resize made by this same thread, there is nothing to
        // enter. entered then stays false, so the destructor releases no read access that was
        // never taken.
        if (! lock.isEnabled() || lock.writeAccessIsLockedByCurrentThread())
        {
            mayWrite = true;
            return;
        }

        for (int attempt = 0; attempt < maxAttempts && ! entered; ++attempt)
        {
            // A resize lasts as long as its allocation, so the writer drops its turn at once
            // instead of using up the attempts.
            if (lock.writeAccessIsLocked())
                return;

            entered = lock.tryEnterRead();
        }

        mayWrite = entered;
    }

    ~WriterDataLock() noexcept
    {
        if (entered)
            lock.exitRead();
    }

    /** As ScopedTryReadLock: also true when the lock is off or the caller resizes. */
    bool ok() const noexcept { return mayWrite; }

    static constexpr int maxAttempts = 1024;
    ReadWriteSpinLock& lock;
    bool entered = false, mayWrite = false;
};
} // namespace

namespace ring_buffer_ids
{
static const juce::Identifier bufferLength ("BufferLength");
static const juce::Identifier numChannels ("NumChannels");
} // namespace ring_buffer_ids

//==============================================================================
bool SimpleRingBuffer::PropertyObject::checkIntProperty (const juce::Identifier& id, int& value)
{
    if (id == ring_buffer_ids::bufferLength)
    {
        const int given = value;
        // The result tells whether the value was already in range: 100 becomes 512 and returns
        // false, 1024 stays and returns true.
        value = juce::jlimit (512, 131072, value);
        return given == value;
    }

    if (id == ring_buffer_ids::numChannels)
    {
        const int given = value;
        value = juce::jlimit (1, 2, value);
        return given == value;
    }

    return false;
}

juce::var SimpleRingBuffer::PropertyObject::getProperty (const juce::Identifier& id) const
{
    // While attached, the ring's real size answers, not the stored one. With this class's limits a
    // BufferLength of 100 is stored as 100, but the ring is made 512 long and 512 is returned.
    if (auto* b = buffer.get())
    {
        if (id == ring_buffer_ids::bufferLength)
            return b->getLength();

        if (id == ring_buffer_ids::numChannels)
            return b->getNumChannels();
    }

    return getStoredProperty (id, {});
}

void SimpleRingBuffer::PropertyObject::setProperty (const juce::Identifier& id, const juce::var& newValue)
{
    // Stored before the buffer is looked up, so an object without one keeps the value;
    // setPropertyObject applies it later to a ring that has no size yet.
    storeProperty (id, newValue);

    auto* b = buffer.get();

    if (b == nullptr)
        return;

    const int v = (int) newValue;

    if (id == ring_buffer_ids::bufferLength && v > 0)
        b->setRingBufferSize (b->getNumChannels(), v, true);
    else if (id == ring_buffer_ids::numChannels && v > 0)
        b->setRingBufferSize (v, b->getLength(), true);
}

juce::Array<juce::Identifier> SimpleRingBuffer::PropertyObject::getPropertyList() const
{
    juce::Array<juce::Identifier> ids;

    for (const auto& p : properties)
        ids.add (p.first);

    return ids;
}

void SimpleRingBuffer::PropertyObject::storeProperty (const juce::Identifier& id, const juce::var& value)
{
    for (auto& p : properties)
    {
        if (p.first == id)
        {
            p.second = value;
            return;
        }
    }

    properties.add ({ id, value });
}

juce::var SimpleRingBuffer::PropertyObject::getStoredProperty (const juce::Identifier& id, const juce::var& defaultValue) const
{
    for (const auto& p : properties)
        if (p.first == id)
            return p.second;

    return defaultValue;
}

juce::Path SimpleRingBuffer::PropertyObject::createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                                         juce::Rectangle<float> targetBounds, double startValue) const
{
    juce::Path p;
    auto* b = buffer.get();

    if (b == nullptr)
        return p;

    const auto& rb = b->getReadBuffer();

    if (rb.getNumChannels() == 0 || rb.getNumSamples() == 0)
        return p;

    const int length = juce::jmin (sampleRange.getLength(), rb.getNumSamples());
    const int width = juce::jmax (1, (int) targetBounds.getWidth());
    // Samples per path point: 65536 samples over 300 pixels give 218.45, so a step of 218 and 301
    // points. A buffer shorter than the width uses 1 and gets fewer points than pixels.
    const int step = juce::jmax (1, juce::roundToInt (std::nearbyint ((double) length / (double) width)));

    const float start = valueRange.getStart();
    const float end = valueRange.getEnd();
    // y grows downwards, so the range is flipped. For a range of 0 ... 1, startValue 0 gives y0 =
    // 1 at the bottom and startValue 1 gives 0 at the top.
    const float y0 = (float) (end - (end - start) * startValue);

    // These two empty sub-paths only stretch the path's bounds to the value range. Without them
    // scaleToFit would blow a quiet signal up to full height; with them a peak of 0.1 in 0 ... 1
    // stays a tenth high.
    p.startNewSubPath (0.0f, start);
    p.startNewSubPath (0.0f, end);
    p.startNewSubPath (0.0f, y0);

    const float* data = rb.getReadPointer (0);

    for (int i = juce::jmax (0, sampleRange.getStart()); i < length; i += step)
    {
        const int n = juce::jmin (step, length - i);
        const auto mm = juce::FloatVectorOperations::findMinAndMax (data + i, n);
        // The value furthest from zero stands for the step, so a short peak survives: a minimum of
        // -0.8 and a maximum of 0.3 give -0.8.
        float v = std::abs (mm.getStart()) > std::abs (mm.getEnd()) ? mm.getStart() : mm.getEnd();
        FloatSanitizers::sanitizeFloat (v);
        p.lineTo ((float) i, end - juce::jlimit (start, end, v));
    }

    p.lineTo ((float) length, y0);

    const auto bounds = p.getBounds();

    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        p.scaleToFit (targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return p;
}

ComplexDataUIBase::EditorBase* SimpleRingBuffer::PropertyObject::createEditor()
{
    return new ModPlotter();
}

//==============================================================================
ComplexDataUIBase::EditorBase* ModPlotterPropertyObject::createEditor()
{
    return new ModPlotter();
}

ModPlotterPropertyObject::ModPlotterPropertyObject (SimpleRingBuffer::WriterBase* w) : PropertyObject (w)
{
    setProperty (ring_buffer_ids::bufferLength, 65536);
    setProperty (ring_buffer_ids::numChannels, 1);
}

bool ModPlotterPropertyObject::checkIntProperty (const juce::Identifier& id, int& value)
{
    if (id == ring_buffer_ids::bufferLength)
    {
        const int given = value;
        // Rounds up to a power of two inside 4096 ... 131072: 5000 becomes 8192, 0 becomes 4096,
        // and 200000 goes to 262144 and back to 131072. Both limits are powers of two, so the
        // clamp keeps that property.
        int v = given > 0 ? juce::nextPowerOfTwo (given) : 4096;
        v = juce::jlimit (4096, 131072, v);
        value = v;
        return juce::isPowerOfTwo (given) && given == v;
    }

    if (id == ring_buffer_ids::numChannels)
    {
        const bool wasOther = value != 1;
        value = 1;
        return wasOther;
    }

    return false;
}

void ModPlotterPropertyObject::transformReadBuffer (juce::AudioBuffer<float>& b)
{
    if (transformFunction && b.getNumChannels() > 0)
    {
        // The function writes through a raw pointer, and a buffer still flagged as cleared would
        // be treated as silence by later AudioBuffer operations.
        b.setNotClear();
        transformFunction (b.getWritePointer (0), b.getNumSamples());
    }
}

//==============================================================================
SimpleRingBuffer::PropertyObject* SimpleRingBuffer::createDisplayObjectForWriter (int typeCode, WriterBase* w)
{
    // The node library's display objects join this list when they are built.
    if (typeCode == ModPlotterPropertyObject::typeCode)
        return new ModPlotterPropertyObject (w);

    return nullptr;
}

SimpleRingBuffer::SimpleRingBuffer()
{
    // The buffer listens to its own channel: the messages its writes post come back to
    // onComplexDataEvent, which fills the read buffer.
    getUpdater().addEventListener (this);
    setPropertyObject (new PropertyObject());
}

SimpleRingBuffer::~SimpleRingBuffer()
{
    // Weak references and the event channel go first, so no later event can start a read into
    // memory that is released below.
    masterReference.clear();
    getUpdater().removeEventListener (this);

    const juce::ScopedLock sl (readLock);
    readBufferVars.clear();
    propertyObject = nullptr;
}

//==============================================================================
bool SimpleRingBuffer::tryLockWriter() noexcept
{
    // A single attempt that never waits. Having one writer at a time is what lets beginRingWrite
    // and endRingWrite raise the sequence with a separate load and store.
    bool expected = false;
    return writerBusy.compare_exchange_strong (expected, true, std::memory_order_acquire);
}

void SimpleRingBuffer::beginRingWrite() noexcept
{
    // Turns the sequence odd, for instance 6 to 7. The fence keeps the sample writes that follow
    // from showing before the odd number, which would let read take a half-written copy for a
    // whole one.
    ringSequence.store (ringSequence.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
}

void SimpleRingBuffer::endRingWrite() noexcept
{
    // Even again, 7 to 8. The release order makes all samples of this write visible to a reader
    // that sees the 8.
    ringSequence.store (ringSequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

void SimpleRingBuffer::resetRing() noexcept
{
    internalBuffer.clear();
    writeIndex.store (0);
    // Moving the read mark up to the write count makes getNumAvailable return 0 while the running
    // total goes on. Callers must be inside a ring write or hold the write side of the data lock.
    samplesReadUpTo.store (samplesWritten.load());
    updateCounter = 0;
    periodReadPosition = 0.0;
    periodWritePosition = 0.0;
}

void SimpleRingBuffer::applyPendingClear() noexcept
{
    if (clearPending.exchange (false))
        resetRing();
}

void SimpleRingBuffer::clear() noexcept
{
    const WriterDataLock sl (getDataLock());

    if (! sl.ok())
        return;

    // Never wait for another writer: leave the clear to its next write.
    if (! tryLockWriter())
    {
        clearPending.store (true);
        return;
    }

    clearPending.store (false);
    beginRingWrite();
    resetRing();
    endRingWrite();
    unlockWriter();
}

void SimpleRingBuffer::writeNormal (const float* const* data, int numChannels, int numSamples) noexcept
{
    const int length = internalBuffer.getNumSamples();
    const int ch = juce::jmin (internalBuffer.getNumChannels(), numChannels);
    const int wi = writeIndex.load (std::memory_order_relaxed);
    // In a ring of 512 with the index at 500, a block of 20 puts 12 samples at 500 ... 511 and the
    // remaining 8 at 0 ... 7, leaving the index at 8.
    const int first = juce::jmin (length - wi, numSamples);

    if (first > 0)
    {
        for (int c = 0; c < ch; ++c)
            juce::FloatVectorOperations::copy (internalBuffer.getWritePointer (c, wi), data[c], first);

        writeIndex.fetch_add (first);
    }

    const int rest = numSamples - first;

    if (rest > 0)
    {
        const int n = juce::jmin (rest, length);

        // A block longer than the ring keeps its most recent samples.
        for (int c = 0; c < ch; ++c)
            juce::FloatVectorOperations::copy (internalBuffer.getWritePointer (c), data[c] + numSamples - n, n);

        writeIndex.store (n % length);
    }
    else if (writeIndex.load() == length)
    {
        // A block that ends exactly at the ring's end leaves the index one past it; it goes back
        // to 0, since the single-value write uses it as a position straight away.
        writeIndex.store (0);
    }

    // Counts samples that were overwritten too, so getNumAvailable can exceed the ring's length
    // after a long pause in reading.
    samplesWritten.fetch_add (numSamples, std::memory_order_relaxed);
}

void SimpleRingBuffer::writePeriodic (const float* const* data, int numChannels, int numSamples) noexcept
{
    const int ch = juce::jmin (internalBuffer.getNumChannels(), numChannels);
    const int length = internalBuffer.getNumSamples();
    // The ring's start holds one period, and the position wraps at the period instead of the
    // ring's end. With a period of 100 and the position at 90, a block of 30 puts a = 10 samples
    // at 90 and b = 20 at 0, and the next position is 20.
    const double period = samplesPerPeriod;
    int remaining = numSamples;

    while (remaining > 0)
    {
        const int s = juce::jmin (remaining, (int) period);

        // A period under one sample gives s = 0; remaining would then never shrink and the loop
        // never end.
        if (s <= 0)
            break;

        const double space = period - periodWritePosition;
        const int a = space < 0.0 ? 0 : juce::jmin ((int) period, remaining, (int) space);
        const int b = juce::jmax (s - a, 0);
        const int writePos = (int) std::floor (periodWritePosition);

        // Keep both copies inside the ring even when a writer's period is too long.
        const int firstCount = juce::jlimit (0, juce::jmax (0, length - writePos), a);
        const int secondCount = juce::jmin (b, length);

        for (int c = 0; c < ch; ++c)
        {
            if (firstCount > 0)
                juce::FloatVectorOperations::copy (internalBuffer.getWritePointer (c, writePos), data[c], firstCount);

            if (secondCount > 0)
                juce::FloatVectorOperations::copy (internalBuffer.getWritePointer (c), data[c] + a, secondCount);
        }

        // fmod keeps the fraction: with a period of 100.5, 90 + 30 becomes 19.5, so rounding to
        // whole samples does not add up to a drift over many periods.
        periodWritePosition = std::fmod ((double) s + periodWritePosition, period);
        remaining -= s;
    }
}

void SimpleRingBuffer::write (const float* const* data, int numChannels, int numSamples) noexcept
{
    const WriterDataLock sl (getDataLock());

    if (! sl.ok())
        return;

    if (internalBuffer.getNumSamples() == 0)
        return;

    // Another writer is inside, so this block is dropped; waiting could stall an audio thread.
    if (! tryLockWriter())
        return;

    beginRingWrite();
    applyPendingClear();

    if (numSamples >= 1)
    {
        if (samplesPerPeriod == -1.0)
            writeNormal (data, numChannels, numSamples);
        else
            writePeriodic (data, numChannels, numSamples);
    }

    endRingWrite();
    unlockWriter();
    // Sent after the writer flag is free, so a write or clear set off by the message is not turned
    // away by it.
    getUpdater().sendDisplayIndexMessage ((float) getNumAvailable());
}

void SimpleRingBuffer::write (const juce::AudioBuffer<float>& source, int startSample) noexcept
{
    const int numChannels = juce::jmin (source.getNumChannels(), maxReadChannels);
    const int numSamples = source.getNumSamples() - startSample;

    if (startSample < 0 || numSamples < 0)
        return;

    const float* channels[maxReadChannels] = {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = source.getReadPointer (c) + startSample;

    write (channels, numChannels, numSamples);
}

void SimpleRingBuffer::write (double value, int numSamples) noexcept
{
    const WriterDataLock sl (getDataLock());

    if (! sl.ok())
        return;

    if (! tryLockWriter())
        return;

    beginRingWrite();
    applyPendingClear();

    const int length = internalBuffer.getNumSamples();
    const int numChannels = internalBuffer.getNumChannels();
    const auto v = (float) value;
    bool shouldPost = true;

    if (numSamples == 1)
    {
        if (length > 0)
        {
            int wi = writeIndex.load (std::memory_order_relaxed);

            for (int c = 0; c < numChannels; ++c)
                internalBuffer.setSample (c, wi, v);

            if (++wi >= length)
                wi = 0;

            writeIndex.store (wi);
        }

        samplesWritten.fetch_add (1, std::memory_order_relaxed);

        // One message per 1025 single-value writes.
        shouldPost = updateCounter == singleValueMessageInterval;
        updateCounter = shouldPost ? 0 : updateCounter + 1;
    }
    else if (numSamples > 1 && length > 0)
    {
        const int wi = writeIndex.load (std::memory_order_relaxed);
        const int first = juce::jmin (length - wi, numSamples);
        // One fill of the whole ring is enough for any longer block, as every slot then holds v:
        // 2000 values from index 500 of 512 fill 12 slots, then all 512, and the index ends at 0.
        const int rest = juce::jmin (numSamples - first, length);

        for (int c = 0; c < numChannels; ++c)
        {
            juce::FloatVectorOperations::fill (internalBuffer.getWritePointer (c, wi), v, first);

            if (rest > 0)
                juce::FloatVectorOperations::fill (internalBuffer.getWritePointer (c), v, rest);
        }

        writeIndex.store (rest > 0 ? rest % length : (wi + first) % length);
        samplesWritten.fetch_add (numSamples, std::memory_order_relaxed);
    }

    endRingWrite();
    unlockWriter();

    if (shouldPost)
        getUpdater().sendDisplayIndexMessage ((float) getNumAvailable());
}

//==============================================================================
int SimpleRingBuffer::getNumAvailable() const noexcept
{
    // The two counters are loaded separately, so a read in between can push the difference below
    // 0; the limits also keep a 64-bit count from overflowing the int.
    return (int) juce::jlimit<int64_t> (0, std::numeric_limits<int>::max(),
                                        samplesWritten.load() - samplesReadUpTo.load());
}

// Takes no lock and may overlap a write, so the result counts only after the sequence check in
// read.
int SimpleRingBuffer::copyRing (juce::AudioBuffer<float>& target, int64_t& writtenAtCopy) const noexcept
{
    const int length = internalBuffer.getNumSamples();
    const int numChannels = juce::jmin (target.getNumChannels(), internalBuffer.getNumChannels());
    const int targetLength = target.getNumSamples();
    writtenAtCopy = samplesWritten.load (std::memory_order_relaxed);

    auto copy = [&] (int c, int destStart, int sourceStart, int num)
    {
        if (num > 0)
            juce::FloatVectorOperations::copy (target.getWritePointer (c, destStart),
                                               internalBuffer.getReadPointer (c, sourceStart), num);
    };

    if (samplesPerPeriod != -1.0)
    {
        const int n = juce::jmin ((int) std::nearbyint (samplesPerPeriod), length, targetLength);

        for (int c = 0; c < numChannels; ++c)
            copy (c, 0, 0, n);

        return numChannels;
    }

    // writeNormal leaves the index equal to the length for a moment, and a copy that overlaps it
    // may see that; the limit keeps both parts inside the ring.
    const int wi = juce::jlimit (0, length, writeIndex.load (std::memory_order_relaxed));

    for (int c = 0; c < numChannels; ++c)
    {
        // Long rings are laid out oldest sample first: shown on 8 slots with the index at 3, slots
        // 3 ... 7 come first and 0 ... 2 follow. Shorter rings are copied as they lie, so the
        // newest sample sits just before the write index.
        if (length >= unwrapThreshold)
        {
            const int tail = juce::jmin (length - wi, targetLength);
            copy (c, 0, wi, tail);
            copy (c, tail, 0, juce::jmin (wi, targetLength - tail));
        }
        else
        {
            copy (c, 0, 0, juce::jmin (length, targetLength));
        }
    }

    return numChannels;
}

int SimpleRingBuffer::read (juce::AudioBuffer<float>& target)
{
    const ReadWriteSpinLock::ScopedTryReadLock sl (getDataLock());

    if (! sl.ok())
        return 0;

    // What the copy leaves untouched keeps the target's values.
    readScratch.setSize (target.getNumChannels(), target.getNumSamples(), false, false, true);

    for (int c = 0; c < target.getNumChannels(); ++c)
        readScratch.copyFrom (c, 0, target, c, 0, target.getNumSamples());

    for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
    {
        const auto sequenceBefore = ringSequence.load (std::memory_order_acquire);

        // An odd sequence means a writer is inside. Yielding lets it finish, and still uses up one
        // attempt.
        if ((sequenceBefore & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }

        int64_t writtenAtCopy = 0;
        int numChannels = 0;

        {
            // The copy may overlap a write on purpose; the sequence check below
            // throws such a copy away, so the race detector must not report it.
            const OverlappingReadScope overlapping;
            numChannels = copyRing (readScratch, writtenAtCopy);
        }

        // Keeps the copy's reads ahead of the second look at the sequence; otherwise a write that
        // began during the copy could go unnoticed.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (ringSequence.load (std::memory_order_relaxed) != sequenceBefore)
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            FloatSanitizers::sanitizeArray (readScratch.getWritePointer (c), readScratch.getNumSamples());
            target.copyFrom (c, 0, readScratch, c, 0, target.getNumSamples());
        }

        if (samplesPerPeriod != -1.0)
        {
            if (const int length = internalBuffer.getNumSamples(); length > 0)
                periodReadPosition = std::fmod (samplesPerPeriod + periodReadPosition, (double) length);

            return 0;
        }

        // Uses the count taken with the copy, so samples written since then stay available. With
        // 3000 written and 2000 read before, the result is 1000.
        const auto previous = samplesReadUpTo.exchange (writtenAtCopy);
        return (int) juce::jlimit<int64_t> (0, std::numeric_limits<int>::max(), writtenAtCopy - previous);
    }

    return 0;
}

void SimpleRingBuffer::prepareReadBuffer (juce::AudioBuffer<float>& target)
{
    const juce::ScopedLock sl (readLock);

    const int numChannels = juce::jmin (internalBuffer.getNumChannels(), maxReadChannels);
    const int length = internalBuffer.getNumSamples();

    // An unchanged size keeps the memory, and with it the vars handed out by getReadBufferVars.
    if (target.getNumChannels() == numChannels && target.getNumSamples() == length)
        return;

    juce::Array<juce::var> newVars;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* vb = new VariantBuffer (length);
        newVars.add (juce::var (vb));
        readChannelPointers[c] = vb->getWritePointer();
    }

    // The new variant buffers own the memory before the target refers to it.
    target.setDataToReferTo (readChannelPointers, numChannels, length);
    readBufferVars.swapWith (newVars);
}

juce::Array<juce::var> SimpleRingBuffer::getReadBufferVars() const
{
    const juce::ScopedLock sl (readLock);
    return readBufferVars;
}

void SimpleRingBuffer::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
    {
        prepareReadBuffer (readBuffer);
        return;
    }

    const juce::ScopedLock sl (readLock);
    read (readBuffer);

    if (propertyObject != nullptr && getReferenceCount() > 1)
        propertyObject->transformReadBuffer (readBuffer);
}

//==============================================================================
void SimpleRingBuffer::setRingBufferSize (int numChannels, int numSamples, bool)
{
    if (propertyObject != nullptr)
    {
        propertyObject->checkIntProperty (ring_buffer_ids::bufferLength, numSamples);
        propertyObject->checkIntProperty (ring_buffer_ids::numChannels, numChannels);
    }

    numChannels = juce::jlimit (0, maxReadChannels, numChannels);
    numSamples = juce::jmax (0, numSamples);

    if (numChannels == getNumChannels() && numSamples == getLength())
        return;

    // Always hold the write side while the ring is replaced, also when asked not to
    // lock or when another thread is resizing: writes and reads on the audio and
    // message threads then skip instead of touching freed memory, and a second
    // resizing thread waits for the first.
    const ReadWriteSpinLock::ScopedWriteLock sl (getDataLock());

    // Another thread may have set the same size while this one waited for the lock.
    if (numChannels == internalBuffer.getNumChannels() && numSamples == internalBuffer.getNumSamples())
        return;

    internalBuffer.setSize (numChannels, numSamples);
    ringChannels.store (numChannels);
    ringLength.store (numSamples);
    resetRing();
    clearPending.store (false);

    prepareReadBuffer (readBuffer);

    // A listener that resizes again from within this message changes the ring but sends no nested
    // message.
    if (! isRedirecting)
    {
        isRedirecting = true;
        getUpdater().sendContentRedirectMessage();
        isRedirecting = false;
    }
}

void SimpleRingBuffer::setSamplesPerPeriod (double samples)
{
    // The write side keeps the period from changing in the middle of a write or a read, both of
    // which look at it more than once.
    const ReadWriteSpinLock::ScopedWriteLock sl (getDataLock());
    samplesPerPeriod = samples;
    periodReadPosition = 0.0;
    periodWritePosition = 0.0;
}

int SimpleRingBuffer::getDisplayLength() const
{
    const int length = getLength();

    if (samplesPerPeriod == -1.0)
        return length;

    return juce::jmin ((int) std::nearbyint (samplesPerPeriod), length);
}

void SimpleRingBuffer::setPropertyObject (PropertyObject* newObject)
{
    propertyObject = newObject;

    if (propertyObject == nullptr)
        return;

    propertyObject->attachToBuffer (this);

    int length = getLength();
    int channels = getNumChannels();
    bool takenFromProperties = false;
    const auto stored = propertyObject->getPropertyList();

    // The stored size counts only for an empty ring; one that already has a length starts from its
    // own.
    if (length == 0 && stored.contains (ring_buffer_ids::bufferLength))
    {
        length = (int) propertyObject->getStoredProperty (ring_buffer_ids::bufferLength, 0);
        takenFromProperties = true;
    }

    if (channels == 0 && stored.contains (ring_buffer_ids::numChannels))
    {
        channels = (int) propertyObject->getStoredProperty (ring_buffer_ids::numChannels, 0);
        takenFromProperties = true;
    }

    bool changed = propertyObject->checkIntProperty (ring_buffer_ids::numChannels, channels);

    if (! changed)
        changed = propertyObject->checkIntProperty (ring_buffer_ids::bufferLength, length);

    if (changed || takenFromProperties)
        setRingBufferSize (channels, length, true);

    getUpdater().sendDisplayIndexMessage (0.0f);
    clear();
}

void SimpleRingBuffer::setupPropertyObject()
{
    // An object of the right type stays, together with the properties stored in it.
    if (propertyObject != nullptr && propertyObject->getTypeCode() == propertyTypeCode)
        return;

    PropertyObject::Ptr newObject (createDisplayObjectForWriter (propertyTypeCode, writer.get()));

    if (newObject == nullptr)
        newObject = new PropertyObject (writer.get());

    setPropertyObject (newObject.get());
}

juce::Array<juce::Identifier> SimpleRingBuffer::getPropertyIds() const
{
    return propertyObject != nullptr ? propertyObject->getPropertyList() : juce::Array<juce::Identifier>();
}

juce::var SimpleRingBuffer::getProperty (const juce::Identifier& id) const
{
    return propertyObject != nullptr ? propertyObject->getProperty (id) : juce::var();
}

void SimpleRingBuffer::setProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (propertyObject != nullptr)
        propertyObject->setProperty (id, newValue);
}

} // namespace quor
