// Pixel-snapped lines and outlines, and calls to components from other threads that skip
// components deleted in between.

#include "EditorTestSupport.h"

#include "tools/events/CallOnMessageThreadSafe.h"
#include "tools/helpers/SafeRepaint.h"
#include "tools/helpers/SnappedGraphics.h"

#include <atomic>
#include <limits>
#include <thread>

namespace quor
{
namespace
{
using namespace test::editors;

/** Columns (or rows) of the image whose pixel at the other coordinate is opaque. */
std::vector<int> opaqueRun (const juce::Image& img, int fixed, bool alongX)
{
    std::vector<int> run;
    const int n = alongX ? img.getWidth() : img.getHeight();

    // Alpha must be exactly 255, so a half-covered, antialiased pixel is left out. Comparing the
    // result with range() therefore fails on blurred ends, on gaps and on stray pixels alike.
    for (int i = 0; i < n; ++i)
        if ((alongX ? img.getPixelAt (i, fixed) : img.getPixelAt (fixed, i)).getAlpha() == 255)
            run.push_back (i);

    return run;
}

// The end is excluded: range (1, 21) holds 1 to 20, and from >= to gives an empty list.
std::vector<int> range (int from, int to)
{
    std::vector<int> v;

    for (int i = from; i < to; ++i)
        v.push_back (i);

    return v;
}

TEST (SnappedGraphics, ALineAtHalfPixelsCoversWholePhysicalPixels)
{
    juce::Component c;
    c.setSize (20, 10);

    // Twice the component's size in each direction, to match the scale of 2 set below: one
    // physical pixel is 0.5 logical units.
    juce::Image img (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setColour (juce::Colours::white);

        SnappedGraphics s (g, c);
        EXPECT_FLOAT_EQ (s.getPixelSize(), 0.5f) << "taken from the context's scale";
        EXPECT_FLOAT_EQ (s.snapX (0.3f), 0.5f);
        // 10.6 / 0.5 = 21.2 rounds to 21 pixels, which is 10.5. In the two halfway cases below,
        // 0.5 pixels goes to 0 and 1.5 goes to 2.
        EXPECT_FLOAT_EQ (s.snapX (10.6f), 10.5f);
        EXPECT_FLOAT_EQ (s.snapX (0.25f), 0.0f) << "a half goes to the even multiple";
        EXPECT_FLOAT_EQ (s.snapX (0.75f), 1.0f);

        s.drawHorizontalLine (2.1f, 0.3f, 10.6f);
        // 15.2 snaps to 15.0, 3.3 (6.6 pixels) to 3.5 and 8.6 (17.2 pixels) to 8.5.
        s.drawVerticalLine (15.2f, 3.3f, 8.6f);
    }

    // 0.5 .. 10.5 is physical 1 .. 21, one physical row (y 2.0 is row 4), no partial pixels.
    EXPECT_EQ (opaqueRun (img, 4, true), range (1, 21));
    // opaqueRun skips partly covered pixels, so the neighbours need their own test for alpha 0 to
    // show that nothing bled over.
    EXPECT_EQ (img.getPixelAt (0, 4).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (21, 4).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (5, 3).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (5, 5).getAlpha(), 0);

    // x 15.0 (column 30), 3.5 .. 8.5 (rows 7 .. 16).
    EXPECT_EQ (opaqueRun (img, 30, false), range (7, 17));
    EXPECT_EQ (img.getPixelAt (31, 8).getAlpha(), 0);
}

TEST (SnappedGraphics, ChildComponentsSnapInTheirTopLevelsPixelsAndOutlinesStayCrisp)
{
    juce::Component top, child;
    top.setSize (100, 100);
    child.setBounds (3, 7, 50, 50);
    top.addChildComponent (child);

    juce::Image img (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (img);
        g.setColour (juce::Colours::white);
        SnappedGraphics s (g, child, 1.0f);
        EXPECT_FLOAT_EQ (s.snapY (2.4f), 2.0f);
        EXPECT_FLOAT_EQ (s.getLineThickness(), 1.0f);

        // With one-pixel units in the parent, the left edge is 3 + 4.4 = 7.4, rounded to 7, which
        // is 4 in the child. The bottom is 7 + 15.6 = 22.6, rounded to 23, which is 16.
        s.drawRect ({ 4.4f, 5.6f, 20.2f, 10.0f });
        // Edges that cannot be snapped fall back to the plain outline without failing.
        s.drawRect ({ std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 1.0f });
    }

    // The outline: x 4 .. 25 (24.6 rounds to 25), y 6 .. 16, every edge pixel opaque.
    EXPECT_EQ (opaqueRun (img, 6, true), range (4, 25));
    EXPECT_EQ (opaqueRun (img, 4, false), range (6, 16));
    EXPECT_EQ (img.getPixelAt (10, 10).getAlpha(), 0) << "an outline, not a fill";
    EXPECT_EQ (img.getPixelAt (10, 5).getAlpha(), 0);

    // Bad sizes fall back to one pixel.
    juce::Graphics g (img);
    // A negative pixel size and a thickness that is not a number are tried together, and both read
    // back as 1.
    SnappedGraphics bad (g, child, -1.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (bad.getPixelSize(), 1.0f);
    EXPECT_FLOAT_EQ (bad.getLineThickness(), 1.0f);
}

//==============================================================================
struct CountingComponent : public juce::Component
{
    CountingComponent() { safeSelf = this; } // the weak-reference holder exists before other threads ask

    void paint (juce::Graphics&) override { ++paints; }

    // Plain ints are enough because both are changed on the message thread, even when a worker
    // asked for the call.
    int calls = 0, paints = 0;
    juce::Component::SafePointer<juce::Component> safeSelf;
};

TEST (CallOnMessageThreadSafe, RunsAtOnceOnTheMessageThreadAndPostedFromOthers)
{
    auto c = std::make_unique<CountingComponent>();

    callOnMessageThreadSafe (c.get(), [] (CountingComponent& target) { ++target.calls; });
    EXPECT_EQ (c->calls, 1) << "synchronously on the message thread";

    // The template argument is spelled out because nullptr gives no type to deduce. The function
    // must not run: the count is still 1 further down.
    callOnMessageThreadSafe<CountingComponent> (nullptr, [] (CountingComponent& target) { ++target.calls; });

    std::atomic<bool> ranOnMessageThread { false };
    // Joining at once means the worker has finished posting before the count is read, while this
    // thread has not yet delivered anything.
    std::thread ([&] {
        callOnMessageThreadSafe (c.get(), [&] (CountingComponent& target) {
            ++target.calls;
            ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
    }).join();

    EXPECT_EQ (c->calls, 1) << "posted, not run on the worker";
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (c->calls, 2);
    EXPECT_TRUE (ranOnMessageThread.load());
}

TEST (CallOnMessageThreadSafe, AComponentDeletedBeforeTheMessageArrivesIsSkipped)
{
    std::atomic<int> ran { 0 };
    auto c = std::make_unique<CountingComponent>();
    // The worker gets a plain pointer, since the unique_ptr is reset while its calls are still
    // waiting.
    auto* raw = c.get();

    std::thread worker ([&] {
        for (int i = 0; i < 100; ++i)
            callOnMessageThreadSafe (raw, [&] (CountingComponent& target) { ++target.calls; ++ran; });

        safeRepaint (raw);
    });

    // The join has to come before the reset: the component must stay alive while the worker is
    // still making calls with its pointer.
    worker.join();
    c.reset(); // before any of the posted calls is delivered

    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (ran.load(), 0);
}

TEST (CallOnMessageThreadSafe, SafeRepaintFromAWorkerRepaintsAShowingComponent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    CountingComponent c;
    c.setBounds (50, 50, 40, 40);
    c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    c.setVisible (true);
    // Waiting for the first paint gives a settled starting count, so the later wait looks for a
    // further paint and not the initial one.
    ASSERT_TRUE (test::pumpUntil ([&] { return c.isShowing() && c.paints > 0; }, 10000));

    const int before = c.paints;
    std::thread ([&] { safeRepaint (&c); }).join();
    EXPECT_TRUE (test::pumpUntil ([&] { return c.paints > before; }, 10000));
    c.removeFromDesktop();
}

} // namespace
} // namespace quor
