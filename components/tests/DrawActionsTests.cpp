/*
 * Records drawing actions into a handler, replays them through an iterator onto off-screen images,
 * and checks both the bookkeeping and the resulting pixels. Recorded actions join the innermost
 * open layer or the top-level list, a flush hands that list over for display, and an iterator then
 * renders what was handed over. Probe actions note the scale and images they were given, so the
 * tests can inspect a render afterwards. Further tests cover blend arithmetic, post effects, the
 * noise map cache, and recording on one thread while another replays.
 */
#include "WidgetTestSupport.h"
#include "scripting/graphics/DrawActions.h"
#include "scripting/graphics/ImageBlend.h"
#include "scripting/graphics/ScriptedPostDrawActions.h"

#include <atomic>
#include <thread>

namespace quor
{
namespace
{
using namespace DrawActions;

/** Fills its area with a colour; records what the render step handed it. */
struct FillAction : public ActionBase
{
    // The two flags are what the overrides below report to the render step: cached asks for an
    // image to work on, onParent asks to draw on the parent's pixels.
    FillAction (juce::Colour c, bool cached = false, bool onParent = false) : colour (c), cached (cached), onParent (onParent) {}

    void perform (juce::Graphics& g) override
    {
        ++numPerforms;
        // Read from the live context, so it shows the scale the render step chose for this action,
        // which can be lower than that of the target.
        performScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        g.setColour (colour);
        // The square is in logical units: at scale 4 it covers 40 by 40 pixels.
        g.fillRect (0, 0, 10, 10);
    }

    bool wantsCachedImage() const override { return cached; }
    bool wantsToDrawOnParent() const override { return onParent; }
    dispatch::HashedCharPtr getDispatchId() const override { return "fill"; }

    void setCachedImage (juce::Image& a, juce::Image& m) override
    {
        // The base class must still receive both images. The lines after it only take notes:
        // mainSize stays 0 by 0 if this method is never called, and comparing two juce::Image
        // objects tests whether they share the same pixel data, not whether they look alike.
        ActionBase::setCachedImage (a, m);
        mainSize = { m.getWidth(), m.getHeight() };
        sameAsMain = a == m;
    }

