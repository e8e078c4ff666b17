/*
 * Checks the analyser effect and its three displays, from the audio that goes in to the pixels
 * that come out. The effect passes its input on unchanged and writes a copy to a ring buffer,
 * which the oscilloscope, goniometer and spectrum display read when they draw. Most tests call
 * paint on an off-screen image and compare single pixels; one opens a real window to see the
 * repaint timers at work. The displays do not own the effect, and the last test deletes it under
 * them.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/AudioAnalyserComponent.h"
#include "modules/tests/EffectFactoryFixture.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quor;

namespace
{
/** Counts its paints (the analyser's timer drives them). */
template <typename Display>
struct CountingDisplay : public Display
{
    using Display::Display;

    // Counts before handing on to the real paint. It runs on the message thread, which is also the
    // one that reads the counter, so a plain int is enough.
    void paint (juce::Graphics& g) override
    {
        ++numPaints;
        Display::paint (g);
    }

    int numPaints = 0;
};

/** An analyser panel with its own colours. */
struct TestPanel : public juce::Component,
                   public AudioAnalyserComponent::Panel
{
    juce::Colour getAnalyserBackgroundColour() const override { return juce::Colour (0xff102030); }
    juce::Colour getAnalyserItemColour1() const override { return juce::Colour (0xffa0b0c0); }
    juce::Colour getAnalyserItemColour2() const override { return juce::Colour (0xff40ff40); }
};

/** Two colours within a few steps per channel (anti-aliased edges and premultiplied
    pixels round). */
::testing::AssertionResult near (juce::Colour a, juce::Colour b)
{
    // Takes the largest difference of the three colour channels and ignores alpha. Grey 85 against
    // 96 differs by 11 and passes, 85 against 98 differs by 13 and fails. Returning an
    // AssertionResult lets a failed check print both colours.
    const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));

    if (d <= 12)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << a.toDisplayString (true) << " vs " << b.toDisplayString (true);
}

juce::Image render (juce::Component& c)
{
    // The image starts out transparent, so a pixel the component leaves out cannot pass for one of
    // the opaque colours expected. Painting directly needs no window, but the component must have
    // been given a size.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

void feedSine (AnalyserEffect& fx, double frequency, int numSamples)
{
    // The sine is computed from start + i, so its phase runs on across the blocks. Whole blocks
    // are fed, which rounds numSamples up to a multiple of 512. The rate of 44100 is fixed here
    // and must match the one the effect was prepared with.
    juce::AudioBuffer<float> b (2, 512);

    for (int start = 0; start < numSamples; start += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto v = (float) (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (start + i) / 44100.0));
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }

        fx.applyEffect (b, 0, 512);
    }

    // What the buffer's own event handling does when the interface next reads.
    fx.getAnalyserBuffer()->onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, {});
}
} // namespace

struct AnalyserTest : public test::EffectFactoryFixture
{
    std::unique_ptr<AnalyserEffect> create() { return createAs<AnalyserEffect> ("Analyser", "analyser"); }
};

TEST_F (AnalyserTest, TheEffectPassesItsAudioAndFillsItsBufferWhileActive)
{
    auto fx = create();
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->getName(), "Analyser");
    fx->prepareToPlay (44100.0, 512);
    EXPECT_EQ (fx->getAnalyserBuffer()->getSampleRate(), 44100.0);
    EXPECT_EQ (fx->getAttribute (AnalyserEffect::BufferSize), 8192.0f);

    juce::AudioBuffer<float> b (2, 512);

    // A rising ramp on the left and its negative on the right: samples differ from their
    // neighbours and the channels from each other, so a shifted, swapped or dropped channel shows
    // up.
    for (int i = 0; i < 512; ++i)
    {
        b.setSample (0, i, (float) i / 512.0f);
        b.setSample (1, i, -(float) i / 512.0f);
    }

    // A copy with its own samples, taken before the effect works in place on b.
    const auto input = b;
    auto* rb = fx->getAnalyserBuffer();
    fx->applyEffect (b, 0, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (c, i), input.getSample (c, i));

    juce::AudioBuffer<float> read;
    rb->prepareReadBuffer (read);
    // read returns the number of samples that arrived since the last read and puts the newest at
    // the end of the buffer, so the last position holds sample 511, which is 511 / 512 on the
    // left.
    EXPECT_EQ (rb->read (read), 512);
    EXPECT_EQ (read.getSample (0, read.getNumSamples() - 1), input.getSample (0, 511));
    EXPECT_EQ (read.getSample (1, read.getNumSamples() - 1), input.getSample (1, 511));

    // Inactive: nothing written. The write itself never allocates.
    rb->setActive (false);
    fx->applyEffect (b, 0, 512);
    // The read above took everything that was new, so 0 here means that the inactive buffer was
    // not written to.
    EXPECT_EQ (rb->read (read), 0);
    rb->setActive (true);
    {
        test::ScopedAllocationCounter counter;
        fx->applyEffect (b, 0, 512);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    // The buffer size round-trips through the state.
    fx->setAttributeDirect (AnalyserEffect::BufferSize, 4096.0f);
    // A fresh effect starts at 8192, so reading 4096 afterwards shows that the value came from the
    // stored state.
    auto restored = create();
    restored->loadFromValueTree (fx->saveToValueTree());
    EXPECT_EQ (restored->getAttribute (AnalyserEffect::BufferSize), 4096.0f);
    restored->setAttributeDirect (AnalyserEffect::BufferSize, std::numeric_limits<float>::quiet_NaN());
    // A NaN is ignored and the previous size stays; it does not fall back to the default.
    EXPECT_EQ (restored->getAttribute (AnalyserEffect::BufferSize), 4096.0f);
}

