/*
 * Lays out, draws, searches and exports the page elements that show text, plus the ruler and the
 * link button. For the text elements getHeightForWidth comes first: it builds the layout for a
 * width and writes the link areas that go with it, and draw then paints that stored layout without
 * measuring again. An element must therefore be measured at the width it is drawn at. The offsets
 * used while measuring have to match those taken off in draw, or links stop lying over their
 * words.
 */
#include "MarkdownTextElements.h"

#include "Markdown2HtmlConverter.h"

namespace quor
{
namespace
{
// Gives one HTML attribute, name="value". The value is escaped so that a quote inside a URL can't
// end the attribute early.
juce::String quoted (const juce::String& name, const juce::String& value)
{
    return name + "=\"" + Markdown2HtmlConverter::escapeHtml (value) + "\"";
}
} // namespace

MarkdownParser::TextBlock::TextBlock (MarkdownParser& p, int line, const juce::AttributedString& text)
    : StyledTextElement (p, line, text)
{
}

juce::String MarkdownParser::TextBlock::toHtml() const
{
    int counter = 0;
    return Markdown2HtmlConverter::createHtmlTag (Markdown2HtmlConverter::textToHtml (content, counter, links), "p");
}

namespace
{
juce::Colour greyAt (juce::uint8 alpha)
{
    return juce::Colours::grey.withAlpha (alpha);
}

// A layout of the text at the width that draws with the parser's style in force.
MarkdownLayout makeLayout (MarkdownParser& parser, const juce::AttributedString& text, float width,
                           const juce::Array<MarkdownParser::TextLink>& links)
{
    // The link ranges go in with the text, because copyLinkAreas later writes the laid-out areas
    // back into the same links array.
    MarkdownLayout l (text, width, parser.getStringWidthFunction(), false, MarkdownLayout::rangesOf (links));
    l.colours = MarkdownLayout::Colours (parser.getStyleData());
    return l;
}
} // namespace

void MarkdownParser::TextBlock::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Both cuts are limited to the height left: an area 6 high loses 5 at the top and 1 at the
    // bottom, and ends at 0 rather than negative.
    area.removeFromTop (juce::jmin (area.getHeight(), verticalInset));
    area.removeFromBottom (juce::jmin (area.getHeight(), verticalInset));
    drawHighlight (g, area);
    layout.draw (g, area);
}

float MarkdownParser::TextBlock::getHeightForWidth (float width)
{
    // The layout and link areas belong to cachedWidth, so an equal width needs no new pass. The
    // initial -1 matches no real width, which makes the first call measure.
    if (width == cachedWidth)
        return cachedHeight;

    layout = makeLayout (*parent, content, width, links);
    layout.translateY (getTopMargin());
    // draw takes the inset off the area's top before it draws the layout.
    layout.copyLinkAreas (links, verticalInset);
    cachedWidth = width;
    cachedHeight = layout.getHeight() + 2.0f * verticalInset;
    return cachedHeight;
}

void MarkdownParser::HorizontalRuler::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Written as a negated comparison so that a NaN width is turned away as well as zero and
    // negative ones.
    if (! (area.getWidth() > 0.0f))
        return;

    g.setColour (parent->getStyleData().tableLineColour);
    g.drawHorizontalLine ((int) (area.getY() + 1.0f), area.getX(), area.getRight());
}

// The level is limited to 1-4, so a 6 becomes 4. At font size 17 the top margin is 3 * 5 + 15 = 30
// for level 1 and 15 for level 4. A headline that isn't the first gets 20 more, giving 50 and 35.
MarkdownParser::Headline::Headline (MarkdownParser& p, int line, int headlineLevel, const juce::String& imageURL,
                                    const juce::AttributedString& text, bool isFirst)
    : StyledTextElement (p, line, text),
      level (juce::jlimit (1, 4, headlineLevel)),
      first (isFirst),
      imageLink ({}, imageURL)
{
    anchorURL = headlineAnchor (content.getText());

    const auto fontSize = p.getStyleData().fontSize;
    topMargin = fontSize / 17.0f * (float) (4 - level) * 5.0f + 15.0f;

    if (! first)
        topMargin += 20.0f;
}

void MarkdownParser::Headline::collectImageLinks (juce::Array<MarkdownLink>& list)
{
    // Only the collected link carries the extra text; getHeightForWidth looks the icon up with the
    // plain imageLink.
    if (imageLink.getKind() != MarkdownLink::Invalid)
        list.add (imageLink.withExtraText ("256px"));
}

