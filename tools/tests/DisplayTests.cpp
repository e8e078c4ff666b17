// The value displays: the modulation plotter's polarity, the envelope graph's sections and
// ball, the value plotter's lengths, freeze and cursor, and the level meter's fall.

#include "EditorTestSupport.h"

#include "tools/complex_data/AhdsrGraph.h"
#include "tools/complex_data/ModPlotter.h"
#include "tools/complex_data/Plotter.h"
#include "tools/complex_data/VuMeter.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace quor
{
namespace
{
using namespace test::editors;

/** Writes the values as one channel and delivers the display event at once, so the read
    buffer and every display attached to the ring see them before this returns. */
void writeAndShow (SimpleRingBuffer& rb, const std::vector<float>& values)
{
    const float* channels[] = { values.data() };
    rb.write (channels, 1, (int) values.size());
    rb.getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
}

/** The y values of the path's line-to points. */
std::vector<float> lineYs (const juce::Path& p)
{
    std::vector<float> ys;

    // Start points and closing elements are skipped, so the result has one entry for each line
    // drawn and the middle entry lies near the middle of the plot.
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            ys.push_back (it.y1);

    return ys;
}

//==============================================================================
TEST (ModPlotter, StaysUnipolarUntilOneNegativeSampleThenBipolarForGood)
{
    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setPropertyObject (new ModPlotterPropertyObject());
    rb->setRingBufferSize (1, 4096);

    ModPlotter plotter;
    EXPECT_EQ (plotter.getBounds(), juce::Rectangle<int> (0, 0, 256, 80));
    plotter.setComplexDataUIBase (rb.get());

    // Half-way values sit in the middle of the 76 pixels inside the 2-pixel margin.
    writeAndShow (*rb, std::vector<float> (4096, 0.5f));
    EXPECT_FALSE (plotter.isBipolarDisplay());
    const auto unipolar = lineYs (plotter.getPath());
    ASSERT_GT (unipolar.size(), 200u) << "one step per pixel column";
    // The top margin plus half the drawing height: 2 + 76 * (1 - 0.5) = 40.
    EXPECT_FLOAT_EQ (unipolar[unipolar.size() / 2], 40.0f);

    auto withNegative = std::vector<float> (4096, 0.5f);
    // One sample out of 4096 is enough to widen the range. At 256 pixels a column covers 16
    // samples, so the negative value must survive the reduction to columns.
    withNegative[3000] = -0.5f;
    writeAndShow (*rb, withNegative);
    EXPECT_TRUE (plotter.isBipolarDisplay());
    EXPECT_EQ (plotter.getValueRange(), juce::Range<float> (-0.5f, 1.0f));

    // Positive data again: still bipolar, the range never narrows; 0.5 now sits at two
    // thirds of the way up the range -0.5 ... 1.
    writeAndShow (*rb, std::vector<float> (4096, 0.5f));
    EXPECT_TRUE (plotter.isBipolarDisplay());
    EXPECT_EQ (plotter.getValueRange(), juce::Range<float> (-0.5f, 1.0f));
    const auto bipolar = lineYs (plotter.getPath());
    // The value 0.5 lies (0.5 + 0.5) / 1.5 = 2/3 up the range, which puts it at y = 76 - 50.67 + 2
    // = 27.33, above the 40 it had while the display was unipolar.
    EXPECT_NEAR (bipolar[bipolar.size() / 2], 76.0f - 76.0f * (1.0f / 1.5f) + 2.0f, 1.0e-3f);

    plotter.setComplexDataUIBase (nullptr);
}

TEST (ModPlotter, PaintsItsColoursOverTheOutline)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    SimpleRingBuffer::Ptr rb (new SimpleRingBuffer());
    rb->setPropertyObject (new ModPlotterPropertyObject());
    rb->setRingBufferSize (1, 4096);
    ModPlotter plotter;
    plotter.setColour (ModPlotter::plotterBackgroundColour, juce::Colours::black);
    plotter.setColour (ModPlotter::plotterFillColour, juce::Colours::red);
    plotter.setComplexDataUIBase (rb.get());
    writeAndShow (*rb, std::vector<float> (4096, 0.5f));

    const auto shot = snapshot (plotter);
    // A constant 0.5 puts the outline at y = 40 of 80, so y = 10 is well above it and y = 60 well
    // below.
    EXPECT_EQ (shot.getPixelAt (128, 10).getARGB(), 0xff000000u) << "background above the outline";
    const auto below = shot.getPixelAt (128, 60);
    // The bounds are loose so that they check for a clearly red fill and not for an exact shade.
    EXPECT_GT (below.getRed(), 100) << "fill below the outline";
    EXPECT_LT (below.getGreen(), 60);
    plotter.setComplexDataUIBase (nullptr);
}

//==============================================================================
struct AhdsrFixture : public ::testing::Test
{
    /** Takes any size: the envelope's writer hands over its 9 values, not a signal. */
    struct EnvelopeProperties : public SimpleRingBuffer::PropertyObject
    {
        bool checkIntProperty (const juce::Identifier&, int&) override { return true; }
    };

    AhdsrFixture()
    {
        rb->setGlobalUIUpdater (&updater);
        rb->setPropertyObject (new EnvelopeProperties());
        rb->setRingBufferSize (1, AhdsrGraph::numEnvelopeValues);
        graph.setSize (300, 100);
        graph.setComplexDataUIBase (rb.get());
    }

    ~AhdsrFixture() override { graph.setComplexDataUIBase (nullptr); }

    /** attack, attack level, hold, decay, sustain level, release, curve (and two unused). */
    void setEnvelope (std::vector<float> v)
    {
        // Callers pass the seven values in use and the rest become 0. The graph ignores a buffer
        // that does not hold exactly numEnvelopeValues, so a shorter write would not stand for an
        // envelope.
        v.resize ((size_t) AhdsrGraph::numEnvelopeValues, 0.0f);
        writeWithContentChange (v);
    }

    /** Display-index events only move the ball: new values come with a content change. */
    void writeWithContentChange (const std::vector<float>& v)
    {
        const float* channels[] = { v.data() };
        rb->write (channels, 1, (int) v.size());
        // Sent synchronously, so the graph has rebuilt its paths, or refused the buffer, before
        // this returns and a test can look at them straight away.
        rb->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);
    }

    // Declared first and so destroyed last: the ring was given this updater's address. The graph
    // is destroyed first, after the fixture's destructor has detached it from the ring.
    PooledUIUpdater updater;
    SimpleRingBuffer::Ptr rb { new SimpleRingBuffer() };
    AhdsrGraph graph;
};

