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
    return std::make_unique<MarkdownCodeComponentBase> ((int) language, code, parent->getStyleData().fontSize, parent);
}

juce::Component* MarkdownParser::CodeBlock::createComponent (int maximumWidth)
{
    const juce::MessageManagerLock lock;

    if (component == nullptr)
        component = makeComponent();

    component->setBounds (component->getX(), component->getY(), juce::jmax (0, maximumWidth), component->getPreferredHeight());
    return component.get();
}

float MarkdownParser::CodeBlock::getHeightForWidth (float width)
{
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

    auto ranges = findSearchRanges (code, searchText, true);
    ranges.removeRange (maxSearchHits, ranges.size());

    for (const auto& box : measure->getRangeBounds (ranges))
        searchMatches.add (box);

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

    const juce::String cls = language == Xml ? "language-xml" : (language == Cpp ? "language-clike" : "language-javascript");
    return "<pre><code class=\"" + cls + " line-numbers\">" + C::escapeHtml (codeText) + "</code></pre>\n";
}

} // namespace quor
