// The slider-pack editor driven by synthesized mouse events: painting values with gap
// filling, right-button lines, resets, toggle mode, the value popup, the flash of the playing
// slider, the layout with and without borders, and packs of extreme sizes.

#include "EditorTestSupport.h"

#include "tools/complex_data/SliderPack.h"

#include <thread>

namespace quor
{
namespace
{
using namespace test::editors;

/** A pack of n sliders, 100 x 100 pixels unless said otherwise (one slider per 100 / n pixels,
    a y of 80 is the value 0.2). */
struct PackFixture
{
    // The count is set before the pack is built, so the sliders exist at once and need no rebuild
    // on a later tick. data is declared before pack, so the pack is destroyed first.
    explicit PackFixture (int n, int width = 100, int height = 100) : data (new SliderPackData())
    {
        data->setNumSliders (n);
        pack = std::make_unique<SliderPack> (data.get());
        pack->setSize (width, height);
    }

    // Taken from the real layout, so the mouse positions stay right whatever the rounding and gaps
    // do to the bounds.
    float centreOf (int index) const { return (float) pack->getSlider (index)->getBounds().getCentreX(); }

    SliderPackData::Ptr data;
    std::unique_ptr<SliderPack> pack;
};

TEST (SliderPack, APackWithoutDataHas128SlidersAtOne)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    SliderPack pack;
    ASSERT_NE (pack.getData(), nullptr);
    // The data a pack creates for itself has 128 sliders, not the 16 of a plain SliderPackData.
    EXPECT_EQ (pack.getNumSliders(), 128);
    EXPECT_EQ (pack.getData()->getRange(), juce::Range<double> (0.0, 1.0));

    for (int i = 0; i < pack.getNumSliders(); ++i)
        ASSERT_DOUBLE_EQ (pack.getSlider (i)->getValue(), 1.0) << i;
}

TEST (SliderPack, SlidersShareTheWidthWithAOnePixelGap)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (10, 103);
    // Each slider starts at its index times 10.3, rounded down: index 4 gives 41.2 and starts at
    // 41. The distance to the next start is therefore 10 or 11 pixels, and less the gap the width
    // is 9 or 10.
    const int expectedX[] = { 0, 10, 20, 30, 41, 51, 61, 72, 82, 92 };

    for (int i = 0; i < 10; ++i)
    {
        const auto b = f.pack->getSlider (i)->getBounds();
        EXPECT_EQ (b.getX(), expectedX[i]) << i;
        EXPECT_TRUE (b.getWidth() == 9 || b.getWidth() == 10) << i << ": " << b.getWidth();
        EXPECT_EQ (b.getHeight(), 100);
    }
}

TEST (SliderPack, BordersNeedOneEntryMoreThanSlidersAndGiveAtLeastFivePixels)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (3, 100);
    // Puts the three positions and the first width into one string, so a single comparison shows
    // whether the layout moved.
    auto xs = [&] { return juce::String (f.pack->getSlider (0)->getX()) + " " + juce::String (f.pack->getSlider (1)->getX()) + " "
                           + juce::String (f.pack->getSlider (2)->getX()) + " / " + juce::String (f.pack->getSlider (0)->getWidth()); };
    const auto plain = xs();

    // Three sliders need four borders, the outer ends included. Anything else must leave the
    // layout exactly as it was.
    for (const auto& bad : { juce::var (juce::Array<juce::var> { 0.0, 0.5, 1.0 }),                 // one too few
                             juce::var (juce::Array<juce::var> { 0.0, 0.2, 0.4, 0.6, 1.0 }),       // one too many
                             juce::var (juce::Array<juce::var> { 0.0, "x", 0.5, 1.0 }),            // not numbers
                             juce::var ("0 0.5 1") })
    {
        f.pack->setSliderWidths (bad);
        EXPECT_EQ (xs(), plain) << juce::JSON::toString (bad);
    }

    // The borders fall at 0, 3, 50 and 100 pixels. Widening the first slider to 5 pushes the
    // others along: the second keeps its 47 pixels and runs from 5 to 52.
    f.pack->setSliderWidths (juce::Array<juce::var> { 0.0, 0.03, 0.5, 1.0 });
    EXPECT_EQ (f.pack->getSlider (0)->getWidth(), 5) << "3 pixels become 5";
    EXPECT_EQ (f.pack->getSlider (1)->getX(), 5);
    EXPECT_EQ (f.pack->getSlider (1)->getWidth(), 47);
    EXPECT_EQ (f.pack->getSlider (2)->getX(), 52);
    EXPECT_EQ (f.pack->getSliderIndexForX (2.0f), 0);
    EXPECT_EQ (f.pack->getSliderIndexForX (40.0f), 1);
    // With equal widths x 60 would belong to slider 1, so the lookup has to follow the actual
    // borders.
    EXPECT_EQ (f.pack->getSliderIndexForX (60.0f), 2);
}

