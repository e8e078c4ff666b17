#include "MarkdownTextElements.h"

#include "Markdown2HtmlConverter.h"

namespace quor
{
namespace
{
juce::String quoted (const juce::String& name, const juce::String& value)
{
    return name + "=\"" + Markdown2HtmlConverter::escapeHtml (value) + "\"";
}
} // namespace

MarkdownParser::TextBlock::TextBlock (MarkdownParser& p, int line, const juce::AttributedString& text)
    : Element (p, line), content (text)
{
}

juce::String MarkdownParser::TextBlock::toHtml() const
{
    int counter = 0;
    return Markdown2HtmlConverter::createHtmlTag (Markdown2HtmlConverter::textToHtml (content, counter), "p");
}

MarkdownParser::Headline::Headline (MarkdownParser& p, int line, int headlineLevel, const juce::String& imageURL,
                                    const juce::AttributedString& text, bool isFirst)
    : Element (p, line),
      content (text),
      level (juce::jlimit (1, 4, headlineLevel)),
      first (isFirst),
      imageLink ({}, imageURL)
{
    anchorURL = "#" + content.getText().toLowerCase().replaceCharacter (' ', '-');

    const auto fontSize = p.getStyleData().fontSize;
    topMargin = fontSize / 17.0f * (float) (4 - level) * 5.0f + 15.0f;

    if (! first)
        topMargin += 20.0f;
}

void MarkdownParser::Headline::collectImageLinks (juce::Array<MarkdownLink>& list)
{
    if (imageLink.getKind() != MarkdownLink::Invalid)
        list.add (imageLink.withExtraText ("256px"));
}

juce::String MarkdownParser::Headline::toHtml() const
{
    juce::String inner;

    if (imageLink.getKind() != MarkdownLink::Invalid)
        inner << Markdown2HtmlConverter::createHtmlTag ({}, "img", quoted ("src", imageLink.toString (MarkdownLink::HtmlPath)));

    int counter = 0;
    inner << Markdown2HtmlConverter::textToHtml (content, counter);

    return Markdown2HtmlConverter::createHtmlTag (inner, "h" + juce::String (level), quoted ("id", anchorURL.substring (1)));
}

MarkdownParser::Comment::Comment (MarkdownParser& p, int line, const juce::AttributedString& text)
    : Element (p, line), content (text)
{
}

float MarkdownParser::Comment::getTopMargin() const
{
    return parent->getStyleData().fontSize / 17.0f * 12.0f;
}

juce::String MarkdownParser::Comment::toHtml() const
{
    int counter = 0;
    return Markdown2HtmlConverter::createHtmlTag (Markdown2HtmlConverter::textToHtml (content, counter), "p", "class=\"comment\"");
}

MarkdownParser::BulletPointList::BulletPointList (MarkdownParser& p, int line, const juce::Array<juce::AttributedString>& texts,
                                                  const juce::Array<juce::Array<TextLink>>& itemLinks)
    : Element (p, line)
{
    links.clearQuick();

    for (int i = 0; i < texts.size(); ++i)
    {
        items.add ({ texts.getReference (i), itemLinks[i] });
        links.addArray (itemLinks[i]);
    }
}

juce::String MarkdownParser::BulletPointList::getPlainText() const
{
    juce::String s;

    for (const auto& item : items)
        s << "- " << item.content.getText() << "\n";

    return s;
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
    juce::String inner;
    int counter = 0;

    for (const auto& item : items)
        inner << Markdown2HtmlConverter::createHtmlTag (Markdown2HtmlConverter::textToHtml (item.content, counter), "li");

    return Markdown2HtmlConverter::createHtmlTag (inner, getHtmlListTag());
}

juce::String MarkdownParser::EnumerationList::getPlainText() const
{
    juce::String s;
    int number = 1;

    for (const auto& item : items)
        s << number++ << ". " << item.content.getText() << "\n";

    return s;
}

MarkdownParser::ActionButton::ActionButton (MarkdownParser& p, int line, const juce::String& buttonText, const juce::String& urlText)
    : Element (p, line), text (buttonText), url (urlText)
{
}

} // namespace quor
