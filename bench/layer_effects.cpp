// Layer post effects on a 1024 × 1024 image (thread CPU time, median of paired rounds):
// - blur 20, desaturate and a Multiply blend onto the image below, against a plain fillAll
//   of the same layer (reported);
// - the stack blur at radius 20 against the same blur at radius 2 (target: at most 1.3 x,
//   its cost per pixel does not depend on the radius).

#include "bench/PairedRatio.h"
#include "scripting/graphics/ImageBlend.h"
#include "scripting/graphics/ImageEffects.h"
#include "scripting/graphics/StackBlur.h"

#include <iostream>

int main()
{
    constexpr int size = 1024, rounds = 7;
    juce::Image layer (juce::Image::ARGB, size, size, true), below (juce::Image::ARGB, size, size, true);

    auto paint = [&]
    {
        juce::Graphics g (layer);
        g.fillAll (juce::Colour (0xff204060));
        g.setColour (juce::Colours::orange);
        g.fillEllipse (100.0f, 100.0f, 800.0f, 600.0f);
    };

    {
        juce::Graphics g (below);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, 0, 0, juce::Colours::black, (float) size, (float) size, false));
        g.fillAll();
    }

    juce::Array<juce::Image> scratch;

    const auto effects = quor::bench::medianPairedRatio (
        rounds,
        [&]
        {
            juce::Graphics g (layer);
            g.fillAll (juce::Colour (0xff204060));
        },
        [&]
        {
            paint();
            {
                quor::ImageEffects::LayerRenderer r (scratch, layer, 1.0f);
                r.gaussianBlur (20);
                r.desaturate();
            }
            quor::ImageEffects::applyBlend (below, layer, 3, 1.0f, {});
        });
    std::cout << "blur 20, desaturate and Multiply on 1024 x 1024 against fillAll: " << effects << " x (reported)\n";

    const auto radius = quor::bench::medianPairedRatio (
        rounds, [&] { quor::ImageEffects::applyStackBlur (layer, 2); }, [&] { quor::ImageEffects::applyStackBlur (layer, 20); });
    std::cout << "stack blur radius 20 against radius 2: " << radius << " x (target at most 1.3 x)\n";
    return 0;
}
