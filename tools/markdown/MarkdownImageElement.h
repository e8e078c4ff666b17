#pragma once

#include "MarkdownElement.h"
#include "ViewportWithScrollCallback.h"

namespace quor
{

/** "![name](target:width)": an image from the parser's image providers. The image link is
    also the element's one TextLink, so export and hit tests treat it like a text link.
    An extra text sets the exported maximum width: "256px", "50%" or a fraction "0.5".
*/
class MarkdownParser::ImageElement : public MarkdownParser::Element
{
public:
    /** Covers an animated image with a play symbol. A click registers it with the enclosing
        scrolling viewport; no animation is played. Message thread only. */
    class GifPlayer : public juce::Component,
                      public ViewportWithScrollCallback::Listener
    {
    public:
        explicit GifPlayer (ImageElement& e) : element (e) {}

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent&) override { setMouseCursor (juce::MouseCursor::PointingHandCursor); }
        void mouseExit (const juce::MouseEvent&) override { setMouseCursor (juce::MouseCursor::NormalCursor); }
        void mouseDown (const juce::MouseEvent&) override { registerWithViewport(); }
        void scrolled (juce::Rectangle<int>) override {}

        /** Registers with the first ViewportWithScrollCallback among the parents; false when none. */
        bool registerWithViewport();

        ImageElement& element;
    };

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

    /** For an animated image (known after the first height request) its play component,
        max(image width, 50) × max(image height + 50, 50); null for other images. */
    juce::Component* createComponent (int maximumWidth) override;

    juce::Image getImage() const { return image; }

    MarkdownLink getImageLink() const { return imageLink; }

    /** Drops the image taken so far: the next height request asks the providers again. */
    void forgetImage() { image = {}; cachedWidth = -1.0f; }

    /** True for links whose extension is "gif" in any case. */
    bool isAnimated() const;

private:
    std::unique_ptr<GifPlayer> player;
    const juce::String name;
    const MarkdownLink imageLink;
    juce::Image image;
    float cachedWidth = -1.0f;
    bool isGif = false;
};

} // namespace quor
