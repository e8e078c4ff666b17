#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

/** Facts about the script text around a position, for the script editor and its
    autocomplete: the token under a position, the namespace around it, the indentation of a
    new line, where a named JSON block lies and what to select after an inserted completion.
    Every operation reads the document and never changes it; each loop advances on every
    pass, so hostile text (a 1 MB line, unbalanced quotes) finishes in linear time.
    Message thread (or whichever thread owns the document), like juce::CodeDocument itself.
*/
struct ScriptTextScan
{
    /** Letters, digits, '"', '.', '[', ']' and '_': a dotted path with quoted keys is one token. */
    static bool isTokenCharacter (juce::juce_wchar c);

    /** The token around pos: end moves forward over token characters, start back from the
        end over them, never leaving the end's line. */
    static void getTokenRange (juce::CodeDocument::Position pos, juce::CodeDocument::Position& start,
                               juce::CodeDocument::Position& end);

    /** The name of the "namespace Name" block that encloses pos (empty outside one). Lines are
        searched upwards from pos's line, line 0 included; braces are counted from the start
        of the namespace line up to pos. */
    static juce::String getCurrentNamespace (juce::CodeDocument::Position pos);

    /** From "// [JSON name]" to the end of "// [/JSON name]" (character positions); 0..0 when
        a marker is missing, empty at the start marker when the end marker comes first. */
    static juce::Range<int> findJsonBlock (juce::CodeDocument& doc, const juce::String& name);

    /** '{' minus '}' of one line, outside strings ('"' or '\'', with backslash escapes),
        outside block comments and before a line comment. */
    static int getBraceDelta (const juce::String& line);

    /** The leading blanks (space, tab to carriage return) of the line without its line breaks. */
    static juce::String getLeadingWhitespace (const juce::String& line);

    /** Searches upwards for the line that opens the block around pos: its indent (block
        indent) and the indent of a new line at pos (that of the nearest non-empty line above,
        or the block indent plus the unit when the opening line is the nearest). False when no
        opening line was found (the outputs keep what was found). */
    static bool findBlockIndentation (juce::CodeDocument::Position pos, const juce::String& unit,
                                      juce::String& blockIndent, juce::String& nextIndent);

    /** After a completion inserted before pos: the argument list of a call ("(int index)" →
        "int index"), the place after the tab of an inserted function body, else 0..0 (leave the
        caret where it is). */
    static juce::Range<int> getRangeToSelectAfterInsert (juce::CodeDocument::Position pos);
};

} // namespace quor
