/*
 * Keeps front matter as an ordered list searched from the front, and writes the starting text of
 * new pages. Values appended after addEntry belong to the entry added last, so the order of calls
 * decides which key a value goes to. The single-value getters build on getValues.
 * createDocumentFile writes the text of createTemplateText only when the page is not there yet.
 */
#include "MarkdownFrontMatter.h"

#include "MarkdownLink.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

void MarkdownFrontMatter::addEntry (const juce::String& key, const juce::StringArray& values)
{
    entries.add ({ key, values });
}

bool MarkdownFrontMatter::appendToLastEntry (const juce::String& value)
{
    // An empty list has no last entry: size() - 1 would be -1, which getReference must not be
    // given.
    if (entries.isEmpty())
        return false;

    entries.getReference (entries.size() - 1).values.add (value);
    return true;
}

juce::StringArray MarkdownFrontMatter::getValues (const juce::String& key) const
{
    for (const auto& e : entries)
        if (e.key == key)
            return e.values;

    return {};
}

juce::String MarkdownFrontMatter::getFirstValue (const juce::String& key) const
{
    // StringArray answers an index out of range with an empty string, so an unknown key, or an
    // entry without values, needs no check here.
    return getValues (key)[0];
}

juce::Colour MarkdownFrontMatter::getColourValue() const
{
    const auto text = getFirstValue ("colour");

    if (text.isEmpty())
        return juce::Colour (0u);

    const auto digits = text.substring (1);
    // "#FF8800" leaves "FF8800" and reads as 0x00FF8800, which the six-digit case turns into
    // 0xFFFF8800. "#80FF8800" has eight digits and keeps its own alpha of 0x80.
    const auto argb = (juce::uint32) digits.getHexValue32();

    // "#RRGGBB" names an opaque colour; read literally it would get alpha 0 and vanish.
    if (digits.trim().length() == 6)
        return juce::Colour (argb | 0xff000000u);

    return juce::Colour (argb);
}

juce::String MarkdownFrontMatter::createTemplateText (const juce::File& folder, const juce::String& name,
                                                      const juce::String& summary, const juce::String& author,
                                                      juce::Time date)
{
    // A page called "readme", in any case, stands for its folder, so its title is made from the
    // folder's name.
    const auto keyword = name.toLowerCase() == "readme" ? MarkdownLink::makeReadable (folder.getFileName())
                                                        : name;

    juce::String s;
    s << "---\n"
      << "keywords: " << keyword << "\n"
      << "summary:  " << (summary.isEmpty() ? juce::String ("[Enter summary]") : summary) << "\n"
      << "author:   " << author << "\n"
      << "modified: " << date.formatted ("%d.%m.%Y") << "\n"
      << "---\n"
      << "  \n"
      << "![warning](/images/icon_warning:64px)  \n"
      << "> Oops, this document has not been created yet. Luckily, you can help out. If you want to learn how "
         "to contribute to the documentation, please visit [this site](glossary/contributing#contributing) to "
         "learn more.  \n";
    return s;
}

juce::File MarkdownFrontMatter::createDocumentFile (const juce::File& folder, const juce::String& name,
                                                    const juce::String& summary, const juce::String& author,
                                                    juce::Time date)
{
    // The name may hold a relative path: "api/Index" gives api/Index.md below the folder. That is
    // why the parent of f is created further down, and not just the folder passed in.
    auto f = folder.getChildFile (name + ".md");

    if (f.existsAsFile())
        return f;

    // Through a sibling whose write is checked: a template cut by a full disk would be left as
    // the page, which every later call then hands out as one that is already there.
    if (f.getParentDirectory().createDirectory().wasOk())
    {
        const auto text = createTemplateText (folder, name, summary, author, date);
        SiblingFileWriter::replaceText (f, text, "\n");
    }

    return f;
}

} // namespace quor