TEST (SliderPack, AFastDragFillsTheSkippedSlidersOnTheLine)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (10);
    // A single move jumps from slider 2 at 0.2 to slider 7 at 0.8. The five steps between them
    // share the difference of 0.6, which gives 0.12 per slider.
    drag (*f.pack, { f.centreOf (2), 80.0f }, { { f.centreOf (7), 20.0f } });

    const double expected[] = { 0.2, 0.32, 0.44, 0.56, 0.68, 0.8 };

    // Values snap to the step of 0.01, so they may be off the line by that much; 0.011 leaves a
    // little room for float rounding.
    for (int i = 2; i <= 7; ++i)
        EXPECT_NEAR (f.data->getValue (i), expected[i - 2], 0.011) << i;

    EXPECT_FLOAT_EQ (f.data->getValue (1), 1.0f);
    EXPECT_FLOAT_EQ (f.data->getValue (8), 1.0f);

    // Backwards the same line, from the new end.
    drag (*f.pack, { f.centreOf (9), 10.0f }, { { f.centreOf (5), 50.0f } });

    // From 0.9 at slider 9 down to 0.5 at slider 5 is 0.1 per slider. Sliders 5 to 7 still hold
    // values from the first drag and must be overwritten.
    for (int i = 5; i <= 9; ++i)
        EXPECT_NEAR (f.data->getValue (i), 0.5 + 0.1 * (i - 5), 0.011) << i;
}

TEST (SliderPack, APaintDragAndARightButtonLineAreOneUndoStepEach)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (10);
    juce::UndoManager undo;
    f.data->setUndoManager (&undo);

    // The moves touch sliders 0, 1, 2 and 4, and slider 3 is filled in between. One undo must take
    // all of it back.
    drag (*f.pack, { 5.0f, 90.0f }, { { 15.0f, 80.0f }, { 25.0f, 70.0f }, { 45.0f, 60.0f } });
    EXPECT_NEAR (f.data->getValue (4), 0.4, 0.011);
    undo.undo();

    for (int i = 0; i < 10; ++i)
        ASSERT_FLOAT_EQ (f.data->getValue (i), 1.0f) << i;

    // A line across everything, falling from 0.9 to 0.1: each slider takes its centre's height.
    drag (*f.pack, { 0.0f, 10.0f }, { { 50.0f, 50.0f }, { 99.0f, 90.0f } }, rightButton());

    for (int i = 0; i < 10; ++i)
    {
        const float cx = f.centreOf (i);
        // The line runs from (0, 10) to (99, 90). A slider centred at x 4 meets it at y 13.2,
        // which is the value 0.87.
        const float y = 10.0f + 80.0f * cx / 99.0f;
        EXPECT_NEAR (f.data->getValue (i), (100.0f - y) / 100.0f, 0.011) << i;
        EXPECT_NEAR (f.pack->getSlider (i)->getValue(), f.data->getValue (i), 0.011) << "the sliders follow at once";
    }

    ASSERT_TRUE (undo.canUndo());
    undo.undo();

    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (f.data->getValue (i), 1.0f) << i;

    // The paint drag was undone before the line was drawn, so an empty history after one more undo
    // shows that the line was a single step.
    EXPECT_FALSE (undo.canUndo());

    // A shorter line leaves the sliders it does not cross.
    drag (*f.pack, { 30.0f, 50.0f }, { { 60.0f, 50.0f } }, rightButton());
    // The line covers x 30 to 60, so sliders 1 and 7 lie clear of it on either side. Slider 4 is
    // crossed at half height and takes 0.5.
    EXPECT_FLOAT_EQ (f.data->getValue (1), 1.0f);
    EXPECT_NEAR (f.data->getValue (4), 0.5, 0.011);
    EXPECT_FLOAT_EQ (f.data->getValue (7), 1.0f);
}

