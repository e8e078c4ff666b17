#pragma once

#include "tools/code_editor/TextDocument.h"

namespace mcl
{
class TextEditor;

/** Stand-in for the description of one editor language, with only what the text editor asks
    of it: the foldable ranges of the text, inline hints to paint, and line comments. The
    language managers (identifier, token providers, the brace-aware fold builder) replace this
    header when they land; an editor owns at most one (TextEditor::setLanguageManager).
    Message thread only.
*/
class LanguageManager
{
public:
    /** A text drawn after a position of the text (line, column zero-based). */
    struct InlineHint
    {
        int line = 0;
        int column = 0;
        juce::String text;
    };

    virtual ~LanguageManager() = default;

    /** The top-level foldable ranges of the text, each holding its nested ranges; none here. */
    virtual FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc);

    /** Fills hints and returns true when there are some to paint; nothing here. */
    virtual bool getInlineHints (juce::Array<InlineHint>& hints);

    /** True when the first non-blank characters of the selection's last line are "//". */
    virtual bool isLineCommented (TextDocument& doc, Selection s);

    /** Adds "//" at every caret (add), or deletes the two characters after every caret. */
    virtual void toggleLineComment (TextEditor& editor, bool add);
};

} // namespace mcl
