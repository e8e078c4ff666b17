#pragma once

#include "tools/code_editor/FoldableLineRange.h"

namespace mcl
{

/** The foldable line ranges the editor languages build from a document's text, and the labels
    the fold map shows for them. Each builder reads the document once, front to back, in time
    linear in its length (a brace ten thousand levels deep, a 1 MB line or a quote that never
    closes included), and returns the top-level ranges, each holding its nested ranges.
    Ranges that span one line are returned too; the fold tree drops them when installed.
    Message thread (they read the code document).
*/
struct FoldRangeBuilders
{
    /** Braces, strings and C-style comments: a "{" starts a range that a "}" ends (on the line
        before the brace when only white space precedes it on its line), a string or a block
        comment over several lines is a range of its own inside the enclosing one, and "//"
        (or "#" when hashStartsLineComment) comments out the rest of a line. With
        hashStartsLineComment false, "#" acts as "/" does. */
    static FoldableLineRange::List createDefaultFoldRanges (const juce::CodeDocument& doc, bool hashStartsLineComment);

    /** Headings of one to three "#" fold to the line before the next heading of the same or a
        higher rank (or to the end), nested by rank; fenced blocks (lines starting with "```"
        or "---") fold inside the heading they stand under. Lines inside a fence are no
        headings. */
    static FoldableLineRange::List createMarkdownFoldRanges (const juce::CodeDocument& doc);

    /** Elements spanning several lines fold from the line of their start tag to the line of
        their end tag, nested as the elements are; a self-closing tag over several lines inside
        an element folds to the line before the next tag. Processing instructions ("<?") and
        quoted texts are skipped. */
    static FoldableLineRange::List createXmlFoldRanges (const juce::CodeDocument& doc);

    /** A heading line as a label: leading "#" removed, then trimmed. */
    static void makeMarkdownHeadingLabel (juce::String& text);

    /** A start tag as a label: "<Name (ID)>", the value in parentheses from the first of the
        attributes FileName, ID, id, name and file that the tag has; a text that does not parse
        as a tag is left as it is. */
    static void makeXmlTagLabel (juce::String& text);

    /** A new XML tokeniser, owned by the caller. */
    static juce::CodeTokeniser* createXmlTokeniser();
};

} // namespace mcl