// Keeps no cached width: each call lays the text out again and asks for the icon again, so an icon
// that becomes available later is picked up at the next measurement.
float MarkdownParser::Headline::getHeightForWidth (float width)
{
    const auto& style = parent->getStyleData();
    layout = makeLayout (*parent, content, width, links);
    // The constructor's limit on level keeps this index within 0-3. The table holds factors of the
    // font size, not point sizes.
    layout.translateY (style.headlineFontSize[level - 1] * style.fontSize);
    layout.colours.text = layout.colours.code = layout.colours.link = style.headlineColour;
    layout.colours.codeBackground = layout.colours.linkBackground = juce::Colours::white.withAlpha ((juce::uint8) 0x1a);
    // draw puts the layout at the area's top-left corner.
    layout.copyLinkAreas (links, 0.0f);

    const auto textHeight = layout.getHeight();

    if (imageLink.getKind() != MarkdownLink::Invalid)
    {
        // Icons are drawn in the headline's colour: providers read the text colour of the style.
        auto headlineStyle = style;
        headlineStyle.textColour = style.headlineColour;
        // Has to be a copy: a reference to the parser's style would change along with the swap
        // below and leave nothing to restore.
        const auto previous = style;
        parent->styleData = headlineStyle;
        image = parent->findImage (imageLink, textHeight);
        // Put back straight after the lookup, since the other elements read the same parser style.
        // No return may be added between the swap and this line.
        parent->styleData = previous;
    }

    // draw moves the text right of a loaded icon, by as much as the area has room for.
    if (image.isValid())
    {
        // The same cuts as in draw. With a 40 wide icon, a width of 300 moves the links by 40 + 5;
        // a width of 42 leaves a gap of 2, so they move by 42.
        const auto shift = juce::jmin (width, (float) image.getWidth());
        const auto gap = juce::jmin (juce::jmax (0.0f, width - shift), 5.0f);

        for (auto& l : links)
            l.area.translate (shift + gap, 0.0f);
    }

    return textHeight + bottomMargin;
}

void MarkdownParser::Headline::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Refreshed at every draw and 0 until the first one, so it is relative to the area last drawn
    // into.
    anchorY = area.getY() - 15.0f;
    area.removeFromBottom (juce::jmin (area.getHeight(), bottomMargin));
    float lineStart = area.getX();

    if (image.isValid())
    {
        // An empty clip skips only the icon. The cuts below still happen, so the text position
        // doesn't depend on the clip.
        if (! g.getClipBounds().isEmpty())
            g.drawImageAt (image, juce::roundToInt (area.getX()) + 5, (int) area.getY());

        // An icon 40 wide in an area starting at x = 100 is drawn from 105 to 145. The text then
        // starts at 145 and the line under it at 160.
        area.removeFromLeft (juce::jmin (area.getWidth(), (float) image.getWidth()));
        area.removeFromLeft (juce::jmin (area.getWidth(), 5.0f));
        lineStart = area.getX() + 15.0f;
    }

    drawHighlight (g, area);
    g.setColour (greyAt (0x33));

    // Level 4 has no line. The bottom margin is already off the area, so the line runs directly
    // below the text part.
    if (level <= 3)
        g.drawHorizontalLine ((int) area.getBottom(), lineStart, area.getRight());

    layout.draw (g, area);
}

juce::String MarkdownParser::Headline::toHtml() const
{
    juce::String inner;

    if (imageLink.getKind() != MarkdownLink::Invalid)
        inner << Markdown2HtmlConverter::createHtmlTag ({}, "img", quoted ("src", imageLink.toString (MarkdownLink::HtmlPath)));

    int counter = 0;
    inner << Markdown2HtmlConverter::textToHtml (content, counter, links);

    // The id is the anchor without its leading '#', which belongs to the link and not to the
    // target's name.
    return Markdown2HtmlConverter::createHtmlTag (inner, "h" + juce::String (level), quoted ("id", anchorURL.substring (1)));
}

MarkdownParser::Comment::Comment (MarkdownParser& p, int line, const juce::AttributedString& text)
    : StyledTextElement (p, line, text)
{
}

float MarkdownParser::Comment::getTopMargin() const
{
    return parent->getStyleData().fontSize / 17.0f * 12.0f;
}

