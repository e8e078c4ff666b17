#include "BlackTextButtonLookAndFeel.h"

#include "FrameworkFonts.h"

namespace quor
{
namespace
{
// An 18 x 18 white box outline with a soft dark shadow, optionally with a white tick.
juce::Image createBoxImage (bool ticked)
{
    juce::Image img (juce::Image::ARGB, 18, 18, true);
    juce::Graphics g (img);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRoundedRectangle (2.5f, 3.0f, 14.0f, 14.0f, 2.0f, 2.0f);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (1.5f, 1.5f, 14.0f, 14.0f, 2.0f, 1.0f);

    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (4.5f, 8.5f);
        tick.lineTo (7.5f, 12.0f);
        tick.lineTo (13.0f, 4.5f);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    return img;
}

juce::Image getCachedBoxImage (bool ticked)
{
    // The image cache shares one copy between every look-and-feel of the process.
    const juce::int64 hash = ticked ? 0x51e7b1c0001 : 0x51e7b1c0000;
    auto img = juce::ImageCache::getFromHashCode (hash);

    if (! img.isValid())
    {
        img = createBoxImage (ticked);
        juce::ImageCache::addImageToCache (img, hash);
    }

    return img;
}
} // namespace

BlackTextButtonLookAndFeel::BlackTextButtonLookAndFeel()
    : font (FrameworkFonts::getLatoBold (14.0f))
{
    tickImages[0] = getCachedBoxImage (true);
    tickImages[1] = getCachedBoxImage (false);
}

BlackTextButtonLookAndFeel::~BlackTextButtonLookAndFeel() = default;

juce::Image BlackTextButtonLookAndFeel::getTickImage (bool ticked)
{
    return getCachedBoxImage (ticked);
}

float BlackTextButtonLookAndFeel::getBackgroundAlpha (bool enabled, bool isMouseOverButton, bool isButtonDown)
{
    if (! enabled)
        return 0.1f;

    return (isButtonDown ? 0.3f : 0.2f) + (isMouseOverButton ? 0.1f : 0.0f);
}

void BlackTextButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                       bool isMouseOverButton, bool isButtonDown)
{
    const auto w = (float) b.getWidth();
    const auto h = (float) b.getHeight();

    if (b.getToggleState())
    {
        g.setColour (textColour);
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 4.0f, 1.0f);
    }

    const auto a = getBackgroundAlpha (b.isEnabled(), isMouseOverButton, isButtonDown);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (a + 0.1f), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (a), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
}

void BlackTextButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setColour (b.isEnabled() ? textColour : textColour.withMultipliedAlpha (0.5f));
    g.setFont (font);
    g.drawText (b.getButtonText(), 0, 0, b.getWidth(), b.getHeight(), juce::Justification::centred, true);
}

void BlackTextButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    const auto& img = tickImages[b.getToggleState() ? 0 : 1];

    if (img.isValid())
        g.drawImageAt (img, 0, 3);

    const auto w = b.getWidth();
    const auto h = b.getHeight();
    g.setColour (textColour);
    g.setFont (font);
    g.drawFittedText (b.getButtonText(), 24, 4, w - 26, h - 8, juce::Justification::centredLeft, 10, 0.0f);

    g.setColour (textColour.withAlpha ((juce::uint8) 0x33));

    if (w > 0)
        g.fillRect (0, h - 1, w, 1);
}

} // namespace quor
