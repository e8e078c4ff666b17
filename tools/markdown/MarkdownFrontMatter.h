#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The key/value block at the top of a documentation page:

        ---
        keywords: Title
        - further keyword
        summary: One line
        ---

    An ordered list of entries, each a key and the values found for it. Keys match exactly;
    when a key occurs twice the first entry wins. Keys with a meaning: "keywords" (title first),
    "summary", "icon", "colour", "author", "modified", "index", "weight".
    A plain value; the markdown parser fills it, anyone may copy it.
*/
class MarkdownFrontMatter
{
public:
    struct Entry
    {
        juce::String key;
        juce::StringArray values;
    };

    void clear()                          { entries.clear(); }
    bool isEmpty() const noexcept         { return entries.isEmpty(); }
    const juce::Array<Entry>& getEntries() const noexcept { return entries; }

    /** Appends an entry (a key line of the block). */
    void addEntry (const juce::String& key, const juce::StringArray& values);

    /** Appends a value to the last entry (a "- value" line); false when there is no entry yet. */
    bool appendToLastEntry (const juce::String& value);

    juce::StringArray getValues (const juce::String& key) const;
    juce::String getFirstValue (const juce::String& key) const;
    juce::StringArray getKeywordList() const  { return getValues ("keywords"); }
    juce::String getTitleKeyword() const      { return getFirstValue ("keywords"); }
    juce::String getSummary() const           { return getFirstValue ("summary"); }
    juce::String getIconLink() const          { return getFirstValue ("icon"); }

    /** The "colour" value read as hexadecimal ARGB after its first character ("#AARRGGBB").
        Six digits ("#RRGGBB") give an opaque colour; none gives transparent black. */
    juce::Colour getColourValue() const;

    /** The author name written into new pages when none is passed. */
    static juce::String getDefaultAuthor() { return "KELVOR"; }

    /** The file name + ".md" in folder; when it does not exist yet, it is created (with its
        folders) and filled with the new-page template (front matter, warning icon, a note
        that the page is not written yet). An existing file is returned untouched; a file that
        cannot be written is returned anyway and simply does not exist. */
    static juce::File createDocumentFile (const juce::File& folder, const juce::String& name,
                                          const juce::String& summary,
                                          const juce::String& author = getDefaultAuthor(),
                                          juce::Time date = juce::Time::getCurrentTime());

    /** The template text createDocumentFile writes. */
    static juce::String createTemplateText (const juce::File& folder, const juce::String& name,
                                            const juce::String& summary, const juce::String& author,
                                            juce::Time date);

private:
    juce::Array<Entry> entries;
};

} // namespace quor
