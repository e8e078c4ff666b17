#pragma once

#include "MarkdownParser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** One block of a parsed page. Every kind knows the space it wants above it, its plain text
    (copying, searching), its HTML for export and the image links it needs; layout and drawing
    are added by the renderer's side. An element copies the parser's pending links when it is
    made and is owned by the parser's element list.
    Message thread (the parser's thread) only.
*/
class MarkdownParser::Element
{
public:
    Element (MarkdownParser& parentParser, int lineNumber);
    virtual ~Element() = default;

    /** Space the renderer leaves above the element. */
    virtual float getTopMargin() const = 0;

    /** Draws into the area (element coordinates of the page, top margin excluded). */
    virtual void draw (juce::Graphics& g, juce::Rectangle<float> area) = 0;

    /** The element's height at that width; lays it out (text layouts, link areas, images). */
    virtual float getHeightForWidth (float width) = 0;

    /** The height for the width, from the cache unless the width changed or force is set. */
    float getHeightCached (float width, bool force = false);

    /** A component the renderer places on the page for this element, or none. */
    virtual juce::Component* createComponent (int /*maximumWidth*/) { return nullptr; }

    /** Refills searchMatches with the places of the text; nothing for most kinds yet. */
    virtual void findSearchMatches (const juce::String&) {}

    /** The text a selection copies. */
    virtual juce::String getTextToCopy() const { return getPlainText(); }

    float getLastHeight() const noexcept { return lastHeight; }
    float getLastWidth() const noexcept { return lastWidth; }

    /** The selection background and the search rectangles. */
    void drawHighlight (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** Text kept with the element for other tools; empty for every kind here. */
    virtual juce::String getExtraText() const { return {}; }

    /** Appends the links of images the element shows. */
    virtual void collectImageLinks (juce::Array<MarkdownLink>&) {}

    /** The element's text for copying and searching. */
    virtual juce::String getPlainText() const = 0;

    /** The element's HTML, with "{LINKn}" placeholders for its links; empty by default. */
    virtual juce::String toHtml() const { return {}; }

    /** The kind's name, for dumps ("TextBlock", "Headline", ...). */
    virtual juce::String getKindName() const = 0;

    /** The styled texts the element shows, in order (for dumps and the renderer). */
    virtual juce::Array<const juce::AttributedString*> getStyledTexts() const { return {}; }

    /** Refines every link through the parser's resolvers (resolveLink, in registry order).
        Fails with "Can't resolve link `...`" when one stays an unresolved site URL. */
    juce::Result resolveLinksForExport();

    /** toHtml with each "{LINKn}" replaced by the n-th link's HTML path (against root when
        it is an existing folder, else the link's own root), escaped for an attribute. */
    juce::String generateHtmlWithLinks (const juce::File& root = {}) const;

    const juce::Array<TextLink>& getLinks() const noexcept { return links; }
    int getLineNumber() const noexcept { return lineNumber; }
    MarkdownParser& getParser() const noexcept { return *parent; }

    bool selected = false;
    juce::RectangleList<float> searchMatches;

protected:
    float lastWidth = -1.0f;
    float lastHeight = 0.0f;

    MarkdownParser* parent;
    juce::Array<TextLink> links;
    const int lineNumber;

    JUCE_DECLARE_NON_COPYABLE (Element)
};

} // namespace quor