// At font size 17, p is 12: a width of 300 gives an inner width of 276 and a text width of 264.
// The cache is keyed by the inner width, not by the width passed in.
float MarkdownParser::Comment::getHeightForWidth (float width)
{
    const auto p = getTopMargin();
    const auto inner = width - 2.0f * p;

    if (inner == cachedWidth)
        return cachedHeight;

    layout = makeLayout (*parent, content, inner - p, links);
    layout.translateY (getTopMargin() + p);
    // Both moves come before copyLinkAreas, so the link areas already contain the inset and need
    // no extra offset.
    layout.translateX (p);
    layout.copyLinkAreas (links, 0.0f);
    cachedWidth = inner;
    cachedHeight = layout.getHeight() + 3.0f * p;
    return cachedHeight;
}

void MarkdownParser::Comment::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto p = getTopMargin();
    // Of the 3 * p added to the text height, 2 * p stay empty below the box and one p remains
    // inside it.
    area.removeFromBottom (juce::jmin (area.getHeight(), 2.0f * p));
    drawHighlight (g, area);
    g.setColour (greyAt (0x33));
    g.fillRect (area);
    // The second translucent fill lies over the first, which makes the left bar stronger than the
    // rest. It is 3 wide at font size 17.
    g.fillRect (area.withWidth (juce::jmin (area.getWidth(), parent->getStyleData().fontSize / 17.0f * 3.0f)));
    layout.draw (g, area);
}

juce::String MarkdownParser::Comment::toHtml() const
{
    int counter = 0;
    return Markdown2HtmlConverter::createHtmlTag (Markdown2HtmlConverter::textToHtml (content, counter, links), "p", "class=\"comment\"");
}

MarkdownParser::BulletPointList::BulletPointList (MarkdownParser& p, int line, juce::Array<juce::AttributedString> texts,
                                                  juce::Array<juce::Array<TextLink>> itemLinks)
    : Element (p, line)
{
    links.clearQuick();
    items.ensureStorageAllocated (texts.size());

    for (int i = 0; i < texts.size(); ++i)
    {
        // itemLinks may be shorter than texts; items past its end get no links.
        auto itemLinksOfText = i < itemLinks.size() ? std::move (itemLinks.getReference (i)) : juce::Array<TextLink>();
        // The element's own list takes its copy before the item's array is moved away below.
        links.addArray (itemLinksOfText);
        itemLinksOfText.minimiseStorageOverheads();
        items.add ({ std::move (texts.getReference (i)), std::move (itemLinksOfText), {} });
    }

    links.minimiseStorageOverheads();
}

juce::String MarkdownParser::BulletPointList::getPlainText() const
{
    // A stream: a juce::String appended item by item is copied whole at every item.
    juce::MemoryOutputStream s;

    for (const auto& item : items)
        s << "- " << item.content.getText() << "\n";

    return s.toString();
}

juce::Array<const juce::AttributedString*> MarkdownParser::BulletPointList::getStyledTexts() const
{
    juce::Array<const juce::AttributedString*> texts;

    for (const auto& item : items)
        texts.add (&item.content);

    return texts;
}

juce::String MarkdownParser::BulletPointList::toHtml() const
{
    juce::MemoryOutputStream inner;
    // One counter is handed to every item of the list, instead of a new one starting at 0 for
    // each.
    int counter = 0;

    for (const auto& item : items)
        inner << Markdown2HtmlConverter::createHtmlTag (Markdown2HtmlConverter::textToHtml (item.content, counter, item.links), "li");

    return Markdown2HtmlConverter::createHtmlTag (inner.toString(), getHtmlListTag());
}

float MarkdownParser::BulletPointList::getHeightForWidth (float width)
{
    if (width == cachedWidth)
        return cachedHeight;

    const auto indent = 1.2f * parent->getStyleData().fontSize;
    // This list holds copies of the items' links, so it is rebuilt whenever their areas change.
    links.clearQuick();
    float h = 0.0f;

    for (auto& item : items)
    {
        item.layout = makeLayout (*parent, item.content, width - indent, item.links);
        item.layout.translateX (indent);
        // Two items 20 and 40 high get offsets of 18 and 48, and the list becomes 16 + 80 = 96
        // high.
        h += 10.0f;
        // drawItems puts the item's layout at the inset plus the gaps and items above it.
        item.layout.copyLinkAreas (item.links, h + 8.0f);
        h += item.layout.getHeight();
        links.addArray (item.links);
    }

    cachedWidth = width;
    cachedHeight = 2.0f * 8.0f + h;
    return cachedHeight;
}