TEST_F (AnalyserTest, ComponentsRepaintEveryThirtyMilliseconds)
{
    // Needs a real window, as paint calls from the timers only arrive for components that are on
    // screen.
    QUOR_SKIP_WITHOUT_DISPLAY();
    auto fx = create();
    fx->prepareToPlay (44100.0, 512);

    CountingDisplay<Oscilloscope> scope (fx.get());
    CountingDisplay<Goniometer> gonio (fx.get());
    CountingDisplay<FFTDisplay> spectrum (fx.get());

    juce::Component window;
    window.setSize (600, 600);
    // The three areas fit into the 600 x 600 window without overlapping, so none of the displays
    // is hidden behind another and left unpainted.
    scope.setBounds (0, 0, 300, 200);
    gonio.setBounds (300, 0, 256, 256);
    spectrum.setBounds (0, 300, 512, 256);

    // The casts give the list one common element type. The timer is reached by a cast at run time
    // because a Component pointer does not know about it.
    for (juce::Component* c : { (juce::Component*) &scope, (juce::Component*) &gonio, (juce::Component*) &spectrum })
    {
        EXPECT_EQ (dynamic_cast<juce::Timer*> (c)->getTimerInterval(), AudioAnalyserComponent::refreshIntervalMs);
        window.addAndMakeVisible (c);
    }

    window.addToDesktop (0);
    window.setVisible (true);

    // Without any new data, the timer alone keeps them painting.
    EXPECT_TRUE (test::pumpUntil ([&] { return scope.numPaints >= 4 && gonio.numPaints >= 4 && spectrum.numPaints >= 4; }, 5000));
    // The displays are children of the window but not owned by it; they are locals and are
    // destroyed after it.
    window.removeFromDesktop();
}

TEST_F (AnalyserTest, ColoursComeFromThePanelOrAreGreyWithoutOne)
{
    auto fx = create();
    Goniometer gonio (fx.get());
    gonio.setSize (200, 200);

    // Without a panel the ids 13 and 14 fall back to a grey and 12 to the default colour, which an
    // id outside these three gets as well.
    EXPECT_EQ (gonio.getColourForAnalyserBase (12), juce::Colour (AudioAnalyserComponent::defaultColour));
    EXPECT_EQ (gonio.getColourForAnalyserBase (13), juce::Colour (0xff555555));
    EXPECT_EQ (gonio.getColourForAnalyserBase (14), juce::Colour (0xff555555));
    EXPECT_EQ (gonio.getColourForAnalyserBase (3), juce::Colour (AudioAnalyserComponent::defaultColour));

    // Painted: the background in colour 12, the diagonal grid in colour 14.
    auto image = render (gonio);
    // At 200 x 200, the point (190, 100) is plain background and can be compared exactly. (50, 50)
    // lies on a diagonal of the grid, whose smoothed edge needs the tolerance of near.
    EXPECT_EQ (image.getPixelAt (190, 100), juce::Colour (AudioAnalyserComponent::defaultColour));
    EXPECT_TRUE (near (image.getPixelAt (50, 50), juce::Colour (0xff555555)));

    // The component's own colour 12 counts outside a panel.
    gonio.setColour (12, juce::Colour (0xff000080));
    EXPECT_EQ (render (gonio).getPixelAt (190, 100), juce::Colour (0xff000080));

    // Inside a panel (at any depth) the panel's colours hold.
    TestPanel panel;
    juce::Component middle;
    panel.addChildComponent (middle);
    middle.addChildComponent (gonio);
    // The component still has its own colour 12 from above, so this also shows that a panel takes
    // precedence over it.
    EXPECT_EQ (gonio.getColourForAnalyserBase (12), juce::Colour (0xff102030));
    EXPECT_EQ (gonio.getColourForAnalyserBase (13), juce::Colour (0xffa0b0c0));
    EXPECT_EQ (gonio.getColourForAnalyserBase (14), juce::Colour (0xff40ff40));
    image = render (gonio);
    EXPECT_EQ (image.getPixelAt (190, 100), juce::Colour (0xff102030));
    EXPECT_TRUE (near (image.getPixelAt (50, 50), juce::Colour (0xff40ff40)));
    EXPECT_TRUE (near (image.getPixelAt (100, 100), juce::Colour (0xffa0b0c0))); // the dots of silence, in the middle
    middle.removeChildComponent (&gonio);
}

