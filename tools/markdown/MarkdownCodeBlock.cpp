#include "MarkdownCodeBlock.h"

#include "Markdown2HtmlConverter.h"

namespace quor
{
namespace
{
// juce::JSON parses nested arrays and objects recursively; code from a page can nest deeply.
bool isShallowEnoughForJson (const juce::String& text)
{
    int depth = 0;

    for (auto c : text)
    {
        if (c == '{' || c == '[')
        {
            if (++depth > 64)
                return false;
        }
        else if (c == '}' || c == ']')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return true;
}
} // namespace

MarkdownParser::CodeBlock::CodeBlock (MarkdownParser& p, int line, const juce::String& codeText, Language l)
    : Element (p, line), code (codeText), language (l)
{
}

float MarkdownParser::CodeBlock::getHeightForWidth (float)
{
    const auto lineHeight = juce::Font ("Consolas", parent->getStyleData().fontSize, juce::Font::plain).getHeight();
    const auto lines = juce::StringArray::fromLines (code).size();
    return lineHeight * (float) (lines + 2) + 20.0f;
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

    if (isShallowEnoughForJson (codeText))
    {
        juce::var json;

        if (juce::JSON::parse (codeText, json).wasOk() && json.getDynamicObject() != nullptr)
            type = json.getProperty ("Type", "").toString();
    }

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