TEST (SliderPack, ThePopupShowsIndexValueAndSuffix)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (10);
    // The button stays down until the end of the test, as the popup text belongs to the slider
    // being dragged.
    f.pack->mouseDown (mouseAt (*f.pack, { f.centreOf (4), 50.0f }));
    EXPECT_EQ (f.pack->getCurrentlyDraggedSliderIndex(), 4);
    EXPECT_EQ (f.pack->getPopupText(), "4: 0.50 ");

    f.pack->setSuffix ("Hz");
    EXPECT_EQ (f.pack->getPopupText(), "4: 0.50Hz ");

    // A step of 0.1 needs one decimal where the former 0.01 needed two, so 0.50 turns into 0.5.
    f.data->setRange (0.0, 1.0, 0.1);
    f.pack->setSuffix ({});
    EXPECT_EQ (f.pack->getPopupText(), "4: 0.5 ") << "as many decimals as the step has";
    f.pack->mouseUp (mouseAt (*f.pack, { f.centreOf (4), 50.0f }, {}));
}

TEST (SliderPack, ToggleModeSwitchesBetweenTheEndsAndTheMiddle)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (4);
    f.pack->setToggleMode (true);

    struct Case
    {
        float start;
        int modifier;
        float expected;
    };

    const int shift = juce::ModifierKeys::shiftModifier, alt = juce::ModifierKeys::altModifier;

    // A plain click sends 0 and 0.5 to the top, and 0.3 and 1 to the bottom. With shift the target
    // is the middle, and a slider already at 0.5 drops to 0. Alt also brings 0.7 to the middle.
    for (auto c : { Case { 0.0f, 0, 1.0f }, Case { 0.0f, shift, 0.5f }, Case { 0.5f, 0, 1.0f }, Case { 0.3f, 0, 0.0f },
                    Case { 1.0f, 0, 0.0f }, Case { 0.3f, shift, 0.5f }, Case { 0.5f, shift, 0.0f }, Case { 0.7f, alt, 0.5f } })
    {
        f.data->setValue (1, c.start, juce::sendNotificationSync);
        // The click is at y 10, which would paint 0.9 outside toggle mode; here the height of the
        // click must not matter.
        click (*f.pack, { f.centreOf (1), 10.0f }, leftButton (c.modifier));
        EXPECT_FLOAT_EQ (f.data->getValue (1), c.expected) << c.start << " with " << c.modifier;
    }

    // Double-clicks do nothing in toggle mode.
    f.data->setValue (2, 0.3f, juce::sendNotificationSync);
    f.pack->mouseDoubleClick (mouseAt (*f.pack, { f.centreOf (2), 10.0f }, {}, {}, 2));
    EXPECT_FLOAT_EQ (f.data->getValue (2), 0.3f);
}

TEST (SliderPack, DoubleClickResetsOneSliderAndWithShiftAll)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (8);
    f.data->setDefaultValue (0.25);

    for (int i = 0; i < 8; ++i)
        f.data->setValue (i, 0.75f, juce::sendNotificationSync);

    // The reset takes the default from the data, so it gives 0.25 and not the 1.0 the sliders were
    // created with.
    f.pack->mouseDoubleClick (mouseAt (*f.pack, { f.centreOf (3), 40.0f }, {}, {}, 2));
    EXPECT_FLOAT_EQ (f.data->getValue (3), 0.25f);
    EXPECT_FLOAT_EQ (f.data->getValue (2), 0.75f);
    EXPECT_DOUBLE_EQ (f.pack->getSlider (3)->getValue(), 0.25);

    // With shift the slider under the mouse only receives the event; all eight are reset.
    f.pack->mouseDoubleClick (mouseAt (*f.pack, { f.centreOf (6), 40.0f }, juce::ModifierKeys::shiftModifier, {}, 2));

    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (f.data->getValue (i), 0.25f) << i;
}