    juce::Colour colour;
    bool cached, onParent;
    int numPerforms = 0;
    float performScale = 0.0f;
    juce::Point<int> mainSize;
    bool sameAsMain = false;
};

struct CountingListener : public Handler::Listener
{
    void newPaintActionsAvailable (juce::uint64) override { ++calls; }
    int calls = 0;
};

// The top level ends up as red, green and the outer layer; blue, the inner layer and black sit
// inside the outer layer, and white sits inside the inner one.
TEST (DrawActions, LayersNestAndFlushHandsTheListOver)
{
    Handler h;

    h.addDrawAction (new FillAction (juce::Colours::red));
    h.addDrawAction (new FillAction (juce::Colours::green));
    h.beginLayer (false);
    // Held by a counted reference so that the layer can still be inspected once the handler has
    // let go of it.
    auto layer = h.getCurrentLayer();
    h.addDrawAction (new FillAction (juce::Colours::blue));
    h.beginLayer (true);
    auto inner = h.getCurrentLayer();
    h.addDrawAction (new FillAction (juce::Colours::white));
    h.endLayer();
    h.addDrawAction (new FillAction (juce::Colours::black));
    h.endLayer();
    h.endLayer(); // none open: nothing
    EXPECT_EQ (h.getCurrentLayer(), nullptr);

    h.flush();

    // The iterator keeps the list that was shown when it was built, so the second flush further
    // down does not change what it holds.
    Handler::Iterator it (&h);
    ASSERT_EQ (it.getNumActions(), 3);
    it.getNextAction();
    it.getNextAction();
    auto third = it.getNextAction();
    EXPECT_EQ (third.get(), layer.get());
    EXPECT_EQ (it.getNextAction(), nullptr);

    ASSERT_EQ (layer->getNumChildren(), 3); // blue, the inner layer, black
    EXPECT_EQ (layer->getChild (1), inner.get());
    EXPECT_EQ (inner->getNumChildren(), 1);
    EXPECT_TRUE (inner->wantsToDrawOnParent());

    // a second flush without recording shows an empty list; the snapshot keeps its actions
    h.flush();
    EXPECT_EQ (h.getNumShownActions(), 0);
    EXPECT_EQ (Handler::Iterator (&h).getNumActions(), 0);
    EXPECT_EQ (layer->getReferenceCount(), 3); // this test, the old iterator's snapshot and `third`
    EXPECT_EQ (Handler::Iterator (nullptr).getNumActions(), 0);
}

// If the flush left the layer open, green would be recorded into that layer, and the second flush
// would not show one top-level action.
TEST (DrawActions, LayersLeftOpenAtFlushAreClosedAndKeepTheirContents)
{
    Handler h;
    h.beginLayer (false);
    h.addDrawAction (new FillAction (juce::Colours::red));
    h.flush();

    EXPECT_EQ (h.getCurrentLayer(), nullptr);
    h.addDrawAction (new FillAction (juce::Colours::green)); // goes to the top level now
    h.flush();
    EXPECT_EQ (h.getNumShownActions(), 1);
}

TEST (DrawActions, BlendLayerNamesAreExact)
{
    Handler h;
    EXPECT_TRUE (h.beginBlendLayer ("Phoenix", 0.5f));
    auto* blend = dynamic_cast<BlendingLayer*> (h.getCurrentLayer().get());
    ASSERT_NE (blend, nullptr);
    EXPECT_EQ (blend->getBlendMode(), 24);
    EXPECT_TRUE (blend->wantsCachedImage());
    h.endLayer();

    // Names are case-sensitive. A refused name returns false and opens no layer, so callers must
    // not pair it with endLayer.
    EXPECT_FALSE (h.beginBlendLayer ("phoenix", 0.5f));
    EXPECT_EQ (h.getCurrentLayer(), nullptr);
    h.addDrawAction (new FillAction (juce::Colours::red)); // no layer was opened
    h.flush();
    // The two are the Phoenix layer, shown although it is empty, and the red fill.
    EXPECT_EQ (h.getNumShownActions(), 2);
    EXPECT_EQ (getBlendModeNames().size(), 25);
}

TEST (DrawActions, SeveralFlushesGiveOneNotificationOnTheMessageThread)
{
    Handler h;
    CountingListener a, b;
    h.addDrawActionListener (&a);
    // Adding the same listener again has no effect: a is called once below, and a single removal
    // is enough to silence it.
    h.addDrawActionListener (&a);
    h.addDrawActionListener (&b);

    h.flush();
    h.flush();
    h.flush();
    // A flush never calls listeners directly; the calls arrive when the message loop runs, which
    // is why three flushes can merge into one call.
    EXPECT_EQ (a.calls, 0);
    EXPECT_TRUE (test::pumpUntil ([&] { return a.calls > 0 && b.calls > 0; }));
    EXPECT_EQ (a.calls, 1);

    h.removeDrawActionListener (&a);
    h.flush();
    EXPECT_TRUE (test::pumpUntil ([&] { return b.calls == 2; }));
    EXPECT_EQ (a.calls, 1);
}

// One row: the scale of the target, the main image size expected for a 100 by 50 component, and
// the scale the actions should see. At 5 the image is 400 by 200, not 500 by 250.
struct ScaleCase
{
    float scale;
    int imageW, imageH;
    float transform;
};

TEST (DrawActions, MainImageAndTransformFollowThePhysicalScaleUpToFour)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    // Above 4x the image, the action scale and the transform all stay at 4.
    const ScaleCase cases[] = { { 1.0f, 100, 50, 1.0f }, { 2.0f, 200, 100, 2.0f }, { 5.0f, 400, 200, 4.0f } };

