/*
 * Checks how a ring buffer of audio samples takes writes, wraps, hands samples back and tells its
 * displays about changes. Most tests size a ring, write known numbers and read them back through
 * the helpers below, so a wrong position shows up as a wrong value. Others install a property
 * object, which limits the ring's size and can change what displays get, or add a listener and
 * record the events that a resize or write sends. A read also resets the count of new samples, so
 * the order of writes and reads matters in each test that looks at that count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "ComplexDataTestSupport.h"
#include "quor_test/MessagePump.h"
#include "tools/complex_data/SimpleRingBuffer.h"

namespace
{
using namespace quor;
using namespace quor::test::complex_data;
using ET = ComplexDataUIUpdaterBase::EventType;

const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");

// Gives n samples that count up by one from the start value, so a sample's value tells where it
// stood in the written block. Floats hold whole numbers of this size exactly, which is why the
// tests can compare with EXPECT_EQ. The size must not be negative, as it is cast to size_t.
std::vector<float> ramp (int n, float from)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), from);
    return v;
}

// Passes the vector as the single channel of a block write. An empty vector would be a block of
// zero samples.
void writeMono (SimpleRingBuffer& rb, const std::vector<float>& v)
{
    const float* ch[] = { v.data() };
    rb.write (ch, 1, (int) v.size());
}

/** Reads the ring into a buffer of its own size. */
juce::AudioBuffer<float> readAll (SimpleRingBuffer& rb, int* numRead = nullptr)
{
    juce::AudioBuffer<float> target (rb.getNumChannels(), rb.getLength());
    // A new AudioBuffer holds undefined samples, so it is cleared first; whatever the read leaves
    // alone is then zero and not chance memory.
    target.clear();
    // The result is the number of samples written since the previous read, and reading sets that
    // count back to zero. It can be larger than the target, because samples that were already
    // overwritten count too.
    const int n = rb.read (target);
    if (numRead != nullptr)
        *numRead = n;
    return target;
}

TEST (RingBuffer, AFreshBufferIsEmptyAndIgnoresWrites)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    EXPECT_EQ (rb->getNumChannels(), 0);
    EXPECT_EQ (rb->getLength(), 0);
    EXPECT_EQ ((int) rb->getProperty (bufferLengthId), 0);
    EXPECT_DOUBLE_EQ (rb->getSampleRate(), -1.0);
    EXPECT_TRUE (rb->isActive());

    // The value is noted before the write, so the check below compares against the ring's own
    // starting state and not an assumed number.
    const auto before = rb->getUpdater().getLastDisplayValue();
    rb->getUpdater().sendDisplayChangeMessage (ET::DisplayIndex, 0.0, juce::sendNotificationSync, true); // clears the pending slot
    writeMono (*rb, ramp (64, 1.0f));

    EXPECT_EQ (rb->getUpdater().getPendingType(), ET::Idle) << "nothing posted";
    EXPECT_EQ (rb->getUpdater().getLastDisplayValue(), before);
    EXPECT_EQ (rb->toBase64String(), juce::String());
    // An empty ring accepts any text and reports success, but it stays at length zero.
    EXPECT_TRUE (rb->fromBase64String ("anything at all"));
    EXPECT_EQ (rb->getLength(), 0);
}

TEST (RingBuffer, SizesAreClampedByThePropertyObject)
{
    // A requested size and the size the property object turns it into.
    struct Case
    {
        bool plotter;
        int channels, samples, expectedChannels, expectedSamples;
    };

    // The plain object keeps 1 to 2 channels and 512 to 131072 samples, and leaves a length in
    // between alone: 1000 stays 1000. The plotter object has one channel and lengths that are
    // powers of two from 4096 to 131072, rounding up: 5000 becomes 8192, while 0 and 1000 become
    // 4096.
    const Case cases[] = {
        { false, 2, 100, 2, 512 },
        { false, 3, 200000, 2, 131072 },
        { false, 0, 512, 1, 512 },
        { false, 1, 1000, 1, 1000 },
        { true, 2, 5000, 1, 8192 },
        { true, 1, 1000, 1, 4096 },
        { true, 1, 262144, 1, 131072 },
        { true, 1, 0, 1, 4096 },
        { true, 1, 16384, 1, 16384 },
    };

    for (const auto& c : cases)
    {
        SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());

        if (c.plotter)
            rb->setPropertyObject (new ModPlotterPropertyObject());

        rb->setRingBufferSize (c.channels, c.samples, true);
        EXPECT_EQ (rb->getNumChannels(), c.expectedChannels) << c.channels << "x" << c.samples;
        EXPECT_EQ (rb->getLength(), c.expectedSamples) << c.channels << "x" << c.samples;
        EXPECT_EQ ((int) rb->getProperty (bufferLengthId), c.expectedSamples);
        EXPECT_EQ ((int) rb->getProperty (numChannelsId), c.expectedChannels);

        // The read buffer that displays use must follow the ring's corrected size, not the
        // requested one, and there is one script buffer for each channel.
        const auto& readBuffer = rb->getReadBuffer();
        EXPECT_EQ (readBuffer.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (readBuffer.getNumSamples(), c.expectedSamples);
        EXPECT_EQ (rb->getReadBufferVars().size(), c.expectedChannels);
    }
}

