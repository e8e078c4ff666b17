// The one decoder of outside pictures (libpng's and libjpeg's own interfaces with the header
// checks first) against JUCE's loaders, which outside pictures no longer reach, on the same
// sound 1024 x 768 PNG and JPEG: each should cost at most 2 times JUCE's decoding.

#include "bench/PairedRatio.h"
#include "tools/image/ImageDecoder.h"

#include <iostream>

namespace
{
juce::MemoryBlock encode (juce::ImageFileFormat& format)
{
    juce::Image image (juce::Image::ARGB, 1024, 768, true);
    juce::Graphics g (image);
    juce::ColourGradient gradient (juce::Colours::orange, 0, 0, juce::Colours::darkblue, 1024, 768, false);
    g.setGradientFill (gradient);
    g.fillAll();
    g.setColour (juce::Colours::white);

    for (int i = 0; i < 40; ++i)
        g.drawEllipse ((float) (i * 23), (float) (i * 17), 120.0f, 80.0f, 3.0f);

    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;

    for (auto* format : { static_cast<juce::ImageFileFormat*> (&png), static_cast<juce::ImageFileFormat*> (&jpeg) })
    {
        const auto bytes = encode (*format);
        int sink = 0;

        const auto ratio = quor::bench::medianPairedRatio (
            15,
            [&] { sink += juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize()).getWidth(); },
            [&]
            {
                juce::Image image;
                quor::ImageDecoder::decode (bytes.getData(), bytes.getSize(), image);
                sink += image.getWidth();
            });

        std::cout << format->getFormatName() << " 1024 x 768 (" << bytes.getSize() << " bytes): " << ratio
                  << " x JUCE's loader (target at most 2)" << (sink > 0 ? "" : " (nothing decoded)") << std::endl;
    }

    return 0;
}
