#pragma once

#include "tools/simple_css/StyleSheetCollection.h"

namespace quor::simple_css
{

/** Turns style-sheet text into a StyleSheet::Collection in two stages: parse() tokenises the
    text into raw rules and stops at the first syntax error with a located message
    ("Line 3, column 2: Expected token: }"); createCollection() expands shorthands, separates
    "!important", records transitions and stores every declaration.

    Any white space or comment separates two values and ";" always ends one. Unknown element
    types, properties and pseudo-classes only add warnings. Use once, on one thread.
*/
class Parser
{
public:
    enum class TokenType
    {
        EndOfFile = 0,
        OpenBracket,
        CloseBracket,
        At,
        Keyword,
        Dot,
        Hash,
        Colon,
        Comma,
        Semicolon,
        OpenParen,
        Quote,
        CloseParen,
        ValueString,
        Asterisk
    };

    struct RawProperty
    {
        juce::String name;
        juce::StringArray values;
    };

    struct RawRule
    {
        std::vector<SelectorGroup> selectors;
        std::vector<RawProperty> properties;
    };

    explicit Parser (const juce::String& code);

    juce::Result parse();

    /** One sheet per complete raw rule; never fails (after a failed parse it holds the rules before the error). */
    StyleSheet::Collection createCollection();

    const juce::StringArray& getWarnings() const { return warnings; }
    const std::vector<RawRule>& getRawRules() const { return rawRules; }

    /** Stores one declaration into a sheet for every pseudo-state of the rule. */
    static void storeDeclaration (StyleSheet& sheet, const std::vector<PseudoState>& states, PropertyType kind,
                                  bool important, const juce::String& name, const juce::String& value);

    static juce::String getTokenName (TokenType t);

private:
    using CharPtr = juce::String::CharPointerType;

    bool matchIf (TokenType t);
    void match (TokenType t);
    void skipWhitespaceAndComments();
    SelectorEntry parseSelector();
    std::vector<SelectorGroup> parseSelectors();
    PseudoState parsePseudoStates();
    juce::String getLocation (CharPtr p) const;
    [[noreturn]] void throwError (const juce::String& message) const;

    bool readValueString();
    void parseRule();
    void warnIfUnknown (CharPtr start, KeywordDataBase::KeywordType category);

    juce::String currentToken;
    std::vector<RawRule> rawRules;
    juce::String code;
    CharPtr position, end;
    juce::StringArray warnings;
    KeywordDataBase::Ptr database;

    struct Location
    {
        CharPtr position;
        int line, column;
    };

    mutable Location locationCache { code.getCharPointer(), 1, 1 };
};

} // namespace quor::simple_css