TEST (RingBuffer, PlotterPropertyObjectAnswersWhetherAValueWasAcceptable)
{
    ModPlotterPropertyObject p;
    const std::pair<int, bool> lengths[] = { { 4096, true }, { 65536, true }, { 5000, false }, { 2048, false }, { 262144, false }, { -3, false } };

    for (auto [value, acceptable] : lengths)
    {
        // The check takes its value by reference and may correct it, as it does with the channel
        // count below, so a copy goes in and the failure message still prints the value that was
        // asked for.
        int v = value;
        EXPECT_EQ (p.checkIntProperty (bufferLengthId, v), acceptable) << value;
    }

    // The answer means something else here than for a length: true says that the count was
    // changed, so the valid count of 1 answers false and 2 answers true and comes back as 1.
    int channels = 1;
    EXPECT_FALSE (p.checkIntProperty (numChannelsId, channels)) << "an unchanged channel count answers false";
    channels = 2;
    EXPECT_TRUE (p.checkIntProperty (numChannelsId, channels));
    EXPECT_EQ (channels, 1);

    int other = 7;
    EXPECT_FALSE (p.checkIntProperty ("Other", other));
    EXPECT_EQ (other, 7);
    EXPECT_TRUE (p.queryDisplayFlag());
    EXPECT_EQ (p.getTypeCode(), 1000);
}

TEST (RingBuffer, InstallingThePlotterObjectSizesAFreshBuffer)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setPropertyObject (new SimpleRingBuffer::PropertyObject());
    EXPECT_EQ (rb->getLength(), 0) << "a plain object leaves the buffer empty";

    // The type code is set first, as setupPropertyObject picks the object by it. The plotter
    // object then gives the empty ring its default size of one channel and 65536 samples.
    rb->setPropertyTypeCode (1000);
    rb->setupPropertyObject();
    EXPECT_EQ (rb->getPropertyObject()->getTypeCode(), 1000);
    EXPECT_EQ (rb->getNumChannels(), 1);
    EXPECT_EQ (rb->getLength(), 65536);

    // A code whose display object is not available falls back to a plain object.
    SimpleRingBuffer::WriterBase writer;
    rb->setWriter (&writer);
    rb->setPropertyTypeCode (3002);
    rb->setupPropertyObject();
    EXPECT_EQ (rb->getPropertyObject()->getTypeCode(), 0);
    EXPECT_EQ (rb->getWriter(), &writer);
}

TEST (RingBuffer, RepeatingTheCurrentSizeChangesNothing)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    RecordingListener listener;
    rb->addEventListener (&listener);

    rb->setRingBufferSize (1, 1024);
    EXPECT_EQ (listener.count (ET::ContentRedirected), 1);

    writeMono (*rb, ramp (10, 1.0f));
    rb->setRingBufferSize (1, 1024);
    EXPECT_EQ (listener.count (ET::ContentRedirected), 1) << "no second event";

    // The ring is shorter than 4096 and is read as stored, so the tenth sample of a ramp from 1 is
    // still 10 at index 9. A clear would have left 0 there.
    auto data = readAll (*rb);
    EXPECT_EQ (data.getSample (0, 9), 10.0f) << "and no clear";
    rb->removeEventListener (&listener);
}