TEST_F (AnalyserTest, DisplaysDrawTheEffectsSignalAndSurviveItsDeletion)
{
    auto fx = create();
    fx->prepareToPlay (44100.0, 512);

    // The order of the two displays matters: each one sets up the shared buffer for itself when it
    // connects, and the spectrum display has to be the later one for the check of the type code.
    Oscilloscope scope (fx.get());
    scope.setSize (512, 200);
    FFTDisplay spectrum (fx.get());
    spectrum.setSize (512, 256);
    EXPECT_EQ (spectrum.getSampleRate(), 44100.0);

    // The spectrum display gave the buffer its spectrum object (the last display connected wins).
    EXPECT_EQ (fx->getAnalyserBuffer()->getPropertyObject()->getTypeCode(), 3001);
    // 16384 samples are twice the default buffer size of 8192, so the sine fills the buffer
    // completely and no silence from before is left in the spectrum.
    feedSine (*fx, 1000.0, 16384);

    // A 1 kHz sine: the spectrum is drawn (fill colour 13) around x of 1 kHz, not at 10 kHz.
    const auto image = render (spectrum);
    const int x1k = juce::roundToInt (FFTDisplayBase::getFrequencyX (1000.0, 512.0f));
    const int x10k = juce::roundToInt (FFTDisplayBase::getFrequencyX (10000.0, 512.0f));
    // Returns the topmost y in a column whose colour is neither the background nor the exact grey;
    // a blended edge pixel differs from both and counts. Without such a pixel it returns the image
    // height, which reads as lowest possible.
    auto columnTop = [&image] (int x) {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y) != juce::Colour (AudioAnalyserComponent::defaultColour) && image.getPixelAt (x, y) != juce::Colour (0xff555555))
                return y;
        return image.getHeight();
    };

    int peakTop = image.getHeight();

    // The peak may fall between two columns, so the highest point of seven neighbouring ones is
    // taken. y grows downwards, hence jmin.
    for (int x = x1k - 3; x <= x1k + 3; ++x)
        peakTop = juce::jmin (peakTop, columnTop (x));

    // In a picture 256 high, the peak has to reach above y = 64, and the curve near 10 kHz has to
    // stay more than 40 pixels below it.
    EXPECT_LT (peakTop, image.getHeight() / 4);
    EXPECT_GT (columnTop (x10k + 10), peakTop + 40);

    // The effect goes: the components drop its buffer at their next tick and keep painting.
    fx.reset();
    // The link to the effect is gone as soon as it is deleted, but the ring buffer is let go only
    // in the timer callback. That is called by hand here, since no message loop runs in this test.
    EXPECT_EQ (spectrum.getProcessor(), nullptr);
    EXPECT_EQ (spectrum.getSampleRate(), 0.0);
    spectrum.timerCallback();
    scope.timerCallback();
    EXPECT_EQ (spectrum.getRingBuffer(), nullptr);
    EXPECT_EQ (scope.getRingBuffer(), nullptr);
    EXPECT_EQ (render (scope).getPixelAt (5, 5), juce::Colour (AudioAnalyserComponent::defaultColour));
    // Nothing to compare: the point is that painting without effect and buffer returns normally.
    render (spectrum);
}