    for (const auto& c : cases)
    {
        Handler h;
        juce::Component comp;
        comp.setSize (100, 50);

        // The cached action makes the render step create a main image; the plain one records the
        // scale it is drawn at. Both raw pointers stay usable because the handler holds the
        // flushed list until the end of the pass.
        auto* cached = new FillAction (juce::Colours::red, true);
        auto* plain = new FillAction (juce::Colours::green);
        h.addDrawAction (cached);
        h.addDrawAction (plain);
        h.flush();

        juce::Image target (juce::Image::ARGB, (int) (100 * c.scale), (int) (50 * c.scale), true);
        {
            juce::Graphics g (target);
            // The transform makes the context report the scale of a high-density screen without
            // needing one.
            g.addTransform (juce::AffineTransform::scale (c.scale));
            Handler::Iterator (&h).render (g, &comp);
        }

        EXPECT_EQ (cached->mainSize, juce::Point<int> (c.imageW, c.imageH)) << c.scale;
        EXPECT_FLOAT_EQ (cached->getScaleFactor(), c.transform);
        EXPECT_FLOAT_EQ (plain->performScale, c.transform);
        // The handler reports the true scale and bounds without the limit: in the last row it says
        // 5 and 500 by 250 while the actions work at 4.
        EXPECT_FLOAT_EQ (h.getScaleFactor(), c.scale);
        EXPECT_EQ (h.getGlobalBounds(), juce::Rectangle<int> (0, 0, (int) (100 * c.scale), (int) (50 * c.scale)));

        // the replay reaches the target at its logical place
        EXPECT_EQ (target.getPixelAt ((int) (5 * c.scale), (int) (5 * c.scale)), juce::Colours::green);
    }
}

TEST (DrawActions, WithoutCachedActionsTheReplayDrawsStraightIn)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Handler h;
    juce::Component comp;
    comp.setSize (40, 40);
    auto* a = new FillAction (juce::Colours::red);
    h.addDrawAction (a);
    h.flush();

    juce::Image target (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (target);
    Handler::Iterator (&h).render (g, &comp);
    EXPECT_EQ (a->numPerforms, 1);
    EXPECT_EQ (a->mainSize, juce::Point<int>()); // never given an image
    EXPECT_EQ (target.getPixelAt (3, 3), juce::Colours::red);
}

TEST (DrawActions, OpaqueOrParentlessComponentsNeverSnapshotTheirParent)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::Component parent;
    parent.setSize (100, 100);
    juce::Component child;
    parent.addAndMakeVisible (child);
    child.setBounds (10, 10, 50, 50);

    // A fresh handler and action for each pass keep the notes of one from leaking into the other.
    // The expected 50 by 50 is the child's size, not the 100 by 100 of its parent.
    for (const bool opaque : { true, false })
    {
        Handler h;
        child.setOpaque (opaque);
        auto* onParent = new FillAction (juce::Colours::red, true, true);
        h.addDrawAction (onParent);
        h.flush();

        juce::Image target (juce::Image::ARGB, 50, 50, true);
        juce::Graphics g (target);
        Handler::Iterator (&h).render (g, &child);

        // drawing on the parent hands the main image itself as the action image either way
        EXPECT_TRUE (onParent->sameAsMain);
        EXPECT_EQ (onParent->mainSize, juce::Point<int> (50, 50));
    }
}

TEST (DrawActions, BlendingLayerBlendsItsChildrenOntoTheMainImage)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Handler h;
    juce::Component comp;
    comp.setSize (10, 10);
    h.addDrawAction (new FillAction (juce::Colour (0xFF808080)));
    // 128 * 128 / 255 is about 64, which is 0x40. Plain drawing would leave 0x80, so the check
    // tells a real blend from a simple overlay.
    ASSERT_TRUE (h.beginBlendLayer ("Multiply", 1.0f));
    h.addDrawAction (new FillAction (juce::Colour (0xFF808080)));
    h.endLayer();
    h.flush();

    juce::Image target (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (target);
        Handler::Iterator (&h).render (g, &comp);
    }

    // multiply of two 50 % greys is a 25 % grey
    EXPECT_NEAR (target.getPixelAt (5, 5).getRed(), 0x40, 2);
}