TEST (RingBuffer, BlocksWrapAroundTheRingEnd)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setRingBufferSize (1, 1024);

    // The first block fills 0 to 899. Of the next 300 samples, 124 fit in 900 to 1023 and the
    // other 176 go to 0 to 175, so index 176 still holds the old -1.
    writeMono (*rb, std::vector<float> (900, -1.0f));
    writeMono (*rb, ramp (300, 1.0f));

    int numRead = 0;
    auto data = readAll (*rb, &numRead); // below 4096 the ring is shown as it lies
    EXPECT_EQ (numRead, 1200);

    EXPECT_EQ (data.getSample (0, 899), -1.0f);
    EXPECT_EQ (data.getSample (0, 900), 1.0f);
    EXPECT_EQ (data.getSample (0, 1023), 124.0f);
    EXPECT_EQ (data.getSample (0, 0), 125.0f);
    EXPECT_EQ (data.getSample (0, 175), 300.0f);
    EXPECT_EQ (data.getSample (0, 176), -1.0f);

    // The write position is now 176: the next sample lands there.
    writeMono (*rb, { 42.0f });
    EXPECT_EQ (readAll (*rb).getSample (0, 176), 42.0f);
}

TEST (RingBuffer, ABlockEndingAtTheRingEndRestartsAtZero)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setRingBufferSize (1, 512);

    // Exactly 512 samples bring the write position to the end, which must become 0 and not 512, or
    // the next sample would land outside the ring.
    writeMono (*rb, std::vector<float> (512, 1.0f));
    writeMono (*rb, { 7.0f });

    auto data = readAll (*rb);
    EXPECT_EQ (data.getSample (0, 0), 7.0f);
    EXPECT_EQ (data.getSample (0, 1), 1.0f);
}

TEST (RingBuffer, ABlockLongerThanTheRingKeepsItsNewestSamplesInOrder)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setRingBufferSize (1, 4096);
    // A short block first moves the write position off zero, so the long block has to be placed
    // correctly from the middle of the ring.
    writeMono (*rb, ramp (100, 0.0f));
    writeMono (*rb, ramp (10000, 1.0f));

    int numRead = 0;
    auto data = readAll (*rb, &numRead);
    EXPECT_EQ (numRead, 10100);

    // The last 4096 of the values 1 to 10000 remain, 5905 to 10000. A ring of this length is read
    // oldest first, so they come out in order from index 0.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (data.getSample (0, i), (float) (10000 - 4096 + 1 + i)) << i;
}

TEST (RingBuffer, LongRingsReadOldestFirstShortOnesAsStored)
{
    for (int length : { 8192, 2048 })
    {
        SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
        rb->setRingBufferSize (1, length);
        // With 2048 samples the values 2048 to 2147 overwrite indices 0 to 99, and index 100 keeps
        // its 100. With 8192 the read starts at the oldest value, 100, and ends at 8291.
        writeMono (*rb, ramp (length + 100, 0.0f)); // wraps by 100

        auto data = readAll (*rb);

        if (length >= SimpleRingBuffer::unwrapThreshold)
        {
            EXPECT_EQ (data.getSample (0, 0), 100.0f);
            EXPECT_EQ (data.getSample (0, length - 1), (float) (length + 99));
        }
        else
        {
            EXPECT_EQ (data.getSample (0, 0), (float) length);
            EXPECT_EQ (data.getSample (0, 100), 100.0f);
        }
    }
}

TEST (RingBuffer, AReadReturnsTheSamplesWrittenSinceThePreviousOne)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setRingBufferSize (2, 512);

    std::vector<float> left (100, 0.5f), right (100, -0.5f);
    const float* ch[] = { left.data(), right.data() };
    rb->write (ch, 2, 100);
    // The two writes add up to 128 samples for the next read, and index 127 is the last sample of
    // the second one.
    rb->write (ch, 2, 28);

    int n = 0;
    auto data = readAll (*rb, &n);
    EXPECT_EQ (n, 128);
    EXPECT_EQ (data.getSample (1, 127), -0.5f);
    readAll (*rb, &n);
    EXPECT_EQ (n, 0);
}

TEST (RingBuffer, NonFiniteAndDenormalSamplesReadAsZero)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setRingBufferSize (1, 512);

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(), 0.25f };
    // Bad samples are replaced and not dropped: the 0.25 after them must keep its place at index
    // 4.
    writeMono (*rb, std::vector<float> (std::begin (bad), std::end (bad)));

    auto data = readAll (*rb);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (data.getSample (0, i), 0.0f) << i;
    EXPECT_EQ (data.getSample (0, 4), 0.25f);
}

