#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>

namespace quor::simple_css
{

/** The CSS vocabulary the style-sheet engine and the code editor share: element types,
    properties, pseudo-classes, at-rules and expression functions, each property's keyword
    values (a keyword's position in its list is its enumeration value) and the properties a
    sheet inherits from its parent.

    Thread contract: every list is filled in the constructor and never changed, so one
    instance may be read from any number of threads at once. The style-sheet engine shares
    one instance through `Ptr` (a juce::SharedResourcePointer); an editor's token provider
    may own its own.
*/
class KeywordDataBase
{
public:
    enum KeywordType
    {
        Type = 0,
        Property,
        PseudoClass,
        AtRule,
        Keywords,
        Expression,
        NumKeywords,
        Undefined
    };

    using Ptr = juce::SharedResourcePointer<KeywordDataBase>;

    KeywordDataBase();

    /** The keyword values of a property (its enumeration order), else the functions its
        values may use, else empty; empty too for a name that is not a known property. */
    juce::StringArray getKeywords (const juce::String& propertyName) const;

    /** "type", "property", ..., "numKeywords" for 0..6, "undefined" for 7, empty beyond. */
    static juce::String getCategoryName (int category);

    /** The first category 0..5 whose list holds the word, else Undefined (7). */
    int getKeywordType (const juce::String& word) const;

    /** The enumeration value of a keyword of a property, or -1 when it is none of its keywords. */
    int getKeywordIndex (const juce::String& propertyName, const juce::String& keyword) const;

    bool isInheritedProperty (const juce::String& propertyName) const { return inheritedProperties.contains (propertyName); }

    const juce::StringArray& getList (KeywordType type) const { return keywords[(size_t) juce::jlimit (0, 5, (int) type)]; }
    const juce::StringArray& getInheritedProperties() const { return inheritedProperties; }
    const std::map<juce::String, juce::StringArray>& getValueKeywords() const { return valueKeywords; }
    const std::map<juce::String, juce::StringArray>& getExpressionKeywords() const { return expressionKeywords; }

private:
    std::map<juce::String, juce::StringArray> valueKeywords;
    std::map<juce::String, juce::StringArray> expressionKeywords;
    std::array<juce::StringArray, 6> keywords;
    juce::StringArray inheritedProperties;

    JUCE_DECLARE_NON_COPYABLE (KeywordDataBase)
};

} // namespace quor::simple_css
