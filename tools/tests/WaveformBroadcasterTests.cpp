/*
 * Drives a waveform broadcaster and its displays through a small test subclass that hands out
 * pointers to its own float vectors. A display asks for one table by index and turns it into a
 * path, which the tests read back column by column. Expected heights follow mid - value *
 * normalise * half height, where the half height is one pixel less than half the component's.
 * Later tests change the tables and check what reaches a display through the timer, or a ring
 * buffer through its property object. The last one deletes the broadcaster before its display.
 */
#include "quor_test/MessagePump.h"
#include "tools/complex_data/Table.h"
#include "tools/complex_data/WaveformComponent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quor;

namespace waveform_tests
{
/** A broadcaster with two tables of its own. */
struct TwoTables : public WaveformComponent::Broadcaster
{
    std::vector<float> first { 0.0f, 1.0f, 0.0f, -1.0f }, second;
    // Not 1, so that a display which forgets the factor fails: a value of 1 rises only half of the
    // half height.
    float normalise = 0.5f;

    // The pointer refers to the vector's own storage, so assigning a new table can leave an
    // earlier pointer dangling.
    void getWaveformTable (int index, float const** values, int& n, float& norm) override
    {
        auto& t = index == 0 ? first : second;

        // An index past 1 leaves the outputs as the caller set them.
        if (index > 1)
            return;

        *values = t.data();
        n = (int) t.size();
        norm = normalise;
    }

    int getNumWaveformTables() const override { return 2; }
};

/** The y of every pixel column of the path (the first sub-path point at x = i). */
std::vector<float> columnValues (const juce::Path& p, int width)
{
    // NaN marks a column without a point. It also fails EXPECT_NEAR, so a gap in the path cannot
    // pass unnoticed.
    std::vector<float> ys ((size_t) width, std::numeric_limits<float>::quiet_NaN());
    juce::Path::Iterator it (p);
    bool first = true;

    while (it.next())
    {
        if (first) // the start at (0, mid)
        {
            first = false;
            continue;
        }

        const int x = juce::roundToInt (it.x1);

        // The first line end in a column wins; later ones there, and points at x = width, are
        // ignored. The range check must come before the indexing.
        if (it.elementType == juce::Path::Iterator::lineTo && juce::isPositiveAndBelow (x, width) && std::isnan (ys[(size_t) x]))
            ys[(size_t) x] = it.y1;
    }

    return ys;
}
} // namespace waveform_tests

TEST (WaveformBroadcaster, DisplaysTakeTheirTableAndDrawItAcrossTheWidth)
{
    using namespace waveform_tests;
    TwoTables b;
    WaveformComponent display (&b, 0);
    display.setSize (8, 42); // two columns per value, mid 21, half height 20

    EXPECT_EQ (display.getNumTableValues(), 4);
    EXPECT_EQ (b.getNumWaveformListeners(), 1);

    const auto ys = columnValues (display.getPath(), 8);
    // Column i reads position i * 4 / 8: column 1 lies halfway between 0 and 1. Column 7 lies
    // between the last value and the first, (-1 + 0) / 2 = -0.5, so the table wraps round.
    const float interpolated[] = { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f };

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (ys[(size_t) i], 21.0f - interpolated[i] * 0.5f * 20.0f, 1.0e-5) << i;

    // Stepped tables take the nearest lower value; the display function comes first.
    b.setTableInterpolation (0);
    b.setDisplayFunction ([] (float v) { return 2.0f * v; });
    display.rebuildPath();
    const auto stepped = columnValues (display.getPath(), 8);
    // Column 1 is at position 0.5 and takes value 0; column 3 is at 1.5 and takes value 1, doubled
    // to 2, giving y = 1. Interpolation would put both at 11.
    EXPECT_NEAR (stepped[1], 21.0f, 1.0e-5);
    EXPECT_NEAR (stepped[3], 21.0f - 2.0f * 0.5f * 20.0f, 1.0e-5);

    // A table index beyond the broadcaster's tables never gets one; a bypassed display is empty.
    WaveformComponent beyond (&b, 5);
    beyond.setSize (8, 42);
    EXPECT_EQ (beyond.getNumTableValues(), 0);
    EXPECT_TRUE (beyond.getPath().isEmpty());

    display.setBypassed (true);
    EXPECT_TRUE (display.getPath().isEmpty());

    // A table of one value in interpolation mode interpolates it with itself.
    b.second = { 0.25f };
    b.setTableInterpolation (1);
    // Without the doubling function the expected height is 11 - 1.25 = 9.75.
    b.setDisplayFunction (nullptr);
    WaveformComponent single (&b, 1);
    single.setSize (4, 22);
    for (float y : columnValues (single.getPath(), 4))
        EXPECT_NEAR (y, 11.0f - 0.25f * 0.5f * 10.0f, 1.0e-5);
}