void MarkdownParser::BulletPointList::drawItems (juce::Graphics& g, juce::Rectangle<float> area, bool numbered)
{
    const auto& style = parent->getStyleData();
    drawHighlight (g, area);
    auto y = area.getY() + juce::jmin (area.getHeight(), 8.0f);
    int number = 1;

    for (auto& item : items)
    {
        // Gap and item height are limited to what is left, so y never passes the bottom of the
        // area; items beyond it get a height of 0.
        y += juce::jmin (juce::jmax (0.0f, area.getBottom() - y), 10.0f);
        const auto itemHeight = juce::jmin (juce::jmax (0.0f, area.getBottom() - y), item.layout.getHeight());

        if (numbered)
        {
            const auto font = style.getBoldFont();
            g.setFont (font);
            g.setColour (style.textColour.withMultipliedAlpha (0.8f));
            g.drawText (juce::String (number++) + ".", juce::Rectangle<float> (area.getX() + 5.0f, y + 3.0f - font.getHeight(), area.getWidth(), itemHeight),
                        juce::Justification::topLeft, true);
        }
        else
        {
            const auto font = style.getRegularFont();
            g.setFont (font);
            g.setColour (style.textColour);
            // The bytes are UTF-8, and juce::String reads a plain char literal as ASCII, hence the
            // explicit pointer type.
            g.drawText (juce::String (juce::CharPointer_UTF8 (" \xe2\x80\xa2 ")), juce::Rectangle<float> (area.getX(), y - font.getHeight(), area.getWidth(), itemHeight),
                        juce::Justification::topLeft, true);
        }

        item.layout.draw (g, { area.getX(), y, area.getWidth(), itemHeight });
        y += itemHeight;
    }
}

void MarkdownParser::BulletPointList::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    drawItems (g, area, false);
}

void MarkdownParser::EnumerationList::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    drawItems (g, area, true);
}

float MarkdownParser::ActionButton::getHeightForWidth (float)
{
    // The cast drops the fraction: a font height of 16.8 gives 16 + 20 = 36.
    return (float) (int) parent->getStyleData().getRegularFont().getHeight() + 20.0f;
}

// The element keeps ownership of the returned button. Later calls return the same one and ignore
// their maximumWidth.
juce::Component* MarkdownParser::ActionButton::createComponent (int maximumWidth)
{
    if (button == nullptr)
    {
        button = std::make_unique<juce::TextButton> (text);
        button->setBounds (button->getX(), button->getY(), juce::jmin (maximumWidth, 200), (int) getHeightForWidth (0.0f));

        // The click handler holds a weak parser reference and a copy of the URL, and nothing of
        // this element, which may be gone by the time the link is followed.
        juce::WeakReference<MarkdownParser> weakParser (parent);
        const auto target = url;

        button->onClick = [weakParser, target]
        {
            // Deferred so that the click handler has returned first; a page change that deletes
            // the button then can't do so in the middle of its own callback.
            juce::MessageManager::callAsync ([weakParser, target]
            {
                if (auto* p = weakParser.get())
                    p->followLink (MarkdownLink ({}, target));
            });
        };
    }

    return button.get();
}

juce::String MarkdownParser::EnumerationList::getPlainText() const
{
    juce::MemoryOutputStream s;
    int number = 1;

    for (const auto& item : items)
        s << number++ << ". " << item.content.getText() << "\n";

    return s.toString();
}

MarkdownParser::ActionButton::ActionButton (MarkdownParser& p, int line, const juce::String& buttonText, const juce::String& urlText)
    : Element (p, line), text (buttonText), url (urlText)
{
}

void MarkdownParser::Comment::findSearchMatches (const juce::String& searchText)
{
    // The base call finds the matches relative to the text; they are moved only afterwards.
    StyledTextElement::findSearchMatches (searchText);
    const auto p = getTopMargin();
    searchMatches.offsetAll (p, p);
}

// searchMatches serves as scratch space for one item at a time, and the moved results gather in a
// separate list. The offsets come from the item layouts, so the list must have been measured
// before a search.
void MarkdownParser::BulletPointList::findSearchMatches (const juce::String& searchText)
{
    juce::RectangleList<float> all;
    const auto indent = 1.2f * parent->getStyleData().fontSize;
    float offset = 10.0f;

    for (const auto& item : items)
    {
        searchInText (item.content, searchText);
        searchMatches.offsetAll (indent, offset);
        all.add (searchMatches);
        offset += item.layout.getHeight() + 10.0f;
    }

    // With no items this swaps in an empty list, which clears the matches of an earlier search.
    searchMatches.swapWith (all);
}

} // namespace quor