TEST (DrawActions, PostEffectsRunAfterTheLayersDrawingOnItsOwnOrItsParentsPixels)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    namespace P = ScriptedPostDrawActions;

    juce::Component comp;
    comp.setSize (10, 10);

    // Flushes what the caller recorded, replays it on a new transparent image and returns the
    // middle pixel, so each case starts from empty pixels.
    auto render = [&comp] (Handler& h)
    {
        h.flush();
        juce::Image target (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (target);
        Handler::Iterator (&h).render (g, &comp);
        return target.getPixelAt (5, 5);
    };

    {
        // Sepia recorded before the fill still tints it: post effects run after the drawing.
        Handler h;
        h.beginLayer (false);
        // The current layer is null once the last layer is closed, so post actions must be added
        // between beginLayer and endLayer.
        h.getCurrentLayer()->addPostAction (new P::applySepia());
        h.addDrawAction (new FillAction (juce::Colour (0xffff0000)));
        h.endLayer();
        // The triple agrees with the usual sepia weights for pure red: 255 times 0.393, 0.349 and
        // 0.272, cut to whole numbers.
        EXPECT_EQ (render (h), juce::Colour (100, 88, 69));
    }

    for (const auto onParent : { true, false })
    {
        // Desaturate on a layer that draws on its parent greys what was drawn before it; an
        // own layer only greys its own (here: nothing), so the blue stays.
        Handler h;
        h.addDrawAction (new FillAction (juce::Colour (0xff0000ff)));
        h.beginLayer (onParent);
        h.getCurrentLayer()->addPostAction (new P::desaturate());
        h.endLayer();
        // The grey is the plain average of the channels: (0 + 0 + 255) / 3 is 85.
        EXPECT_EQ (render (h), onParent ? juce::Colour (85, 85, 85) : juce::Colour (0xff0000ff)) << onParent;
    }

    {
        // An effect added twice applies twice: gamma 2 of 128 is 64, twice 16.
        Handler h;
        h.beginLayer (false);
        h.addDrawAction (new FillAction (juce::Colour (0xff808080)));
        // In numbers, 128 * 128 / 255 gives 64, and 64 * 64 / 255 gives 16. A list that dropped
        // duplicates would stop at 64.
        h.getCurrentLayer()->addPostAction (new P::applyGamma (2.0f));
        h.getCurrentLayer()->addPostAction (new P::applyGamma (2.0f));
        h.endLayer();
        EXPECT_EQ (render (h).getRed(), 16);
    }
}

TEST (ImageEffects, BlendFormulas)
{
    // The layer's names reach the byte kernels (the full tables are in the blend tests).
    struct Case { const char* mode; int s, d, expected; };
    // The expected values include integer rounding. Screen of 0 and 0 is 1, as 255 - ((255 * 255)
    // >> 8) gives; Subtract is 179 + 179 - 255 = 103; Phoenix is 51 - 179 + 255 = 127.
    const Case cases[] = {
        { "Normal", 51, 179, 51 },   { "Multiply", 128, 128, 64 }, { "Screen", 0, 0, 1 },       { "Darken", 51, 179, 51 },
        { "Lighten", 51, 179, 179 }, { "Difference", 51, 179, 128 }, { "Add", 179, 179, 255 }, { "Subtract", 179, 179, 103 },
        { "Average", 255, 0, 127 },  { "Exclusion", 128, 128, 128 }, { "Phoenix", 51, 179, 127 }, { "HardMix", 153, 153, 255 },
    };

    for (const auto& c : cases)
    {
        const auto index = getBlendModeNames().indexOf (juce::Identifier (c.mode));
        // An unknown name gives -1, so the test stops here before that could be used as a mode.
        ASSERT_GE (index, 0) << c.mode;
        EXPECT_EQ (ImageEffects::blendChannel (index, c.s, c.d), c.expected) << c.mode;
    }
}

