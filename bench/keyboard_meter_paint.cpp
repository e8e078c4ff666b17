// Paint cost of the on-screen keyboard (868 x 72, the default panel size) and of a 16-channel
// peak meter (LED segments and bars) against painting the empty panel ("Empty", the panel a
// tile holds before one is chosen, a faint translucent fill) of the same size, and, as a
// stricter second baseline, against a panel that fills itself with one opaque colour (the
// cheapest paint there is: a memory fill), as a
// window repainting at 60 Hz paints them: each run paints 60 frames of a window that holds
// the component. The meter reads new peaks every frame (a playing signal); the keyboard gets
// a note on or off every sixth frame (ten changes a second), repainted where the framework's
// keyboard repaints it (the key's area), and the mouse rests elsewhere.

#include "bench/PairedRatio.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/EmptyComponent.h"
#include "components/panels/MatrixPeakMeter.h"
#include "components/widgets/CustomKeyboard.h"
#include "core/main_controller/MainController.h"

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
/** Sixteen channels whose peaks move every read, like a meter of a playing signal. */
struct MovingPeaks : public quor::MatrixPeakMeter::PeakSource
{
    int getNumChannels (bool) const override { return 16; }
    float getPeak (int channel, bool) const override
    {
        return 0.5f + 0.45f * std::sin (0.37f * (float) frame + 0.6f * (float) channel);
    }
    void setMeteredChannels (const juce::Array<int>&, bool) override {}

    int frame = 0;
};

/** A panel that fills itself with one opaque colour. */
struct OpaqueFillPanel : public juce::Component
{
    OpaqueFillPanel() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff646464)); }
};

/** The window's content: paints nothing of its own, holds one panel. */
struct Window : public juce::Component
{
    explicit Window (juce::Component& content)
    {
        setBounds (content.getBounds());
        addAndMakeVisible (content);
    }
};

/** The two baseline windows of a size: the empty panel and the opaque fill. */
struct Baselines
{
    Baselines (quor::FloatingTile& tile, juce::Rectangle<int> bounds) : empty (&tile)
    {
        empty.setBounds (bounds);
        fill.setBounds (bounds);
        emptyWindow = std::make_unique<Window> (empty);
        fillWindow = std::make_unique<Window> (fill);
    }

    quor::EmptyComponent empty;
    OpaqueFillPanel fill;
    std::unique_ptr<Window> emptyWindow, fillWindow;
};

template <typename BeforeFrame>
void paintFrames (juce::Component& window, juce::Image& target, int frames, BeforeFrame&& beforeFrame)
{
    for (int i = 0; i < frames; ++i)
    {
        beforeFrame (i);
        juce::Graphics g (target);
        window.paintEntireComponent (g, true);
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    quor::MainController mc;
    constexpr int frames = 60;
    auto nothing = [] (int) {};
    quor::FloatingTile tile (&mc, nullptr);

    // Windows of opaque content paint into an image without alpha.
    quor::CustomKeyboard keyboard (&mc);
    keyboard.setBounds (0, 0, 868, 72);
    Window keyboardWindow (keyboard);
    Baselines keyboardBaselines (tile, keyboard.getBounds());
    juce::Image keyboardImage (juce::Image::RGB, 868, 72, true);

    auto& state = mc.getKeyboardState();
    int changes = 0;
    auto toggleKey = [&] (int frame)
    {
        if (frame % 6 != 0)
            return;

        const int note = 48 + (changes / 2) % 24;

        if (changes++ % 2 == 0)
            state.noteOn (1, note, 1.0f);
        else
            state.noteOff (1, note, 0.0f);

        keyboard.repaint (keyboard.getRectangleForKey (note).getSmallestIntegerContainer());
    };

    auto keyboardRatio = [&] (juce::Component& baselineWindow)
    {
        return quor::bench::medianPairedRatio (9,
            [&] { paintFrames (baselineWindow, keyboardImage, frames, nothing); },
            [&] { paintFrames (keyboardWindow, keyboardImage, frames, toggleKey); });
    };

    const auto keyboardToEmpty = keyboardRatio (*keyboardBaselines.emptyWindow);
    const auto keyboardToFill = keyboardRatio (*keyboardBaselines.fillWindow);

    state.allNotesOff (0);

    struct Ratios { double toEmpty, toFill; };

    auto meterRatio = [&] (float segmentSize)
    {
        MovingPeaks source;
        quor::MatrixPeakMeter::InternalComp meter (&mc, source);
        meter.setBounds (0, 0, 320, 200);
        meter.setColour (0, juce::Colour (0xff000000));
        meter.setColour (1, juce::Colour (0xff222222));
        meter.setColour (2, juce::Colour (0xff555555));
        meter.setColour (3, juce::Colour (0xffffffff));
        meter.setOpaque (true);
        meter.segmentSize = segmentSize;
        meter.showMaxPeak = true;
        Window meterWindow (meter);
        Baselines meterBaselines (tile, meter.getBounds());
        juce::Image meterImage (juce::Image::RGB, 320, 200, true);

        auto nextPeaks = [&] (int)
        {
            ++source.frame;
            meter.readPeaks();
        };

        auto against = [&] (juce::Component& baselineWindow)
        {
            return quor::bench::medianPairedRatio (9,
                [&] { paintFrames (baselineWindow, meterImage, frames, nothing); },
                [&] { paintFrames (meterWindow, meterImage, frames, nextPeaks); });
        };

        return Ratios { against (*meterBaselines.emptyWindow), against (*meterBaselines.fillWindow) };
    };

    const auto ledRatio = meterRatio (3.0f);
    const auto barRatio = meterRatio (0.0f);

    auto print = [] (const char* what, double toEmpty, double toFill)
    {
        std::cout << what << ": " << toEmpty << " x the empty panel (target at most 3), " << toFill
                  << " x an opaque fill\n";
    };

    std::cout << "60 frames each; baselines: the empty panel and an opaque fill of the same size\n";
    print ("keyboard 868 x 72, a key change every 6th frame", keyboardToEmpty, keyboardToFill);
    print ("16-channel LED meter 320 x 200, new peaks every frame", ledRatio.toEmpty, ledRatio.toFill);
    print ("16-channel bar meter 320 x 200, new peaks every frame", barRatio.toEmpty, barRatio.toFill);
    return 0;
}
