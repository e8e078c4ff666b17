/*
 * Draws the preview pictures of pool entries, with one overload of getPreviewImage per kind of
 * content. The overloads hold no state and return a picture by value. The drawn kinds start from a
 * transparent image of fixed height and return it blank when there is no data, whereas the image
 * overload returns a null image or a scaled copy. Widths arrive as floats, are cut to whole pixels
 * and raised to at least 1, because an image needs a positive size.
 */
#include "components/panels/PoolTableHelpers.h"

#include "tools/midi/QuorMidiSequence.h"

namespace quor
{

juce::Image PoolTableHelpers::getPreviewImage (const SharedFileReference<juce::MidiFile>* midi, float width)
{
    const auto w = juce::jmax (1, (int) width);
    juce::Image image (juce::Image::ARGB, w, midiPreviewHeight, true);

    if (midi == nullptr)
        return image;

    QuorMidiSequence sequence;
    sequence.loadFrom (midi->getContent());

    juce::Graphics g (image);
    g.setColour (juce::Colours::white);

    for (const auto& r : sequence.getRectangleList ({ 0.0f, 0.0f, (float) w, (float) midiPreviewHeight }))
        g.fillRect (r);

    return image;
}

juce::Image PoolTableHelpers::getPreviewImage (const juce::Image* image, float width)
{
    if (image == nullptr || ! image->isValid())
        return {};

    const auto w = juce::jmax (1, (int) width);

    // A picture that fits is not enlarged; the returned juce::Image shares its pixels with the
    // source, so drawing into it would change the pool's image.
    if (image->getWidth() <= w)
        return *image;

    // 1000 x 500 at width 300 gives height 150. Very flat pictures would round down to 0, hence
    // the minimum of 1.
    const auto h = juce::jmax (1, (int) ((double) image->getHeight() * (double) w / (double) image->getWidth()));
    return image->rescaled (w, h);
}

juce::Image PoolTableHelpers::getPreviewImage (const juce::AudioBuffer<float>* buffer, float width)
{
    const auto w = juce::jmax (1, (int) width);
    juce::Image image (juce::Image::ARGB, w, audioPreviewHeight, true);

    if (buffer == nullptr || buffer->getNumChannels() == 0 || buffer->getNumSamples() == 0)
        return image;

    juce::Graphics g (image);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    const auto n = buffer->getNumSamples();
    const auto mid = (float) audioPreviewHeight * 0.5f;

    for (int x = 0; x < w; ++x)
    {
        // The product is formed in 64 bits because x * n can exceed an int for long files. With
        // 1000 samples on 300 pixels, column 0 covers samples 0 to 2 and column 1 covers 3 to 5.
        // With fewer samples than pixels the range would be empty, so it is widened to one sample.
        const auto start = (int) ((juce::int64) x * n / w);
        const auto end = juce::jmax (start + 1, (int) ((juce::int64) (x + 1) * n / w));
        const auto range = buffer->findMinMax (0, start, juce::jmin (end, n) - start);
        // Pixel rows count downwards, so the maximum gives the top edge: with mid at 75, a peak of
        // 0.5 lands at 37.5 and full scale at 0.
        const auto top = mid - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * mid;
        const auto bottom = mid - juce::jlimit (-1.0f, 1.0f, range.getStart()) * mid;
        // Silence has top equal to bottom; the minimum height of 1 keeps it visible as a line.
        g.fillRect ((float) x, top, 1.0f, juce::jmax (1.0f, bottom - top));
    }

    return image;
}

juce::Image PoolTableHelpers::getPreviewImage (const juce::ValueTree* sampleMap, float width)
{
    const auto w = juce::jmax (1, (int) width);
    juce::Image image (juce::Image::ARGB, w, sampleMapPreviewHeight, true);

    if (sampleMap == nullptr)
        return image;

    juce::Graphics g (image);
    const auto keyWidth = (float) w / 128.0f;
    const auto velHeight = (float) sampleMapPreviewHeight / 128.0f;

    for (const auto& s : *sampleMap)
    {
        if (! s.hasType ("sample"))
            continue;

        // The upper limit is held at or above the lower one, so a sample with LoKey 64 and HiKey
        // 60 becomes the single key 64 and no rectangle gets a negative size.
        const auto lo = juce::jlimit (0, 127, (int) s["LoKey"]), hi = juce::jlimit (lo, 127, (int) s["HiKey"]);
        const auto loVel = juce::jlimit (0, 127, (int) s["LoVel"]), hiVel = juce::jlimit (loVel, 127, (int) s["HiVel"]);
        // Both ends are inclusive, hence the + 1. At width 256 a key is 2 pixels wide, so keys 60
        // to 63 start at 120 and span 8.
        const juce::Rectangle<float> r ((float) lo * keyWidth, (float) (127 - hiVel) * velHeight,
                                        (float) (hi - lo + 1) * keyWidth, (float) (hiVel - loVel + 1) * velHeight);
        // The fill is translucent, so overlapping samples show as brighter areas.
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillRect (r);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawRect (r, 1.0f);
    }

    return image;
}

juce::Image PoolTableHelpers::createMissingImagePlaceholder (int width, int height, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff333333));
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawRect (image.getBounds(), 1);
    g.setFont (14.0f);
    g.drawText (text, image.getBounds(), juce::Justification::centred);
    return image;
}

} // namespace quor