TEST (SliderPack, ThePlayingSliderFlashesAndFades)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (8);

    // An index of -1 stands for no slider, so neither a flash nor the fade timer may start.
    f.pack->onDisplayedIndexChanged (f.data.get(), -1);
    EXPECT_FALSE (f.pack->isTimerRunning()) << "index -1 flashes nothing";

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.pack->getFlashAlpha (i), 0.0f);

    f.pack->onDisplayedIndexChanged (f.data.get(), 3);
    EXPECT_FLOAT_EQ (f.pack->getFlashAlpha (3), 0.4f);
    EXPECT_TRUE (f.pack->isTimerRunning());

    // The flash overlay is white over the bar while it lasts.
    const auto flashed = snapshot (*f.pack).getPixelAt ((int) f.centreOf (3), 50);
    const auto neighbour = snapshot (*f.pack).getPixelAt ((int) f.centreOf (4), 50);
    EXPECT_GT (flashed.getBrightness(), neighbour.getBrightness());

    std::vector<float> steps;

    // The timer callback is called by hand to make the fade independent of real time, and the
    // limit of 20 ends the loop even if the timer never stops.
    for (int tick = 0; tick < 20 && f.pack->isTimerRunning(); ++tick)
    {
        f.pack->timerCallback();
        steps.push_back (f.pack->getFlashAlpha (3));
    }

    // 0.4 / 0.05 makes eight steps, and the first callback already leaves 0.35. The timer is still
    // running after the eighth, so a ninth callback is what stops it.
    ASSERT_EQ (steps.size(), 9u) << "8 steps of 0.05 down to 0, then the timer stops";

    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR (steps[i], 0.4f - 0.05f * (float) (i + 1), 1.0e-5f) << i;

    EXPECT_FALSE (f.pack->isTimerRunning());

    // The real road: the data posts the index, its updater delivers it.
    PooledUIUpdater updater;
    f.data->setGlobalUIUpdater (&updater);
    f.data->setDisplayedIndex (5);
    // Delivery through the updater is asynchronous, so the flash appears only after messages have
    // been pumped.
    EXPECT_TRUE (test::pumpUntil ([&] { return f.pack->getFlashAlpha (5) > 0.0f; }));
}

TEST (SliderPack, CallbackOnMouseUpWritesTheDataOnlyOnRelease)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (4);
    juce::UndoManager undo;
    f.data->setUndoManager (&undo);
    f.pack->setCallbackOnMouseUp (true);

    // Press and drag set slider 0 to 0.3 and slider 1 to 0.4. The slider components follow at once
    // while the data keeps its old values.
    f.pack->mouseDown (mouseAt (*f.pack, { f.centreOf (0), 70.0f }));
    f.pack->mouseDrag (mouseAt (*f.pack, { f.centreOf (1), 60.0f }, juce::ModifierKeys::leftButtonModifier, {}, 1, true));
    EXPECT_FLOAT_EQ (f.data->getValue (0), 1.0f) << "not before the release";
    EXPECT_NEAR (f.pack->getSlider (1)->getValue(), 0.4, 0.011);

    f.pack->mouseUp (mouseAt (*f.pack, { f.centreOf (1), 60.0f }, {}));
    // The release has to write every slider touched since the press, not just the one under the
    // mouse.
    EXPECT_NEAR (f.data->getValue (0), 0.3, 0.011);
    EXPECT_NEAR (f.data->getValue (1), 0.4, 0.011);
    // The values written on release form one undo step, so a single undo restores slider 0 as
    // well.
    undo.undo();
    EXPECT_FLOAT_EQ (f.data->getValue (0), 1.0f);
}

TEST (SliderPack, ACountChangeFromAnotherThreadRebuildsOnTheMessageThread)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (4);
    std::thread other ([&] { f.data->setNumSliders (20); });
    // After the join the data has its 20 sliders, but the components still have to be rebuilt from
    // the message loop, which the pump below runs.
    other.join();
    EXPECT_TRUE (test::pumpUntil ([&] { return f.pack->getNumSliders() == 20; }));
    // 100 pixels over 20 sliders are 5 each, less the gap of one.
    EXPECT_EQ (f.pack->getSlider (19)->getWidth(), 4);

    // Another data object: rebuilt on the next tick as well.
    SliderPackData::Ptr other2 = new SliderPackData();
    other2->setNumSliders (7);
    f.pack->setSliderPackData (other2.get());
    EXPECT_TRUE (test::pumpUntil ([&] { return f.pack->getNumSliders() == 7; }));
    EXPECT_EQ (f.pack->getData(), other2.get());
}