TEST (RingBuffer, SingleValueWritesPostOncePer1025)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setRingBufferSize (1, 512);
    // Sets a known display value of 0, against which the loop notices the first post as a change.
    rb->getUpdater().sendDisplayIndexMessage (0.0f);

    int posts = 0;
    float last = rb->getUpdater().getLastDisplayValue();

    for (int i = 0; i < 2050; ++i)
    {
        rb->write (0.5, 1);
        const auto now = rb->getUpdater().getLastDisplayValue();
        // A post is counted when the display value changes. The value is a growing count, so two
        // posts in a row never look alike: 2050 writes post at 1025 and at 2050.
        posts += now != last ? 1 : 0;
        last = now;
    }

    EXPECT_EQ (posts, 2);
    EXPECT_FLOAT_EQ (last, 2050.0f) << "the value posted is the count since the last read";

    // Runs post every time and wrap like blocks.
    rb->write (2.0, 600);
    EXPECT_FLOAT_EQ (rb->getUpdater().getLastDisplayValue(), 2650.0f);
    auto data = readAll (*rb);
    EXPECT_EQ (data.getSample (0, 0), 2.0f);
    EXPECT_EQ (data.getSample (0, 511), 2.0f);
}

TEST (RingBuffer, PeriodicModeCopiesOneRoundedPeriod)
{
    // A period that ends in one half is rounded to the even neighbour: 100.5 gives 100 and 101.5
    // gives 102.
    const std::pair<double, int> cases[] = { { 100.5, 100 }, { 101.5, 102 } };

    for (auto [period, expected] : cases)
    {
        SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
        rb->setRingBufferSize (1, 512);
        rb->setSamplesPerPeriod (period);
        writeMono (*rb, std::vector<float> (200, 1.0f));

        juce::AudioBuffer<float> target (1, 512);
        // The fill value of -5 is neither a written sample nor silence, so it shows which part of
        // the target the read left untouched.
        juce::FloatVectorOperations::fill (target.getWritePointer (0), -5.0f, 512);
        // In this mode the read answers 0 even though 200 samples were written, so the result
        // can't be used to tell whether there is new data.
        EXPECT_EQ (rb->read (target), 0) << period;
        EXPECT_EQ (rb->getDisplayLength(), expected);
        EXPECT_NE (target.getSample (0, expected - 1), -5.0f) << period;
        EXPECT_EQ (target.getSample (0, expected), -5.0f) << period << ": copies exactly one rounded period";
        EXPECT_EQ (target.getSample (0, 99), 1.0f);
    }
}

TEST (RingBuffer, PropertyChangesResizeOnlyForPositiveValues)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setRingBufferSize (1, 1024);

    rb->setProperty (bufferLengthId, 4096);
    EXPECT_EQ (rb->getLength(), 4096);

    // A length of 0 is stored as the property's value but does not resize the ring, so the stored
    // property and the real length can differ.
    rb->setProperty (bufferLengthId, 0);
    EXPECT_EQ (rb->getLength(), 4096);
    EXPECT_EQ ((int) rb->getPropertyObject()->getStoredProperty (bufferLengthId, -1), 0);

    rb->setProperty (numChannelsId, 2);
    EXPECT_EQ (rb->getNumChannels(), 2);
    EXPECT_TRUE (rb->getPropertyIds().contains ("BufferLength"));

    rb->setProperty ("Colour", "red");
    EXPECT_EQ (rb->getProperty ("Colour").toString(), "red");
}

TEST (RingBuffer, AResizeFromInsideItsOwnRedirectionSendsNoSecondEvent)
{
    // Resizes the ring from within the event that reports a resize. The length check makes it do
    // so once, or each event would ask for another resize.
    struct Resizer : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ET t, juce::var) override
        {
            if (t != ET::ContentRedirected)
                return;
            ++redirects;
            if (buffer->getLength() == 1024)
                buffer->setRingBufferSize (1, 2048);
        }
        SimpleRingBuffer* buffer = nullptr;
        int redirects = 0;
    };

    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    Resizer resizer;
    resizer.buffer = rb.get();
    rb->addEventListener (&resizer);

    rb->setRingBufferSize (1, 1024);
    // The inner resize to 2048 takes effect, ring and read buffer alike, but the listener is not
    // called again for it.
    EXPECT_EQ (resizer.redirects, 1);
    EXPECT_EQ (rb->getLength(), 2048);
    EXPECT_EQ (rb->getReadBuffer().getNumSamples(), 2048);
    // The listener is declared after the ring and so is destroyed before it; it is removed while
    // both still exist.
    rb->removeEventListener (&resizer);
}