TEST_F (AhdsrFixture, BuffersOfAnotherSizeKeepTheOldDrawing)
{
    setEnvelope ({ 100.0f, 0.0f, 50.0f, 200.0f, -12.0f, 300.0f, 0.5f });
    const auto drawn = graph.getEnvelopePath().toString();
    ASSERT_FALSE (graph.getEnvelopePath().isEmpty());

    // The sizes on either side of the accepted 9, to catch a check that tests for too few or too
    // many values alone.
    for (int size : { 8, 10 })
    {
        rb->setRingBufferSize (1, size);
        // The value 400 differs from the envelope drawn before, so a graph that took this buffer
        // would show another path.
        writeWithContentChange (std::vector<float> ((size_t) size, 400.0f));
        EXPECT_EQ (graph.getEnvelopePath().toString(), drawn) << size;
    }

    // The size has to be put back before the write, because setEnvelope always writes
    // numEnvelopeValues samples.
    rb->setRingBufferSize (1, AhdsrGraph::numEnvelopeValues);
    setEnvelope ({ 10.0f, 0.0f, 10.0f, 20.0f, -6.0f, 30.0f, 0.5f });
    EXPECT_NE (graph.getEnvelopePath().toString(), drawn) << "the right size draws again";
}

TEST_F (AhdsrFixture, TheBallSitsInThePlayingSectionOrNowhere)
{
    setEnvelope ({ 100.0f, 0.0f, 50.0f, 200.0f, -12.0f, 300.0f, 0.5f });

    // The whole part of a position picks the section and the fraction is the way along it. These
    // four name no section the ball can be in. NaN is among them because it compares false with
    // every number and has no defined conversion to an index.
    for (float position : { 4.0f, -1.0f, 6.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        graph.setBallPosition (position);
        EXPECT_EQ (graph.getActiveSection(), -1) << position;
        EXPECT_FALSE (graph.getBallPoint().has_value()) << position;
    }

    // 2.5: the decay section, the ball half-way along it and on the curve.
    graph.setBallPosition (2.5f);
    EXPECT_EQ (graph.getActiveSection(), AhdsrGraph::DecaySection);
    const auto ball = graph.getBallPoint();
    ASSERT_TRUE (ball.has_value());
    const auto decay = graph.getSectionPath (AhdsrGraph::DecaySection).getBounds();
    EXPECT_NEAR (ball->x, decay.getCentreX(), 0.5f);
    EXPECT_GE (ball->y, decay.getY() - 0.5f);
    EXPECT_LE (ball->y, decay.getBottom() + 0.5f);

    // The play position arrives as the ring's display index, from any thread.
    std::thread ([this] { rb->getUpdater().sendDisplayIndexMessage (0.25f, juce::sendNotificationAsync, true); }).join();
    // The join shows that the message was sent, not that it was handled. An async update is
    // delivered by the message loop, so the loop is run here until the section changes or 5000 ms
    // have passed.
    ASSERT_TRUE (test::pumpUntil ([&] { return graph.getActiveSection() == AhdsrGraph::AttackSection; }, 5000));
}

TEST_F (AhdsrFixture, TheActiveSectionIsPaintedAndTheRestIsNot)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    setEnvelope ({ 100.0f, 0.0f, 50.0f, 200.0f, -12.0f, 300.0f, 0.5f });
    // A position outside the envelope gives a picture with no ball and no active section. The
    // second picture differs from it in the ball position alone, so each changed pixel comes from
    // that.
    graph.setBallPosition (-1.0f);
    const auto idle = snapshot (graph);
    graph.setBallPosition (2.5f);
    const auto playing = snapshot (graph);

    const auto decay = graph.getSectionPath (AhdsrGraph::DecaySection).getBounds().toNearestInt();
    const auto attack = graph.getSectionPath (AhdsrGraph::AttackSection).getBounds().toNearestInt();
    int changedInDecay = 0, changedInAttack = 0;

    for (int y = 0; y < graph.getHeight(); ++y)
        for (int x = 0; x < graph.getWidth(); ++x)
            if (idle.getPixelAt (x, y) != playing.getPixelAt (x, y))
            {
                // Decay is tested first, so a pixel inside both bounds counts as decay. The attack
                // area is shrunk by 2 pixels to leave out the edge it shares with its neighbours,
                // where a changed outline could spill over.
                if (decay.contains (x, y))
                    ++changedInDecay;
                else if (attack.reduced (2).contains (x, y))
                    ++changedInAttack;
            }

    EXPECT_GT (changedInDecay, 50) << "the decay section lights up and carries the ball";
    EXPECT_EQ (changedInAttack, 0);
}