TEST (NoiseMaps, MadeOncePerSizeAndModeAndDrawnClamped)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::SharedResourcePointer<NoiseMapManager> m;
    auto* a = m->getNoiseMap ({ 0, 0, 30, 20 }, true);
    // Only size and mode select a map; the position of the area does not, so the same pointer
    // comes back.
    EXPECT_EQ (m->getNoiseMap ({ 5, 5, 30, 20 }, true), a);
    auto* colour = m->getNoiseMap ({ 0, 0, 30, 20 }, false);
    EXPECT_NE (colour, a);

    // monochrome maps are opaque greys
    const auto p = a->image.getPixelAt (3, 3);
    EXPECT_EQ (p.getAlpha(), 255);
    EXPECT_EQ (p.getRed(), p.getGreen());
    EXPECT_EQ (p.getGreen(), p.getBlue());

    // Alpha is clamped to the range 0 to 1: 1.5 draws fully opaque and -1 draws nothing.
    auto draw = [&] (float alpha)
    {
        return test::drawToImage (30, 20, [&] (juce::Graphics& g) { m->drawNoiseMap (g, { 0, 0, 30, 20 }, alpha, true, 1.0f); });
    };

    EXPECT_EQ (draw (1.5f).getPixelAt (3, 3).getAlpha(), 255);
    EXPECT_TRUE (test::isEmpty (draw (-1.0f)));

    // huge areas are limited, the cache is capped
    EXPECT_LE (m->getNoiseMap ({ 0, 0, 100000, 2 }, true)->width, NoiseMapManager::maxSide);

    // Each width is new, so every round asks for another map and the total passes the limit by at
    // least five. Pointers obtained earlier are not used after this loop.
    for (int i = 0; i < NoiseMapManager::maxNumMaps + 5; ++i)
        m->getNoiseMap ({ 0, 0, 2 + i, 2 }, true);

    EXPECT_LE (m->getNumMaps(), NoiseMapManager::maxNumMaps);
}

// The recording thread records nested layers and flushes while the message thread replays
// what it was handed: every replay sees complete lists. Run under the thread sanitizer too.
TEST (DrawActions, RecordingThreadAndReplayingMessageThreadShareTheLists)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Handler h;
    juce::Component comp;
    comp.setSize (32, 32);
    std::atomic<bool> stop { false };
    std::atomic<int> flushes { 0 };

    std::thread recorder ([&]
    {
        while (! stop.load())
        {
            h.addDrawAction (new FillAction (juce::Colours::red));
            h.beginLayer (false);
            // This action wants a cached image, so the replay goes through the main image rather
            // than drawing straight in.
            h.addDrawAction (new FillAction (juce::Colours::green, true));
            h.beginLayer (true);
            h.addDrawAction (new FillAction (juce::Colours::blue));
            h.endLayer();
            h.endLayer();
            h.flush();
            // Counted after the flush returns, so the number covers finished hand-overs only.
            flushes.fetch_add (1);
        }
    });

    int replays = 0;
    juce::Image target (juce::Image::ARGB, 32, 32, true);

    // Runs until both threads have done 300 rounds, however unevenly they are scheduled. The break
    // at 200000 replays prevents an endless loop, and the last check then fails if there were too
    // few flushes.
    while (replays < 300 || flushes.load() < 300)
    {
        Handler::Iterator it (&h);
        // Zero is the state before the first flush; two is the red fill plus the outer layer. A
        // count of one would mean a half-recorded list was seen. The check is non-fatal because
        // returning here with the thread still joinable would end the program.
        EXPECT_TRUE (it.getNumActions() == 0 || it.getNumActions() == 2);
        juce::Graphics g (target);
        it.render (g, &comp);
        ++replays;

        if (replays > 200000)
            break;
    }

    // The thread uses the handler and the flags by reference, so it must be stopped and joined
    // before they go out of scope.
    stop.store (true);
    recorder.join();
    EXPECT_GE (flushes.load(), 300);
}

} // namespace
} // namespace quor
