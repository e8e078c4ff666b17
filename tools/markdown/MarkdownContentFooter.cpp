/*
 * Ends a page with a link to the next database page and the author and modification date, either
 * as HTML or as a component. Both outputs get their link from findNeighbours, but the component is
 * built once and keeps the neighbours, font and unit it was built with, while toHtml looks them up
 * again on each call. The footer owns the component, which refers back to it for the metadata text
 * and the parser. Sizes on screen derive from one unit, taken from the style's font height.
 */
#include "MarkdownContentFooter.h"

#include "Markdown2HtmlConverter.h"
#include "MarkdownDatabaseHolder.h"
#include "tools/text/DocumentationUrl.h"

namespace quor
{

MarkdownParser::ContentFooter::ContentFooter (MarkdownParser& p, int line, const MarkdownFrontMatter& frontMatter)
    : Element (p, line), pageFrontMatter (frontMatter)
{
    metadataText.setLineSpacing (0.0f);
    metadataText.setJustification (juce::Justification::left);
    metadataText.setWordWrap (juce::AttributedString::byWord);

    const juce::Colour grey (0xff808080);
    metadataText.append ("Author: " + frontMatter.getFirstValue ("author") + "\n", grey);
    metadataText.append ("Modified: " + frontMatter.getFirstValue ("modified"), grey);
}

MarkdownParser::ContentFooter::Neighbours MarkdownParser::ContentFooter::findNeighbours() const
{
    Neighbours n;
    n.currentLink = getParser().getCurrentLink().withAnchor ({});
    // The current page is the fallback: without a holder, or when the page is not in the list,
    // nextLink stays on it with an empty title. Only a page that is found with nothing after it
    // gets the empty link that hasNext rejects.
    n.nextLink = n.currentLink;

    auto* holder = getParser().getHolder();

    if (holder == nullptr)
        return n;

    auto& db = holder->getDatabase();
    const auto list = db.getFlatList();
    const auto current = n.currentLink.toString (MarkdownLink::UrlWithExtra);

    for (int i = 0; i < list.size(); ++i)
    {
        if (list.getReference (i).url.toString (MarkdownLink::UrlWithExtra) != current)
            continue;

        // The entries right after a page are its own headlines: the next page is past them.
        int next = i + 1;

        // With the entries A, A#one, A#two, B and A as the current page, next starts at 1, passes
        // both headlines because they equal A once the anchor is removed, and stops at 3, which is
        // B.
        while (next < list.size() && list.getReference (next).url.withAnchor ({}).toString (MarkdownLink::UrlWithExtra) == current)
            ++next;

        if (next < list.size())
        {
            n.nextLink = db.getLink (list.getReference (next).url.toString (MarkdownLink::UrlWithAnchor));
            n.nextTitle = list.getReference (next).tocString;
        }
        else
        {
            n.nextLink = {};
            n.nextTitle = {};
        }

        break;
    }

    return n;
}

juce::String MarkdownParser::ContentFooter::toHtml() const
{
    using C = Markdown2HtmlConverter;
    auto n = findNeighbours();

    // findNeighbours leaves discussionLink unset, so the server's address is filled in here,
    // provided there is a holder.
    if (n.discussionLink.getKind() == MarkdownLink::Invalid)
        if (auto* holder = getParser().getHolder())
            n.discussionLink = MarkdownLink ({}, holder->getDocumentationServerURL().toString (false));

    auto href = [] (const MarkdownLink& l)
    {
        return "href=\"" + C::escapeHtml (l.toString (MarkdownLink::HtmlPath)) + "\"";
    };

    const auto discussion = C::createHtmlTag ("Join Discussion", "a", href (n.discussionLink));
    const auto next = C::createHtmlTag (C::escapeHtml (n.nextTitle), "a", href (n.nextLink));
    // The values are escaped one by one so that the line breaks between them remain markup.
    const auto metadata = C::escapeHtml (pageFrontMatter.getFirstValue ("author")) + "<br>"
                        + C::escapeHtml (pageFrontMatter.getFirstValue ("modified")) + "<br>";

    const auto inner = C::createHtmlTag (discussion, "span", "class=\"content-footer-left\"") + "\n"
                     + C::createHtmlTag ("Next: " + next, "span", "class=\"content-footer-right\"") + "\n"
                     + C::createHtmlTag (metadata, "p", "class=\"content-footer-metadata\"");

    return C::createHtmlTag (inner, "div", "class=\"content-footer\"");
}

//==============================================================================
namespace
{
/** Twice the whole-point height of the style's font: the footer's measure. */
int unitOf (const MarkdownStyleData& style)
{
    // The cast applies to the height before the doubling: 17.6 becomes 17 and the unit 34, not 35.
    return 2 * (int) style.getRegularFont().withHeight (style.fontSize).getHeight();
}

juce::Path nextArrow()
{
    // A right-pointing arrow: a shaft and a head, in a 10 x 10 box.
    juce::Path p;
    p.addRectangle (0.0f, 4.0f, 6.0f, 2.0f);
    p.addTriangle (5.0f, 0.0f, 10.0f, 5.0f, 5.0f, 10.0f);
    return p;
}

juce::Path discussionBubble()
{
    // A speech bubble: a rounded box with a tail at its lower left.
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 10.0f, 7.0f, 1.5f);
    p.addTriangle (2.0f, 6.5f, 5.0f, 6.5f, 2.0f, 10.0f);
    return p;
}
} // namespace

juce::Path MarkdownParser::ContentFooter::Factory::createPath (const juce::String& name)
{
    const auto id = name.startsWith ("http") ? name : normaliseDocumentationUrl (MarkdownLink::getSanitizedName (name));

    for (const auto* known : { "next", "discussion" })
        ids.addIfNotAlreadyThere (known);

    if (id == "next")
        return nextArrow();

    if (id == "discussion")
        return discussionBubble();

    return {};
}

