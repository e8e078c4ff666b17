#include "Markdown2HtmlConverter.h"

#include "MarkdownDatabaseHolder.h"
#include "MarkdownElement.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/text/TextReplacements.h"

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
    // A stream grows geometrically; appending to a juce::String copies it every time, which
    // makes a page of many elements quadratic.
    juce::MemoryOutputStream html;
    html << header;

    for (auto* e : elements)
        html << e->generateHtmlWithLinks ({});

    html << footer;
    return html.toString();
}

juce::Result Markdown2HtmlConverter::writeToFile (const juce::File& f) const
{
    const auto folder = f.getParentDirectory().createDirectory();

    if (folder.failed())
        return juce::Result::fail ("Can't create the folder of " + f.getFullPathName() + ": " + folder.getErrorMessage());

    // Through a sibling whose write is checked: JUCE's replaceWithText would put a page cut by
    // a full disk in place of the file and count it as written.
    const auto html = generateHtml();

    if (const auto r = SiblingFileWriter::replaceText (f, html, "\n"); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (f, r.getErrorMessage()));

    return juce::Result::ok();
}

juce::String Markdown2HtmlConverter::escapeHtml (const juce::String& text)
{
    return quor::text::replaceAll (text, { { "&", "&amp;" }, { "<", "&lt;" }, { ">", "&gt;" }, { "\"", "&quot;" } });
}

namespace
{
/** Writes count characters from p (which moves on), escaped for HTML text: & < > " as
    entities, '{' as "&#123;" so that page text can never form a "{LINKn}" placeholder, and
    line feeds as "<br>". */
void writeEscaped (juce::MemoryOutputStream& out, juce::String::CharPointerType& p, int count)
{
    auto* pending = p.getAddress();

    const auto flush = [&]
    {
        out.write (pending, (size_t) (p.getAddress() - pending));
    };

    for (int i = 0; i < count && ! p.isEmpty(); ++i)
    {
        const char* replacement = nullptr;

        switch (*p)
        {
            case '&':  replacement = "&amp;"; break;
            case '<':  replacement = "&lt;"; break;
            case '>':  replacement = "&gt;"; break;
            case '"':  replacement = "&quot;"; break;
            case '{':  replacement = "&#123;"; break;
            case '\n': replacement = "<br>"; break;
            default: break;
        }

        if (replacement == nullptr)
        {
            ++p;
            continue;
        }

        flush();
        out << replacement;
        ++p;
        pending = p.getAddress();
    }

    flush();
}

void skip (juce::String::CharPointerType& p, int& position, int target)
{
    for (; position < target && ! p.isEmpty(); ++position)
        ++p;
}

/** The tag of a run that is no link: bold wins over italic, italic over code. */
const char* tagForFont (const juce::Font& f)
{
    if (f.isBold())                       return "b";
    if (f.isItalic())                     return "i";
    if (f.getTypefaceName() == "Consolas") return "code";
    return nullptr;
}

void openLinkTag (juce::MemoryOutputStream& out, int& linkCounter)
{
    out << "<a href=\"{LINK" << linkCounter++ << "}\">";
}

/** Characters [position, end) of p in the run's tag (or none). */
void writeSegment (juce::MemoryOutputStream& out, juce::String::CharPointerType& p, int& position, int end, const char* tag)
{
    end = juce::jmax (end, position);

    if (tag != nullptr)
        out << "<" << tag << ">";

    const auto count = end - position;
    writeEscaped (out, p, count);
    position = end;

    if (tag != nullptr)
        out << "</" << tag << ">\n";
}
} // namespace

juce::String Markdown2HtmlConverter::runText (const juce::AttributedString& text, int attributeIndex)
{
    const auto range = text.getAttribute (attributeIndex).range;
    const auto all = text.getText();
    auto p = all.getCharPointer();
    int position = 0;
    skip (p, position, range.getStart());

    juce::MemoryOutputStream out;
    writeEscaped (out, p, range.getLength());
    return out.toString();
}

juce::String Markdown2HtmlConverter::createHtmlTag (const juce::String& content, const juce::String& tag, const juce::String& attributes)
{
    juce::MemoryOutputStream s;
    s << "<" << tag;

    if (attributes.isNotEmpty())
        s << " " << attributes;

    s << ">" << content << "</" << tag << ">\n";
    return s.toString();
}

juce::String Markdown2HtmlConverter::textToHtml (const juce::AttributedString& text, int& linkCounter)
{
    // Every underlined run is one link, numbered in run order.
    juce::MemoryOutputStream html;
    const auto all = text.getText();
    auto p = all.getCharPointer();
    int position = 0;

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute (i);
        skip (p, position, attribute.range.getStart());
        const auto end = juce::jmax (position, attribute.range.getEnd());

        if (attribute.font.isUnderlined())
        {
            openLinkTag (html, linkCounter);
            writeSegment (html, p, position, end, nullptr);
            html << "</a>\n";
        }
        else
        {
            writeSegment (html, p, position, end, tagForFont (attribute.font));
        }
    }

    return html.toString();
}

juce::String Markdown2HtmlConverter::textToHtml (const juce::AttributedString& text, int& linkCounter,
                                                 const juce::Array<TextLink>& links)
{
    // The links' own ranges decide what is a link, not the runs: juce::AttributedString merges
    // two adjacent links into one run, and a link with an empty text has no run at all, so
    // counting underlined runs would give later links the targets of earlier ones.
    juce::MemoryOutputStream html;
    const auto all = text.getText();
    auto p = all.getCharPointer();
    int position = 0;
    int next = 0;           // the next link to open
    int openEnd = -1;       // end of the link being written, -1 when none is open

    const auto openLinksAt = [&]
    {
        while (openEnd < 0 && next < links.size() && links.getReference (next).range.getStart() <= position)
        {
            const auto range = links.getReference (next++).range;
            openLinkTag (html, linkCounter);

            if (range.getEnd() > position)
                openEnd = range.getEnd();
            else
                html << "</a>\n";   // a link without text
        }
    };

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute (i);
        skip (p, position, attribute.range.getStart());
        const auto runEnd = attribute.range.getEnd();

        while (position < runEnd && ! p.isEmpty())
        {
            openLinksAt();

            if (openEnd >= 0)
            {
                writeSegment (html, p, position, juce::jmin (runEnd, openEnd), nullptr);

                if (position >= openEnd)
                {
                    html << "</a>\n";
                    openEnd = -1;
                }

                continue;
            }

            auto segmentEnd = runEnd;

            if (next < links.size())
                segmentEnd = juce::jlimit (position + 1, runEnd, links.getReference (next).range.getStart());

            writeSegment (html, p, position, segmentEnd, tagForFont (attribute.font));
        }
    }

    // A link that runs past the text is closed; links that start at its end have no text.
    if (openEnd >= 0)
        html << "</a>\n";

    openEnd = -1;
    position = juce::jmax (position, all.length());
    openLinksAt();

    return html.toString();
}

} // namespace quor
