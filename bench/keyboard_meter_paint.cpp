// Paint cost of the on-screen keyboard (868 x 72, the default panel size) and of a 16-channel
// peak meter (LED segments) against painting a plain panel of the same size, as the 60 Hz
// interface timer would repaint them: each run paints 60 frames.

#include "bench/PairedRatio.h"
#include "components/panels/MatrixPeakMeter.h"
#include "components/widgets/CustomKeyboard.h"
#include "core/main_controller/MainController.h"

#include <iostream>

namespace
{
struct SixteenChannels : public quor::MatrixPeakMeter::PeakSource
{
    int getNumChannels (bool) const override { return 16; }
    float getPeak (int channel, bool) const override { return 0.05f * (float) (channel + 1); }
    void setMeteredChannels (const juce::Array<int>&, bool) override {}
};

/** A panel that only fills its background, as an empty panel does. */
struct PlainPanel : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff646464)); }
};

void paintFrames (juce::Component& c, juce::Image& target, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        juce::Graphics g (target);
        c.paintEntireComponent (g, true);
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    quor::MainController mc;
    constexpr int frames = 60;

    quor::CustomKeyboard keyboard (&mc);
    keyboard.setBounds (0, 0, 868, 72);
    PlainPanel plainKeyboardSize;
    plainKeyboardSize.setBounds (keyboard.getBounds());
    juce::Image keyboardImage (juce::Image::ARGB, 868, 72, true);

    SixteenChannels source;
    quor::MatrixPeakMeter::InternalComp meter (&mc, source);
    meter.setBounds (0, 0, 320, 200);
    meter.segmentSize = 3.0f;
    meter.readPeaks();
    PlainPanel plainMeterSize;
    plainMeterSize.setBounds (meter.getBounds());
    juce::Image meterImage (juce::Image::ARGB, 320, 200, true);

    const auto keyboardRatio = quor::bench::medianPairedRatio (9,
        [&] { paintFrames (plainKeyboardSize, keyboardImage, frames); },
        [&] { paintFrames (keyboard, keyboardImage, frames); });

    const auto meterRatio = quor::bench::medianPairedRatio (9,
        [&] { paintFrames (plainMeterSize, meterImage, frames); },
        [&] { paintFrames (meter, meterImage, frames); });

    std::cout << "plain panel of the same size, 60 frames: baseline 1.0\n";
    std::cout << "keyboard 868 x 72, 60 frames: " << keyboardRatio << " x (target at most 3)\n";
    std::cout << "16-channel LED meter 320 x 200, 60 frames: " << meterRatio << " x (target at most 3)\n";
    return 0;
}
