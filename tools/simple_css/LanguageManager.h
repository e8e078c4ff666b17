#pragma once

#include "tools/code_editor/TokenCollection.h"
#include "tools/simple_css/KeywordDataBase.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor::simple_css
{

/** The code editor's CSS language: syntax colouring and autocomplete tokens, both built on
    the shared keyword database.
*/
struct LanguageManager
{
    /** The highlighting categories, in colour-scheme order. */
    enum Category
    {
        TypeCategory = 0,
        PropertiesCategory,
        PseudoClassCategory,
        AtRuleCategory,
        KeywordCategory,
        ExpressionCategory,
        ClassCategory,
        IdCategory,
        SpecialCharactersCategory,
        ValueCategory,
        CommentCategory,
        ImportantCategory,
        StringCategory,
        numCategories
    };

    /** Splits CSS text into the categories above. Every call consumes at least one character
        (unless the text is at its end), so any input, including unterminated comments and
        strings, tokenises to the end. Message thread (the code editor's).
    */
    class Tokeniser : public juce::CodeTokeniser
    {
    public:
        int readNextToken (juce::CodeDocument::Iterator& source) override;

        /** The 13 categories by name with their colours. */
        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    private:
        int readToken (juce::CodeDocument::Iterator& source);

        KeywordDataBase::Ptr database;
    };

    /** Autocomplete tokens from its own keyword database: every word of categories 0..5 (an
        expression as "name(op1, op2)") with the category's colour and the category as
        priority, then every keyword value and expression function of a property (priority -8).
        Reads only its own immutable database, so any thread may collect.
    */
    class CssTokens : public mcl::TokenCollection::Provider
    {
    public:
        void collectTokens (mcl::TokenCollection::List& tokens) override;

    private:
        KeywordDataBase database;
    };
};

} // namespace quor::simple_css
