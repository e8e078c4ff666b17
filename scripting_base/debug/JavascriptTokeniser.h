#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

/** Colours the engine's script language (and JSON) in the code editors that show script text
    outside the main editor: JSON viewers and editors, markdown code blocks, node editors.

    Each token gets one of the types below; the colour scheme names and colours all thirteen,
    though the reader never returns the last two. Stateless between tokens: one instance can
    serve one editor for its whole life. Message thread only (as the editor that calls it).
*/
class JavascriptTokeniser : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_operator,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_bracket,
        tokenType_punctuation,
        tokenType_preprocessor,
        tokenType_scopedstatement,
        tokenType_deactivated
    };

    JavascriptTokeniser() = default;
    ~JavascriptTokeniser() override = default;

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** Whether a word is one of the script language's reserved words (the list of its length). */
    static bool isReservedWord (const juce::String& word);
};

} // namespace quor
