/*
 * Measures, draws and exports a picture that is a page element of its own. getHeightForWidth
 * fetches the image through the parent and stores it, so it must run before draw, which paints
 * only what is stored. toHtml needs no image and works from the link alone.
 */
#include "MarkdownImageElement.h"

#include "Markdown2HtmlConverter.h"

namespace quor
{

MarkdownParser::ImageElement::ImageElement (MarkdownParser& p, int line, const juce::String& imageName, const juce::String& url)
    : Element (p, line), name (imageName), imageLink ({}, url)
{
    // The picture's address becomes the first entry in links, the one toHtml names as {LINK0}. Its
    // range is empty because no text belongs to it.
    TextLink link;
    link.valid = true;
    link.url = imageLink;
    link.displayText = name;
    link.range = { 0, 0 };
    links.add (link);
}

bool MarkdownParser::ImageElement::isAnimated() const
{
    return imageLink.toString (MarkdownLink::UrlOnly).fromLastOccurrenceOf (".", false, false).equalsIgnoreCase ("gif");
}

float MarkdownParser::ImageElement::getHeightForWidth (float width)
{
    isGif = isGif || isAnimated();
    const auto extra = isGif ? 50.0f : 0.0f;

    // Only a valid image is reused. After a failed lookup the next call asks the parent again,
    // even for the same width.
    if (image.isValid() && width == cachedWidth)
        return (float) image.getHeight() + extra;

    cachedWidth = width;
    image = parent->findImage (imageLink, width);
    return image.isValid() ? (float) image.getHeight() + extra : 0.0f;
}

void MarkdownParser::ImageElement::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setOpacity (1.0f);

    if (image.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (image, (int) area.getX(), (int) (area.getY() - 15.0f));
}

juce::String MarkdownParser::ImageElement::toHtml() const
{
    juce::String attributes;
    const auto extra = imageLink.getExtraText();

    if (extra.isNotEmpty())
    {
        // "50%" reads as -0.5 (a share of the page), "0.5" as a share too, "256px" as pixels.
        // An unreadable width (0) sets no limit rather than hiding the image.
        const auto value = MarkdownLink::sizeFromExtraText (extra);
        // A value of -1.5 is held to 100%, 1.0 still counts as a share and gives 100%, 300 gives
        // 300px, and 2000 or more sets no limit.
        const auto share = value < 0.0 ? -value : value;

        if (value < 0.0 || (value > 0.0 && value <= 1.0))
            attributes << "style=\"max-width:" << juce::roundToInt (juce::jmin (share, 1.0) * 100.0) << "%;\" ";
        else if (value > 1.0 && value < 2000.0)
            attributes << "style=\"max-width:" << juce::roundToInt (value) << "px;\" ";
    }

    attributes << "src=\"{LINK0}\"";
    return Markdown2HtmlConverter::createHtmlTag ({}, "img", attributes);
}

} // namespace quor
