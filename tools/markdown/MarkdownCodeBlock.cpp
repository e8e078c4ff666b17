/*
 * Shows a block of code through a component that is built on first demand and then kept, and
 * exports the same code as HTML. Height, display and picture links go through createComponent,
 * which sizes the component for the width asked for. Searching measures on a throwaway component
 * instead, so the one on the page is not disturbed. Floating tiles are exported as a picture whose
 * link is derived from their JSON.
 */
#include "MarkdownCodeBlock.h"

#include "Markdown2HtmlConverter.h"
#include "MarkdownSearchRanges.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{
namespace
{
// A floating-tile description in a page nests a few levels; juce::JSON recurses per level.
constexpr int maxFloatingTileJsonDepth = 64;
} // namespace

MarkdownParser::CodeBlock::CodeBlock (MarkdownParser& p, int line, const juce::String& codeText, Language l)
    : Element (p, line), code (codeText), language (l)
{
}

std::unique_ptr<MarkdownCodeComponentBase> MarkdownParser::CodeBlock::makeComponent() const
{
    if (useSnapshot)
        return std::make_unique<SnapshotMarkdownCodeComponent> ((int) language, code, parent);

    // The editor must exist before setupExpandButton, which adds it as a child. The snapshot
    // component above does both steps in its own constructor.
    auto c = std::make_unique<MarkdownCodeComponentBase> ((int) language, code, parent->getStyleData().fontSize, parent);
    c->initialiseEditor();
    c->setupExpandButton();
    return c;
}

void MarkdownParser::CodeBlock::sizeComponent (MarkdownCodeComponentBase& c, int maximumWidth)
{
    // setBounds calls resized only when the size changes; the explicit call below lays the
    // children out even when it stays the same.
    c.setBounds (c.getX(), c.getY(), juce::jmax (0, maximumWidth), c.getPreferredHeight());
    c.resized();
}

juce::Component* MarkdownParser::CodeBlock::createComponent (int maximumWidth)
{
    const juce::MessageManagerLock lock;

    if (component == nullptr)
        component = makeComponent();

    sizeComponent (*component, maximumWidth);
    return component.get();
}

void MarkdownParser::CodeBlock::collectImageLinks (juce::Array<MarkdownLink>& links)
{
    // Without a message loop (command-line programs, fuzzing) no component can be built; the
    // links are those the component would add.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        // Must stay in step with SnapshotMarkdownCodeComponent::addImageLinks, or the links would
        // depend on whether a message loop exists.
        if (useSnapshot && language == FloatingTile)
            links.add (createSnapshotLink (code));

        return;
    }

    const juce::MessageManagerLock lock;
    createComponent (800);
    component->addImageLinks (links);
}

float MarkdownParser::CodeBlock::getHeightForWidth (float width)
{
    // Converting a float outside the int range is undefined, so the width is limited first. NaN
    // and infinity become 0, and sizeComponent raises negative widths to 0.
    const auto w = std::isfinite (width) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, width) : 0;
    createComponent (w);
    return (float) component->getPreferredHeight() + 20.0f;
}

void MarkdownParser::CodeBlock::findSearchMatches (const juce::String& searchText)
{
    if (! code.contains (searchText))
        return;

    searchMatches.clear();
    const auto measure = makeComponent();
    sizeComponent (*measure, component != nullptr ? component->getWidth() : 800);

    auto ranges = findSearchRanges (code, searchText, true);
    // A list shorter than the limit stays whole, since JUCE clips the range to the array.
    ranges.removeRange (maxSearchHits, ranges.size());

    for (const auto& box : measure->getRangeBounds (ranges))
        searchMatches.add (box);

    // Half of the 20 that getHeightForWidth adds to the component's height.
    searchMatches.offsetAll (0.0f, 10.0f);
}

juce::String MarkdownParser::CodeBlock::getFenceWord (Language l)
{
    switch (l)
    {
        case Cpp:                         return "cpp";
        case Javascript:                  return "javascript";
        case ExclamationJavascript:       return "!javascript";
        case DoubleExclamationJavascript: return "!!javascript";
        case FloatingTile:                return "floating-tile";
        case Xml:                         return "xml";
        case Snippet:                     return "snippet";
        case ScriptContent:               return "scriptcontent";
        case Undefined:
        case numLanguages:                break;
    }

    return {};
}

MarkdownLink MarkdownParser::CodeBlock::createSnapshotLink (const juce::String& codeText)
{
    // Stays empty when the text is no JSON object or has no "Type". A block with {"Type":
    // "Keyboard"} gives "/images/floating-tile_Keyboard.png".
    juce::String type;

    if (juce::var json; parser_text::parseJson (codeText, maxFloatingTileJsonDepth, json).wasOk() && json.getDynamicObject() != nullptr)
        type = json.getProperty ("Type", "").toString();

    return MarkdownLink ({}, "/images/floating-tile_" + type + ".png").withAttachedText (codeText);
}

juce::String MarkdownParser::CodeBlock::createHtml (int language, const juce::String& codeText)
{
    using C = Markdown2HtmlConverter;

    if (language == FloatingTile)
    {
        const auto src = createSnapshotLink (codeText).toString (MarkdownLink::HtmlPath);
        return C::createHtmlTag (C::createHtmlTag ({}, "img", "src=\"" + C::escapeHtml (src) + "\""), "p");
    }

    // Every language other than Xml and Cpp, Undefined and Snippet included, takes the JavaScript
    // class.
    const juce::String cls = language == Xml ? "language-xml" : (language == Cpp ? "language-clike" : "language-javascript");
    return "<pre><code class=\"" + cls + " line-numbers\">" + C::escapeHtml (codeText) + "</code></pre>\n";
}

} // namespace quor