TEST (SliderPack, BipolarRangesGrowFromTheMiddle)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    PackFixture f (2);
    f.data->setRange (-1.0, 1.0, 0.01);
    f.data->setNumSliders (3); // rebuilt with the new range on the next tick
    ASSERT_TRUE (test::pumpUntil ([&] { return f.pack->getNumSliders() == 3; }));

    f.data->setValue (0, 0.5f, juce::sendNotificationSync);
    f.data->setValue (1, -0.5f, juce::sendNotificationSync);
    const auto up = SliderPack::getBarArea (*f.pack->getSlider (0));
    const auto down = SliderPack::getBarArea (*f.pack->getSlider (1));
    // With a range of -1 to 1 zero lies at y 50. The value 0.5 fills upwards from there to y 25,
    // and -0.5 fills downwards to y 75, so both bars are 25 high.
    EXPECT_FLOAT_EQ (up.getY(), 25.0f);
    EXPECT_FLOAT_EQ (up.getHeight(), 25.0f);
    EXPECT_FLOAT_EQ (down.getY(), 50.0f);
    EXPECT_FLOAT_EQ (down.getHeight(), 25.0f);
}

TEST (SliderPack, PacksOfNoneOneAndTenThousandSlidersPaintAtMostOneBarPerColumn)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    SliderPackData::Ptr none = new SliderPackData();
    // An empty array is used to get a pack of no sliders, as setNumSliders ignores a count of 0.
    none->setFromVar (juce::Array<juce::var>());
    ASSERT_EQ (none->getNumSliders(), 0);

    struct Case
    {
        SliderPackData::Ptr data;
        int width;
    };

    auto makeData = [] (int n) {
        SliderPackData::Ptr d = new SliderPackData();
        d->setNumSliders (n);
        return d;
    };

    const auto big = makeData (10000);
    const std::vector<Case> cases { { none, 100 }, { makeData (1), 0 }, { makeData (1), 1 }, { makeData (1), 100 },
                                    { big, 0 }, { big, 1 }, { big, 500 } };

    for (const auto& c : cases)
    {
        SliderPack pack (c.data.get());
        pack.setSize (c.width, 50);
        auto* laf = dynamic_cast<SliderPack::SliderLookAndFeel*> (&pack.getLookAndFeel());
        ASSERT_NE (laf, nullptr);

        // The image is at least one pixel wide even when the pack has no width, because painting
        // needs a valid image.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.width), 50, true);
        juce::Graphics g (image);
        // The counter is read before and after painting, so bars counted earlier do not enter the
        // result.
        const int before = laf->getNumBarsDrawn();
        pack.paintEntireComponent (g, false);
        const int bars = laf->getNumBarsDrawn() - before;

        // 10000 sliders on 500 pixels may draw 500 bars at most, and a pack of no width may draw
        // none.
        EXPECT_LE (bars, c.width) << c.data->getNumSliders() << " sliders on " << c.width;

        if (c.width >= 100)
        {
            // On wide packs the number is exact: one bar per slider while they fit, otherwise one
            // per column. None, 1 and 10000 sliders give 0, 1 and 500 bars.
            EXPECT_EQ (bars, juce::jmin (c.width, c.data->getNumSliders())) << c.data->getNumSliders() << " sliders on " << c.width;
        }

        // These gestures have no result to compare. They check that painting, lines and a reset of
        // all sliders get through packs with no sliders or no width.
        drag (pack, { 0.0f, 10.0f }, { { (float) c.width, 40.0f } });
        drag (pack, { 0.0f, 10.0f }, { { (float) c.width, 40.0f } }, rightButton());
        pack.mouseDoubleClick (mouseAt (pack, { 0.0f, 10.0f }, juce::ModifierKeys::shiftModifier, {}, 2));
        // Position 0 finds slider 0 even in a pack of no width; -1 is returned only when there are
        // no sliders.
        EXPECT_EQ (pack.getSliderIndexForX (0.0f), c.data->getNumSliders() > 0 ? 0 : -1);
    }
}

} // namespace
} // namespace quor
