#pragma once

#include "components/multipage/MultipageState.h"
#include "tools/simple_css/StyleSheetCollection.h"

namespace quor::multipage
{

/** Turns a small HTML vocabulary, parsed as XML, into the dialog's element descriptions: "div" and
    "body" become lists, "p" markdown, "span" simple text, "select" with "option"s a choice,
    "input"/"textarea" text inputs, "table" with "tr" rows a table, "li" a tag list, "img" an
    image, "button" a button; mapped attributes become properties. A document's head gives style
    sheets and script code. Unknown tags vanish with their subtree; nesting deeper than maxDepth
    is cut there. Any thread; no state beyond the two tables. */
class HtmlParser
{
public:
    /** What the markup's head contributes: its style sheets and scripts. */
    struct ParsedMarkup
    {
        simple_css::StyleSheet::Collection css;
        juce::String styleText, scriptText;

        /** Parses styleText into css (at-rules through the provider) and runs scriptText in the
            State's engine; a style or script error is the failed result, a script's begins with
            `where` (the element the markup belongs to). Message thread. */
        juce::Result apply (simple_css::StyleSheet::Collection::DataProvider* provider, State& state, const juce::String& where);
    };

    HtmlParser();

    /** Parses markup as XML, refusing markup nested deeper than maxMarkupDepth before the XML
        reader (which recurses per level) sees it; null with the reason in error otherwise. */
    static std::unique_ptr<juce::XmlElement> parseMarkup (const juce::String& markup, juce::String& error);

    static constexpr int maxMarkupDepth = 256;

    /** The most tags ('<' characters) one markup text may hold. */
    static constexpr int markupTagLimit = 1 << 20;

    void convert (juce::var& result, simple_css::StyleSheet::Collection::DataProvider* provider, ParsedMarkup& markup,
                  const juce::XmlElement& element) const;

    static void parseTable (const juce::XmlElement& table, juce::DynamicObject& object);
    static ParsedMarkup parseHead (simple_css::StyleSheet::Collection::DataProvider* provider, const juce::XmlElement& head);

    /** The property an attribute name maps to; null for names not in the table. */
    juce::Identifier getPropertyForAttribute (const juce::Identifier& attribute) const;
    /** The attribute a property comes from (first in the table); null for others. */
    juce::Identifier getAttributeForProperty (const juce::Identifier& property) const;

    std::vector<std::pair<juce::Identifier, juce::Identifier>> tagTable, attributeTable;

    static constexpr int maxDepth = 64;

private:
    void convertAtDepth (juce::var& result, simple_css::StyleSheet::Collection::DataProvider* provider, ParsedMarkup& markup,
                         const juce::XmlElement& element, int depth) const;
};

} // namespace quor::multipage
