#pragma once

#include "tools/code_editor/TokenCollection.h"
#include "tools/markdown/MarkdownLink.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** An autocomplete token of the script language: the code editor's token record with the
    operations the editor asks of it (matching the typed input, the code it inserts, the
    selection after insertion and the documentation link).

    The landed token collection has the record only; these operations stand in for the
    virtual operations of its token base until the collection itself lands.

    Threads: made on the collection's rebuild thread, then read by the editor on the message
    thread; a token does not change after it was made.
*/
struct ScriptToken : public mcl::TokenCollection::Token
{
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptToken>;
    using Token::Token;

    /** For an input longer than two characters: the lower-case text contains the lower-case
        input; otherwise: it starts with it. */
    static bool matchesInput (const juce::String& input, const juce::String& text);

    /** The input matches the text and the line lies in the line range (or the range is empty). */
    virtual bool matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const;

    /** The same text. */
    virtual bool equals (const Token& other) const { return tokenText == other.tokenText; }

    /** The ranges selected after insertion: the parameters between the brackets of the code. */
    virtual juce::Array<juce::Range<int>> getSelectionRanges (const juce::String& input) const;

    virtual MarkdownLink getLink() const { return {}; }

    /** The text to insert for the input: the token's text. */
    virtual juce::String getCodeToInsert (const juce::String& input) const;
};

/** A token of a member: the prefix names the object or class it belongs to. With a prefix it
    matches the previous token followed by the input (no line check) and inserts only what
    follows the text's last "." when the input holds a "."; without one it never matches after
    a previous token. */
struct TokenWithDot : public ScriptToken
{
    TokenWithDot (const juce::String& text, const juce::String& prefixName) : ScriptToken (text), prefix (prefixName) {}

    bool matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const override;
    juce::String getCodeToInsert (const juce::String& input) const override;

    juce::String prefix;
};

/** include("Sub/Tools.js"); for a script file below the scripts folder. */
struct IncludeFileToken : public ScriptToken
{
    IncludeFileToken (const juce::File& scriptsFolder, const juce::File& file);
};

/** A scripted look-and-feel's draw function: owner.registerFunction ("name", function(g, obj) ...). */
struct LookAndFeelToken : public TokenWithDot
{
    LookAndFeelToken (const juce::String& owner, const juce::String& functionName);

    juce::Array<juce::Range<int>> getSelectionRanges (const juce::String& input) const override;
    MarkdownLink getLink() const override { return link; }

    MarkdownLink link;
};

/** A constant of an API object: owner.NAME, with its value in the description. */
struct ObjectConstantToken : public TokenWithDot
{
    ObjectConstantToken (const juce::String& owner, const juce::String& constantName, const juce::var& value);
};

/** A method of a documented class called on an expression of a paint routine or a template
    ("g.fillRect (...)"). */
struct TemplateToken : public TokenWithDot
{
    TemplateToken (const juce::String& expression, const juce::ValueTree& methodEntry);
};

/** The shared pieces of the tokens of documented methods. */
namespace script_tokens
{
    /** Where the "[Doc Reference](...)" links point. */
    constexpr const char* documentationSite = "https://kelvor.com/docs";

    /** C + "." + the method's name + its arguments, callback parameters written as function
        templates (the method takes a callback) and a closing ";" for those. */
    juce::String getCallCode (const juce::ValueTree& methodEntry, const juce::String& className);

    /** "scripting/scripting-api/" + class + "#" + method + "/" (names link-safe unless "http..."). */
    MarkdownLink getMethodLink (const juce::String& className, const juce::String& methodName);

    /** The description followed by two blanks, a line break and "[Doc Reference](site + the
        link's web form as a folder)". */
    juce::String withDocReference (const juce::String& description, const MarkdownLink& link);

    /** The web form of a link taken as a folder link. */
    juce::String getFolderWebForm (const MarkdownLink& link);

    /** The one character after the first tab of the code's "\t \n" (the blank of an empty
        function body); empty when there is none. */
    juce::Array<juce::Range<int>> selectEmptyBody (const juce::String& code);
} // namespace script_tokens

} // namespace quor
