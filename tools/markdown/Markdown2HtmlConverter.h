#pragma once

#include "MarkdownParser.h"
#include "tools/platform/KeptText.h"

namespace quor
{

class MarkdownDataBase;

/** A markdown parser whose page is written as one HTML page: a header text, the HTML of every
    element with its link placeholders replaced, and a footer text. The static text functions
    are what every element uses to write its styled text; all text, attribute values and code
    are escaped (& < > ").
    Message thread (or one owning thread) only.
*/
class Markdown2HtmlConverter : public MarkdownParser
{
public:
    /** Parses at once; the database (may be null, not owned) decides the content footer. */
    Markdown2HtmlConverter (const MarkdownDataBase* database, const juce::String& markdownText);
    ~Markdown2HtmlConverter() override;

    /** The header (footer) becomes the file's whole text; a missing file gives the empty text. */
    void setHeaderFile (const juce::File& f) { header = outside_data::loadKeptText (f); }
    void setFooterFile (const juce::File& f) { footer = outside_data::loadKeptText (f); }
    void setHeaderText (const juce::String& t) { header = t; }
    void setFooterText (const juce::String& t) { footer = t; }

    /** Header, every element's HTML with links, footer. */
    juce::String generateHtml() const;

    /** Writes generateHtml as UTF-8 (no byte-order mark, LF line ends), creating the folder;
        a failure is reported in the result. */
    juce::Result writeToFile (const juce::File& f) const;

    /** Inline HTML of a styled text: links (underlined runs) become <a href="{LINKn}"> with the
        caller's counter, then bold <b>, italic <i>, "Consolas" <code>, else plain text. */
    static juce::String textToHtml (const juce::AttributedString& text, int& linkCounter);

    /** The same, with the text's links given by their character ranges (in text order), as
        elements know them: each link becomes one <a href="{LINKn}">, numbered with the
        caller's counter, also when it has no text or directly follows another link (which
        juce::AttributedString merges into one run). Other text follows the font rules above. */
    static juce::String textToHtml (const juce::AttributedString& text, int& linkCounter,
                                    const juce::Array<TextLink>& links);

    /** The run's characters, escaped, with every line feed as "<br>". */
    static juce::String runText (const juce::AttributedString& text, int attributeIndex);

    /** "<tag attributes>content</tag>\n"; the content and attributes are taken as they are. */
    static juce::String createHtmlTag (const juce::String& content, const juce::String& tag,
                                       const juce::String& attributes = {});

    /** Escapes & < > " for text and attribute values. */
    static juce::String escapeHtml (const juce::String& text);

private:
    juce::String header, footer;
    const MarkdownDataBase* database;
};

} // namespace quor
