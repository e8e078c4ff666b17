#pragma once

#include "MarkdownElement.h"

namespace quor
{

/** "![name](target:width)": an image from the parser's image providers. The image link is
    also the element's one TextLink, so export and hit tests treat it like a text link.
    An extra text sets the exported maximum width: "256px", "50%" or a fraction "0.5".
*/
class MarkdownParser::ImageElement : public MarkdownParser::Element
{
public:
    ImageElement (MarkdownParser& p, int line, const juce::String& name, const juce::String& url);

    float getTopMargin() const override { return 30.0f; }
    juce::String getPlainText() const override { return name; }
    juce::String toHtml() const override;
    juce::String getKindName() const override { return "ImageElement"; }
    void collectImageLinks (juce::Array<MarkdownLink>& list) override { list.add (imageLink); }

    /** Draws the image unscaled, half the top margin above the area. */
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;

    /** The image's height from the first provider that delivers one (+ 50 for an animated
        image, whose play component sits below it), 0 when none does. */
    float getHeightForWidth (float width) override;

    juce::Image getImage() const { return image; }

    MarkdownLink getImageLink() const { return imageLink; }

    /** True for links whose extension is "gif" in any case. */
    bool isAnimated() const;

private:
    const juce::String name;
    const MarkdownLink imageLink;
    juce::Image image;
    float cachedWidth = -1.0f;
    bool isGif = false;
};

} // namespace quor