//==============================================================================
TEST (Plotter, TheMenuSetsTheLengthAndFreezes)
{
    Plotter plotter;
    auto* rb = plotter.getOwnRingBuffer();
    // A new plotter starts with one second, 44100 samples.
    EXPECT_EQ (rb->getLength(), Plotter::samplesPerSecond);

    const auto menu = plotter.createMenu();
    juce::StringArray names;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        names.add (it.getItem().text);

    EXPECT_EQ (names.joinIntoString ("|"), "Freeze|1 Second|2 Seconds|4 Seconds");

    struct Case
    {
        int item, length;
    };

    // The order matters twice. Starting with two seconds makes each step a real change from the
    // default, and ending with one second leaves the ring at the 44100 samples that the writes
    // below fill. Four seconds would be 4 * 44100 = 176400 samples, but the ring stops at 131072.
    for (auto c : { Case { Plotter::twoSeconds, 88200 }, Case { Plotter::fourSeconds, 131072 }, Case { Plotter::oneSecond, 44100 } })
    {
        plotter.performMenuItem (c.item);
        EXPECT_EQ (rb->getLength(), c.length) << c.item;
    }

    // Frozen: new values reach the ring but not the drawing.
    plotter.setSize (200, 100);
    // Fills the whole ring with one value. The later 0.75 fills it again, so any redraw would
    // change the path.
    writeAndShow (*rb, std::vector<float> (44100, 0.25f));
    const auto before = plotter.getPath().toString();
    plotter.performMenuItem (Plotter::freezeItem);
    EXPECT_FALSE (plotter.isRunning());
    writeAndShow (*rb, std::vector<float> (44100, 0.75f));
    EXPECT_EQ (plotter.getPath().toString(), before);

    // The same menu item switches both ways, so choosing it again ends the freeze and redraws
    // without a new display event.
    plotter.performMenuItem (Plotter::freezeItem);
    EXPECT_TRUE (plotter.isRunning());
    EXPECT_NE (plotter.getPath().toString(), before) << "resuming draws what came in";
}

