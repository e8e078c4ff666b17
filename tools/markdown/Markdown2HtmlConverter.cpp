#include "Markdown2HtmlConverter.h"

#include "MarkdownDatabaseHolder.h"
#include "MarkdownElement.h"

namespace quor
{

Markdown2HtmlConverter::Markdown2HtmlConverter (const MarkdownDataBase* db, const juce::String& markdownText)
    : MarkdownParser (markdownText), database (db)
{
    setCreateFooter (database != nullptr && database->createFooter);
    parse();
}

Markdown2HtmlConverter::~Markdown2HtmlConverter() = default;

juce::String Markdown2HtmlConverter::generateHtml() const
{
    juce::String html (header);

    for (auto* e : elements)
        html << e->generateHtmlWithLinks ({});

    html << footer;
    return html;
}

juce::Result Markdown2HtmlConverter::writeToFile (const juce::File& f) const
{
    const auto folder = f.getParentDirectory().createDirectory();

    if (folder.failed())
        return juce::Result::fail ("Can't create the folder of " + f.getFullPathName() + ": " + folder.getErrorMessage());

    if (! f.replaceWithText (generateHtml(), false, false, "\n"))
        return juce::Result::fail ("Can't write " + f.getFullPathName());

    return juce::Result::ok();
}

juce::String Markdown2HtmlConverter::escapeHtml (const juce::String& text)
{
    if (! text.containsAnyOf ("&<>\""))
        return text;

    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}

juce::String Markdown2HtmlConverter::runText (const juce::AttributedString& text, int attributeIndex)
{
    const auto range = text.getAttribute (attributeIndex).range;

    // '{' is written as an entity so page text can never form a "{LINKn}" placeholder.
    return escapeHtml (text.getText().substring (range.getStart(), range.getEnd()))
               .replace ("{", "&#123;")
               .replace ("\n", "<br>");
}

juce::String Markdown2HtmlConverter::createHtmlTag (const juce::String& content, const juce::String& tag, const juce::String& attributes)
{
    juce::String s;
    s << "<" << tag;

    if (attributes.isNotEmpty())
        s << " " << attributes;

    s << ">" << content << "</" << tag << ">\n";
    return s;
}

juce::String Markdown2HtmlConverter::textToHtml (const juce::AttributedString& text, int& linkCounter)
{
    juce::String html;

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& font = text.getAttribute (i).font;
        const auto content = runText (text, i);

        if (font.isUnderlined())
            html << createHtmlTag (content, "a", "href=\"{LINK" + juce::String (linkCounter++) + "}\"");
        else if (font.isBold())
            html << createHtmlTag (content, "b");
        else if (font.isItalic())
            html << createHtmlTag (content, "i");
        else if (font.getTypefaceName() == "Consolas")
            html << createHtmlTag (content, "code");
        else
            html << content;
    }

    return html;
}

} // namespace quor