TEST (RingBuffer, PostedWritesRefreshTheReadBufferBeforeDisplaysHearOfThem)
{
    struct Display : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ET t, juce::var) override
        {
            if (t != ET::DisplayIndex)
                return;
            // The read buffer is shared with whatever refreshes it, so the lock is held while
            // looking at it. The last sample is taken because it is the newest one once the ring
            // is full.
            const juce::ScopedLock sl (buffer->getReadLock());
            seen = buffer->getReadBuffer().getSample (0, buffer->getLength() - 1);
        }
        SimpleRingBuffer* buffer = nullptr;
        float seen = 0.0f;
    };

    PooledUIUpdater interfaceUpdater;
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setGlobalUIUpdater (&interfaceUpdater);
    rb->setRingBufferSize (1, 8192);

    Display display;
    display.buffer = rb.get();
    rb->addEventListener (&display);

    writeMono (*rb, ramp (8192, 1.0f));
    // The display hears of the write through the message loop, so the test has to pump it. The
    // written values start at 1, so anything other than 0 means that the event has come.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return display.seen != 0.0f; }, 1000));
    EXPECT_EQ (display.seen, 8192.0f);

    // Script buffers see the same memory without a copy.
    auto vars = rb->getReadBufferVars();
    ASSERT_EQ (vars.size(), 1);
    EXPECT_EQ (VariantBuffer::fromVar (vars[0])->getReadPointer(), rb->getReadBuffer().getReadPointer (0));
    rb->removeEventListener (&display);
}

TEST (RingBuffer, PlotterTransformRunsOnFreshReadsOfASharedBuffer)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    auto* plotter = new ModPlotterPropertyObject();
    // Doubling shows how often the transform ran: 0.25 becomes 0.5 after one run and would be 1
    // after two.
    plotter->transformFunction = [] (float* d, int n) { juce::FloatVectorOperations::multiply (d, 2.0f, n); };
    rb->setPropertyObject (plotter);
    SimpleRingBuffer::Ptr secondOwner (rb);

    writeMono (*rb, std::vector<float> (65536, 0.25f));
    // Sent synchronously, so the read buffer is refreshed before the next line and no message loop
    // is needed.
    rb->getUpdater().sendDisplayIndexMessage (1.0f, juce::sendNotificationSync, true);

    const juce::ScopedLock sl (rb->getReadLock());
    EXPECT_EQ (rb->getReadBuffer().getSample (0, 100), 0.5f);
}

TEST (RingBuffer, PathSpansTheValueRangeAndFillsTheTarget)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    EXPECT_TRUE (rb->getPropertyObject()->createPath ({ 0, 512 }, { -1.0f, 1.0f }, { 0, 0, 100, 50 }, 0.0).isEmpty())
        << "an empty buffer gives no path";
    rb->setRingBufferSize (1, 512);

    std::vector<float> half (512, 0.0f);
    half[256] = 0.5f;
    writeMono (*rb, half);
    rb->getUpdater().sendDisplayIndexMessage (1.0f, juce::sendNotificationSync, true);

    // The samples span only 0 to 0.5, a quarter of the range from -1 to 1, which would be 12.5 of
    // the 50 in height. Bounds that fill the target show that the path is scaled by the value
    // range and not by the data.
    const auto path = rb->getPropertyObject()->createPath ({ 0, 512 }, { -1.0f, 1.0f }, { 10, 20, 100, 50 }, 0.5);
    const auto b = path.getBounds();
    EXPECT_NEAR (b.getX(), 10.0f, 1e-3);
    EXPECT_NEAR (b.getY(), 20.0f, 1e-3);
    EXPECT_NEAR (b.getWidth(), 100.0f, 1e-3);
    EXPECT_NEAR (b.getHeight(), 50.0f, 1e-3);
}

} // namespace