TEST (WaveformBroadcaster, TheUpdaterRefreshesDisplaysWhenTheShapeIsMarked)
{
    using namespace waveform_tests;
    TwoTables b;
    WaveformComponent display (&b, 0);
    display.setSize (4, 22);
    EXPECT_TRUE (b.isUpdaterRunning());

    b.first = { 1.0f, 1.0f };
    b.markWaveformChanged();
    // The timer needs the message loop to run; the count going from 4 to 2 shows that the display
    // took the new table.
    EXPECT_TRUE (test::pumpUntil ([&] { return display.getNumTableValues() == 2; }, 2000));
    EXPECT_FALSE (b.isWaveformChanged()) << "the timer took the mark";

    // Complex-data events mark the shape, except display-index moves.
    SampleLookupTable table;
    b.connectWaveformUpdaterToComplexUI (&table, true);
    table.getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync);
    EXPECT_FALSE (b.isWaveformChanged());
    table.getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
    // Taking the mark also clears it, which the check after disconnecting relies on. No messages
    // are pumped since the event, so the timer cannot have taken it first.
    EXPECT_TRUE (b.takeWaveformChange());
    b.connectWaveformUpdaterToComplexUI (&table, false);
    table.getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
    EXPECT_FALSE (b.isWaveformChanged());

    b.onSuspendStateChange (true);
    EXPECT_FALSE (b.isUpdaterRunning());
    b.onSuspendStateChange (false);
    EXPECT_TRUE (b.isUpdaterRunning());
}

TEST (WaveformBroadcaster, ARingBufferShowsTable0ThroughThePropertyObject)
{
    using namespace waveform_tests;
    TwoTables b;
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    b.connectWaveformUpdaterToComplexUI (rb.get(), true);
    // Fetched after connecting, since the connection gives the buffer this kind of property
    // object.
    auto* props = rb->getPropertyObject();
    ASSERT_NE (dynamic_cast<WaveformComponent::Broadcaster::BroadcasterPropertyObject*> (props), nullptr);

    int length = 512, channels = 2, other = 7;
    // The property is corrected in place: 512 becomes 128 and 2 channels become 1, while an
    // unrelated name keeps its value.
    EXPECT_TRUE (props->checkIntProperty ("BufferLength", length));
    EXPECT_EQ (length, 128);
    EXPECT_TRUE (props->checkIntProperty ("NumChannels", channels));
    EXPECT_EQ (channels, 1);
    EXPECT_TRUE (props->checkIntProperty ("Other", other));
    EXPECT_EQ (other, 7);

    // A table 0 of another size leaves the buffer as it is; one of 128 values is copied.
    juce::AudioBuffer<float> read (1, 128);
    // A new AudioBuffer holds undefined samples; cleared, it shows that the table of 4 values
    // wrote nothing.
    read.clear();
    props->transformReadBuffer (read);
    EXPECT_EQ (read.getMagnitude (0, 128), 0.0f);

    b.first.assign (128, 0.0f);
    for (int i = 0; i < 128; ++i)
        b.first[(size_t) i] = (float) i / 128.0f;

    props->transformReadBuffer (read);
    // 64 / 128 is exactly 0.5, so equality is fine; normalise is not applied here, or this would
    // be 0.25.
    EXPECT_EQ (read.getSample (0, 64), 0.5f);

    const auto path = props->createPath ({}, {}, { 0.0f, 0.0f, 100.0f, 50.0f }, 0.5);
    EXPECT_NEAR (path.getBounds().getWidth(), 100.0f, 1.0e-3);
    EXPECT_NEAR (path.getBounds().getHeight(), 50.0f, 1.0e-3);

    b.connectWaveformUpdaterToComplexUI (rb.get(), false);
}

TEST (WaveformBroadcaster, DisplaysOutlivingTheirBroadcasterDrawNothing)
{
    using namespace waveform_tests;
    auto b = std::make_unique<TwoTables>();
    WaveformComponent display (b.get(), 0);
    display.setSize (8, 20);
    // Shows there was something drawn, so the empty path below comes from losing the broadcaster.
    ASSERT_FALSE (display.getPath().isEmpty());

    b.reset();
    EXPECT_EQ (display.getBroadcaster(), nullptr);
    display.rebuildPath();
    EXPECT_TRUE (display.getPath().isEmpty());
}