TEST (Plotter, TheCursorReadsTheValueAtItsHeightInTheModeRange)
{
    Plotter plotter;
    plotter.setSize (200, 100);
    EXPECT_TRUE (plotter.getCursorText().isEmpty());

    // At y = 25 of 100 the cursor is 1 - 0.25 = 0.75 of the way up, which reads as 75% in the
    // range 0 to 1.
    plotter.mouseMove (mouseAt (plotter, { 50.0f, 25.0f }, {}));
    EXPECT_EQ (plotter.getCursorText(), "75%");

    // The text follows the new range without another mouse move: -1 + 2 * 0.75 = 0.5.
    plotter.setMode (1);
    EXPECT_EQ (plotter.getCursorText(), "50%") << "bipolar: -1 ... 1";

    // A left click locks the cursor: moving and leaving keep it.
    click (plotter, { 50.0f, 25.0f });
    // An unlocked cursor at y = 90 would read -1 + 2 * 0.1 = -0.8, so the unchanged 50% shows that
    // the move was ignored.
    plotter.mouseMove (mouseAt (plotter, { 50.0f, 90.0f }, {}));
    plotter.mouseExit (mouseAt (plotter, { 50.0f, 90.0f }, {}));
    EXPECT_EQ (plotter.getCursorText(), "50%");

    // The second click unlocks the cursor, and from then on leaving the plotter clears the text
    // again.
    click (plotter, { 50.0f, 25.0f });
    plotter.mouseExit (mouseAt (plotter, { 50.0f, 90.0f }, {}));
    EXPECT_TRUE (plotter.getCursorText().isEmpty());

    plotter.setValueToTextFunction ([] (float v) { return juce::String (v, 2) + " st"; });
    plotter.mouseMove (mouseAt (plotter, { 50.0f, 75.0f }, {}));
    // Mode 1 is still set, so y = 75 reads -1 + 2 * 0.25 = -0.5. The function gets this range
    // value, not the percentage.
    EXPECT_EQ (plotter.getCursorText(), "-0.50 st");
}

TEST (Plotter, ConnectionsHearOfTheDeletionBeforeTheRingGoes)
{
    struct Source : public Plotter::Connection
    {
        void plotterIsBeingDeleted (Plotter& p) override
        {
            told = true;
            ringAliveWhenTold = p.getOwnRingBuffer() != nullptr;
            // Removes itself from inside the callback, so the plotter's list of connections
            // changes while the plotter is still working through it.
            p.removeConnection (this);
        }

        bool told = false, ringAliveWhenTold = false;
    };

    // These live outside the block, so they outlast the plotter and their flags can be read after
    // it is gone.
    Source a, b;
    {
        Plotter plotter;
        plotter.addConnection (&a);
        plotter.addConnection (&b);
        plotter.addConnection (&a);
        plotter.removeConnection (&b);
    }

    EXPECT_TRUE (a.told);
    EXPECT_TRUE (a.ringAliveWhenTold);
    EXPECT_FALSE (b.told) << "a removed connection is not told";
}

TEST (Plotter, AResizeWhileValuesArriveAndThePlotterPaintsTearsNoRead)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Plotter plotter;
    plotter.setSize (300, 100);
    auto* rb = plotter.getOwnRingBuffer();
    std::atomic<bool> stop { false };

    // Writes blocks of 0.5 without a pause other than the yield, and goes on doing so through the
    // paint rounds below until stop is set.
    std::thread audio ([&] {
        std::vector<float> block (512, 0.5f);

        while (! stop.load())
        {
            plotter.addValues (block.data(), 0, (int) block.size());
            std::this_thread::yield();
        }
    });

    std::thread resizer ([&] {
        // Asks for one, two and three seconds in turn, so nearly every call changes the size while
        // the other thread is writing.
        for (int i = 0; i < 30; ++i)
            rb->setRingBufferSize (1, (1 + i % 3) * Plotter::samplesPerSecond, true);
    });

    resizer.join();

    // Every value the read buffer holds is one that was written (0.5) or the cleared 0.
    for (int round = 0; round < 30; ++round)
    {
        rb->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
        snapshot (plotter);
        // Held over the whole loop, because b is a reference to the shared buffer and not a copy
        // of it.
        const juce::ScopedLock sl (rb->getReadLock());
        const auto& b = rb->getReadBuffer();

        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (b.getSample (0, i) == 0.5f || b.getSample (0, i) == 0.0f) << i;
    }

    // Must come before the join, since the writer's loop ends on this flag alone.
    stop.store (true);
    audio.join();
}