void MarkdownParser::ContentFooter::ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b,
                                                                               const juce::Colour&, bool over, bool down)
{
    const auto area = b.getLocalBounds();

    if (over)
    {
        g.setColour (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x1a));
        g.fillRect (area);

        // The second fill lies over the first, so a press looks darker than a hover: alpha 0x1a is
        // about 0.10, two layers about 0.19. It needs the pointer over the button as well.
        if (down)
            g.fillRect (area);
    }

    const auto h = area.getHeight();
    // In a button 200 wide and 40 high with unit 40, the icon square spans 160 to 200, and the
    // inset of 40 / 8 = 5 leaves 30 x 30 for the arrow. A button narrower than the unit gives its
    // whole width to the icon.
    auto icon = area.withLeft (area.getRight() - juce::jmin (area.getWidth(), unit)).reduced (h / 8);
    auto path = factory.createPath ("next");

    if (icon.getWidth() > 0 && icon.getHeight() > 0 && ! path.isEmpty())
    {
        path.applyTransform (path.getTransformToScaleToFit (icon.toFloat(), true, juce::Justification::centred));
        g.setColour (textColour.withMultipliedAlpha (b.isEnabled() ? 1.0f : 0.1f));
        g.fillPath (path);
    }
}

void MarkdownParser::ContentFooter::ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const auto w = b.getWidth();
    const auto h = b.getHeight();
    g.setFont (font);
    g.setColour (textColour.withMultipliedAlpha (b.isEnabled() ? 1.0f : 0.1f));
    // With width 200 and unit 40 the text is 200 - 40 - 10 = 150 wide from x = 5, so it ends at
    // 155, just before the icon square at 160. Longer titles are cut with an ellipsis.
    g.drawText ("Next: " + nextTitle, 5, 5, juce::jmax (0, w - juce::jmin (w, unit) - 10), juce::jmax (0, h - 10),
                juce::Justification::centredRight, true);
}

MarkdownParser::ContentFooter::Content::Content (ContentFooter& owner, const Neighbours& n)
    : footer (owner), currentLink (n.currentLink), nextLink (n.nextLink), nextTitle (n.nextTitle)
{
    const auto& style = owner.getParser().getStyleData();
    lookAndFeel.font = style.getRegularFont().withHeight (style.fontSize);
    lookAndFeel.textColour = style.textColour;
    lookAndFeel.nextTitle = nextTitle;
    lookAndFeel.unit = unitOf (style);

    nextButton.setEnabled (n.hasNext());
    nextButton.addListener (this);
    nextButton.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (nextButton);
}

MarkdownParser::ContentFooter::Content::~Content()
{
    nextButton.removeListener (this);
    // The button must let go of the look-and-feel, a member of this object, before either is
    // destroyed.
    nextButton.setLookAndFeel (nullptr);
}

void MarkdownParser::ContentFooter::Content::resized()
{
    const auto u = lookAndFeel.unit;
    const auto titleWidth = (int) std::ceil (lookAndFeel.font.getStringWidthFloat (nextTitle));
    // Only the title is measured; the three extra units hold the "Next: " prefix, the margins and
    // the arrow square. A title 120 wide with unit 40 asks for 240, limited to the footer's width.
    const auto w = juce::jmin (getWidth(), titleWidth + 3 * u);
    nextButton.setBounds (getWidth() - w, 0, w, juce::jmin (getHeight(), u));
}

void MarkdownParser::ContentFooter::Content::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();
    // Skips the strip that resized gives the button. With unit 40 the footer is 160 high: 40 + 10
    // + 2 + 6 are taken off the top, and the remaining 102 less 10 on each side leaves 82 for the
    // metadata.
    area.removeFromTop (lookAndFeel.unit);
    area.removeFromTop (10);
    g.setColour (lookAndFeel.textColour.withAlpha ((juce::uint8) 0x33));
    g.fillRect (area.removeFromTop (2));
    area.removeFromTop (6);

    const auto text = area.reduced (10);

    if (text.getWidth() > 0 && text.getHeight() > 0)
        footer.metadataText.draw (g, text.toFloat());
}

void MarkdownParser::ContentFooter::Content::buttonClicked (juce::Button* b)
{
    if (b != &nextButton)
        return;

    // Following the link may replace the page and this component with it, so the call waits until
    // the click handler has returned. The lambda captures a weak parser reference and a copy of
    // the link, never this.
    juce::WeakReference<MarkdownParser> weakParser (&footer.getParser());
    const auto target = nextLink;

    juce::MessageManager::callAsync ([weakParser, target]
    {
        if (auto* p = weakParser.get())
            p->followLink (target);
    });
}

juce::Component* MarkdownParser::ContentFooter::createComponent (int maximumWidth)
{
    if (content == nullptr)
        content = std::make_unique<Content> (*this, findNeighbours());

    const auto height = 4 * content->getUnit();
    // Only the size changes; the position set by whoever placed the component is kept. The caller
    // gets a plain pointer and must not delete it.
    content->setBounds (content->getX(), content->getY(), juce::jmax (0, maximumWidth), height);
    return content.get();
}

float MarkdownParser::ContentFooter::getHeightForWidth (float width)
{
    // The component is made and sized here: off the message thread only under its lock.
    const juce::MessageManagerLock lock;
    // This must come before the unit is read, as content is null until the first call. The width
    // sizes the component but does not affect the returned height.
    createComponent ((int) width);
    return (float) (4 * content->getUnit());
}

} // namespace quor