//==============================================================================
TEST (VuMeter, StereoLevelsRiseAtOnceAndFallThreeDbPerCall)
{
    VuMeter meter (0.0f, 0.0f, VuMeter::StereoHorizontal);
    std::vector<float> left;

    // A peak of 1 is 0 dB. Each silent call after it lowers the shown level by 3 dB instead of
    // dropping straight to silence.
    for (float peak : { 1.0f, 0.0f, 0.0f })
    {
        meter.setPeak (peak, peak);
        left.push_back (meter.getLeftValue());
    }

    EXPECT_EQ (left, (std::vector<float> { 0.0f, -3.0f, -6.0f }));

    // Silence bottoms out at -100 dB.
    for (int i = 0; i < 40; ++i)
        meter.setPeak (0.0f, 0.0f);

    EXPECT_FLOAT_EQ (meter.getLeftValue(), VuMeter::silenceDb);

    meter.setPeak (1.0f, 0.5f);
    EXPECT_FLOAT_EQ (meter.getLeftValue(), 0.0f) << "a rise is shown at once";
    // A peak of 0.5 is 20 * log10 (0.5) = -6.0206 dB.
    EXPECT_NEAR (meter.getRightValue(), -6.0206f, 1.0e-3f);

    meter.setLinear (true);

    // The repeated calls give the fall time to end. The settled value is (0.5 - 1) * 100 = -50.
    for (int i = 0; i < 20; ++i)
        meter.setPeak (0.5f, 0.5f);

    EXPECT_FLOAT_EQ (meter.getLeftValue(), -50.0f) << "linear: a percentage below full";
}

TEST (VuMeter, NonFinitePeaksCountAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    VuMeter stereo (0.0f, 0.0f, VuMeter::StereoVertical);
    stereo.setPeak (1.0f, 1.0f);
    // Both sides then fall by the 3 dB that a silent call takes off. A NaN that got into the
    // stored level would stay in it through later arithmetic, which the next good peak checks.
    stereo.setPeak (nan, -inf);
    EXPECT_FLOAT_EQ (stereo.getLeftValue(), -3.0f);
    EXPECT_FLOAT_EQ (stereo.getRightValue(), -3.0f);
    stereo.setPeak (1.0f, 1.0f);
    EXPECT_FLOAT_EQ (stereo.getLeftValue(), 0.0f) << "recovers at the next good value";

    VuMeter mono (0.0f, 0.0f, VuMeter::MonoVertical);
    // Starts from a level above 0, so that the 0 below must come from the bad peak. In mono 0
    // means silence and is reached in one call, while in stereo 0 is full level in dB.
    mono.setPeak (0.7f);
    mono.setPeak (nan);
    EXPECT_FLOAT_EQ (mono.getLeftValue(), 0.0f);
    mono.setPeak (inf);
    EXPECT_FLOAT_EQ (mono.getLeftValue(), 0.0f);
}

TEST (VuMeter, TheLevelsFillTheirStripsWithLeds)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    VuMeter meter (0.0f, 0.0f, VuMeter::StereoHorizontal);
    meter.setSize (200, 20);
    meter.setColour (VuMeter::ledColour, juce::Colours::lime);

    // Reaching -50 dB takes 17 calls of 3 dB, so 20 are enough for the level to settle.
    for (int i = 0; i < 20; ++i) // the right side falls from 0 dB to -50 dB, 3 dB a call
        meter.setPeak (1.0f, juce::Decibels::decibelsToGain (-50.0f));

    EXPECT_NEAR (meter.getRightValue(), -50.0f, 1.0e-3f);

    // Left strip (top half) lit to the end, right strip (bottom half) to half the width.
    const auto shot = snapshot (meter);
    // Counts the columns in one pixel row whose green is bright enough to be a lit LED.
    auto lit = [&] (int y, int fromX, int toX) {
        int n = 0;
        for (int x = fromX; x < toX; ++x)
            n += shot.getPixelAt (x, y).getGreen() > 80 ? 1 : 0; // LEDs from 127 up, the strip below 52
        return n;
    };

    EXPECT_GT (lit (5, 150, 195), 10);
    // On the scale from -100 to 0 dB, -50 dB is half of 200 pixels, so the lit part ends at x =
    // 100. Both checks of this strip stay 5 pixels away from that edge.
    EXPECT_GT (lit (15, 10, 95), 20);
    EXPECT_EQ (lit (15, 105, 195), 0);
    EXPECT_EQ (shot.getPixelAt (0, 0).getARGB(), 0xff000000u) << "black background, no outline";
}

} // namespace
} // namespace quor
