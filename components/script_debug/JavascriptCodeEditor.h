#pragma once

#include "scripting_base/debug/ApiProviderBase.h"
#include "scripting_base/debug/JavascriptTokeniser.h"
#include "tools/events/SafeChangeBroadcaster.h"
#include "tools/helpers/CopyPasteTarget.h"
#include "tools/markdown/ComponentWithDocumentation.h"
#include "tools/code_editor/CodeLineRuns.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace quor
{

/** The editor for script code: a JUCE code editor that indents new lines and braces from the
    surrounding blocks, closes and types over brackets and quotes, comments lines in and out
    (Shift+7 and Ctrl+/ on a selection, F4 on the caret line), ends statements with
    Shift+Return, edits several occurrences at once (Ctrl+D), copies or cuts the caret's whole line when nothing is selected, and passes
    focus, keys and gutter clicks on to the holder of the script. A read-only editor
    (setReadOnly) changes its document by none of these, nor by a paste, completion or drop.

    The application's copy and paste commands reach it as a CopyPasteTarget ("Script Editor",
    claimed when the editor gains the focus);
    a change message of the broadcaster its owner registers it with sets the code font to the
    holder's size (held weakly, so the editor may go before the broadcaster); while the
    completion list is open it names the selected method's documentation page.

    Threads: message thread only (keys, mouse, focus and the typing timer).
*/
namespace detail
{
/** What the JUCE code editor base tokenises: as good as nothing. The base keeps the tokens of
    every shown line, made by copying the line's text (String::substring) and compared with
    the old copies at every rebuild of its lines (each scroll, caret move and resize): on a
    minified script several walks over a megabyte each time. The script editor paints the
    text itself from cached runs (CodeLineRuns) and uses only the caret, the scrolling and the
    keys of the base, so the base's lines stay empty: the first read at a position returns
    without moving, which ends the base's reading of a line there; a second read at the same
    position goes on towards the next line (maxStep characters at most), so the base's own
    walks that must move (its cached reading points, the walk to the first shown line) still
    do, and a read the base takes for a token of a long line gives it one small token. The editor repaints itself
    on every edit, as the base no longer sees which lines changed. Declared before the base
    so that it exists when the base reads it. */
struct WholeLineTokeniser
{
    explicit WholeLineTokeniser (juce::CodeTokeniser* scriptTokeniser) : script (scriptTokeniser) {}

    struct Lines : public juce::CodeTokeniser
    {
        explicit Lines (juce::CodeTokeniser* t) : script (t) {}

        int readNextToken (juce::CodeDocument::Iterator& source) override
        {
            const auto at = source.getPosition();

            if (at != stalledAt)
            {
                stalledAt = at;
                return 0;
            }

            // On towards the line's end, a step at most: a new rebuild of a view whose only
            // line of text is its first reads at the start where the last rebuild stopped, and
            // takes this read for a token of the line, which it would copy and split.
            for (int i = 0; i < maxStep; ++i)
            {
                const auto c = source.nextChar();

                if (c == 0 || c == '\n')
                    break;
            }

            return 0;
        }

        int stalledAt = -1;

        /** The most characters one read moves on. */
        static constexpr int maxStep = 4096;

        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override
        {
            return script != nullptr ? script->getDefaultColourScheme() : juce::CodeEditorComponent::ColourScheme();
        }

        juce::CodeTokeniser* script;
    };

    juce::CodeTokeniser* forBase() noexcept { return script != nullptr ? &lines : nullptr; }

    juce::CodeTokeniser* script;
    Lines lines { script };
};
} // namespace detail

class JavascriptCodeEditor : private detail::WholeLineTokeniser,
                             public juce::CodeEditorComponent,
                             public juce::Timer,
                             public juce::DragAndDropTarget,
                             public CopyPasteTarget,
                             public SafeChangeListener,
                             public ApiProviderBase::ApiComponentBase,
                             public ComponentWithDocumentation,
                             private juce::CodeDocument::Listener
{
public:
    class AutoCompletePopup;

    /** Width of the line-number gutter: presses left of it go to the holder. */
    static constexpr int gutterWidth = 35;

    JavascriptCodeEditor (juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser,
                          ApiProviderBase::Holder* holder, const juce::Identifier& snippetId);
    ~JavascriptCodeEditor() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void handleReturnKey() override;
    void insertTextAtCaret (const juce::String& text) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void timerCallback() override { stopTimer(); }
    void handleEscapeKey() override;
    void mouseMove (const juce::MouseEvent& e) override;
    /** The text, its colours and the selection, for the lines and the columns in view only
        (a line of a megabyte paints as fast as a short one). */
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    /** The tokeniser that colours the script (the base is given a plain one, see above). */
    juce::CodeTokeniser* getScriptTokeniser() const noexcept { return script; }

    /** The coloured runs the editor paints from. */
    mcl::CodeLineRuns& getLineRuns() noexcept { return lineRuns; }
    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e) override;
    void performPopupMenuAction (int menuItemId) override;

    /** "Script Editor". */
    juce::String getObjectTypeName() override;

    /** The highlighted text goes to the system clipboard (nothing selected: the clipboard is
        left as it was). */
    void copyAction() override;

    /** The clipboard text replaces the highlighted text (inserted at the selection's end, then
        the old range deleted), or lands at the caret without a selection; with the caret in the
        ranges of Ctrl+D it goes into every range. One undoable edit. */
    juce::Result pasteAction() override;

    /** Ctrl+V, Shift+Insert and the menu's Paste: as the base, into every range of Ctrl+D with
        the caret in them. */
    bool pasteFromClipboard() override;

    /** Ctrl+X and Shift+Delete on a highlight, and the menu's Cut: as the base, out of every
        range of Ctrl+D with the caret in them (the highlighted text goes to the clipboard). */
    bool cutToClipboard() override;

    /** Sets the code font to "Consolas" at the holder's editor font size; without a holder
        nothing changes. */
    void changeListenerCallback (SafeChangeBroadcaster* sender) override;

    /** The open completion list's link to its selected method, else an empty link. */
    MarkdownLink getDocumentationLink() const override;

    /** A drag whose description holds two values: the text to drop and the name of the JSON
        block it replaces. With the block in the document the block is selected (state 1),
        otherwise the caret follows the drag (state 2). */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    int getDragState() const noexcept { return dragState; }

    /** Why the last drop changed nothing; empty after a drop that landed. */
    juce::String getDropError() const { return dropError; }

    /** Selects the named JSON block; false (and nothing changes) when it is not there. */
    bool selectJsonBlock (const juce::String& name);

    /** The "//!" lines of the document with their labels, as the context menu lists them. */
    struct Bookmark
    {
        juce::String label;
        int line = 0;
    };

    juce::Array<Bookmark> findBookmarks() const;
    static constexpr int bookmarkIdOffset = 9000;

    /** The hover text shown now, and where its box is anchored. */
    juce::String getTooltipText() const { return tooltipText; }
    juce::Point<int> getTooltipPosition() const noexcept { return tooltipPosition; }

    bool isAskingForHoverText() const { return hoverTimer.isTimerRunning(); }

    /** The box the hover text is drawn in (empty without a text). */
    juce::Rectangle<int> getTooltipBox() const;

    /** Ctrl+D: stores the selection as the first of the ranges edited together, then adds the
        next occurrence of the last range's text after it. Without a selection or ranges it does
        nothing. */
    void addNextOccurrence();

    /** The ranges edited together (character positions); they follow every edit of the document,
        and what is typed or pasted into them, at their start too, becomes part of them. With the
        caret in the first range every edit at the caret (typing, a paste, a drop, Backspace and
        Delete with Shift, Ctrl or Alt, a cut, the bracket keys, Return's dropped blanks) is made at the same offsets from
        each range's start, in one undoable step that Ctrl+Z takes back with the ranges. */
    const juce::Array<juce::Range<int>>& getMultiSelection() const noexcept { return multiSelection; }

    /** Opens or closes a bracket pair for a typed key; never consumes the key. */
    void handleBracketKey (const juce::KeyPress& key, juce::juce_wchar open, juce::juce_wchar close);

    /** Comments the selected lines in when the first one is not commented at column 0,
        otherwise removes exactly one "//" after each line's indent. One undoable edit. A
        selection ending at a line's start does not take that line (as Tab does not). */
    void toggleSelectedLineComments();

    /** F4: adds or removes "//" at the caret line's first non-blank character. */
    void toggleCaretLineComment();

    /** The line break that Return and Shift+Return write: the one the text's first line ends
        with, so a file keeps one kind; a text without a break takes the document's. */
    juce::String getLineBreak() const;

    /** Range of the token around the caret, start first. */
    juce::Range<int> getTokenRangeAtCaret() const;
    juce::String getTokenAtCaret() const;
    juce::String getTokenAt (juce::CodeDocument::Position position) const;

    /** Escape: opens the completion list for the token at the caret, replacing an open one;
        a list without rows is not shown. */
    void showAutocomplete();

    /** Closes the completion list and puts the text in place of the token at the caret; an
        empty text only closes. The list is deleted after the current message, so it may call
        this from its own key and mouse callbacks. */
    void closeAutocomplete (const juce::String& textToInsert);

    AutoCompletePopup* getAutocompletePopup() const noexcept { return autocompletePopup.get(); }

    /** The API class of the variable before the token's last full stop, from variableAliases;
        empty for a token without a full stop or an unknown variable. */
    juce::String lookupAlias (const juce::String& token) const;

    /** Variable name → API class name pairs that autocomplete consults; Ctrl+F8 empties it. */
    juce::Array<std::pair<juce::String, juce::String>> variableAliases;

    const juce::Identifier snippetId;

private:
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    /** True when an edit at the caret goes into every range: a writable editor with ranges and
        the caret inside the first one (at its ends too). */
    bool editsEveryRange() const;

    /** What an edit takes out of a range: given the highlight (or the caret, an empty span) at
        its place in that range, in document positions, the span to replace. */
    using SpanToReplace = std::function<juce::Range<int> (juce::Range<int> atCaret)>;

    /** The one edit of the ranges: when editsEveryRange, in each range the span that `span`
        gives for the highlight's (or the caret's) offsets from the first range's start is
        replaced by the text, which belongs to that range even at its start; the first range is
        edited last, through the base, so the caret ends after the text there. The ranges before
        and after go into the undo step (text put back at a range's start or end does not say
        whose it was). False, and nothing changed, when not editsEveryRange. */
    bool editEveryRange (const juce::String& text, const SpanToReplace& span);

    /** Backspace (forwards false) or Delete in every range, a word with Ctrl or Alt, as the base
        deletes at the caret; false when not editsEveryRange. */
    bool deleteInEveryRange (bool forwards, bool wholeWord);

    /** Escape's first job: empties the ranges (true), or false when there are none. */
    bool clearMultiSelection();

    /** An undo step's record of the ranges (JavascriptCodeEditor.cpp). */
    struct RangesUndoStep;

    /** Asks the provider for the hover text of the token under the resting mouse: first after
        700 ms, then every 300 ms while there is a text (the value may change). */
    struct HoverTimer : public juce::Timer
    {
        explicit HoverTimer (JavascriptCodeEditor& e) : editor (e) {}
        void timerCallback() override;

        JavascriptCodeEditor& editor;
        juce::Point<int> hoverPosition;
        juce::String hoverToken;
    };

    mcl::CodeLineRuns lineRuns;
    HoverTimer hoverTimer { *this };
    juce::String tooltipText;
    juce::Point<int> tooltipPosition;
    juce::Array<juce::Range<int>> multiSelection;
    // The range that text is being typed into (-1: none): text inserted at its start belongs to
    // it, where any other insertion at a range's start moves the range.
    int rangeTypedInto = -1;
    std::unique_ptr<AutoCompletePopup> autocompletePopup;
    // Closed lists wait here for the message after the one that closed them (a list may close
    // itself from its own callback); the editor deletes what is left when it goes.
    juce::OwnedArray<AutoCompletePopup> closedPopups;
    juce::LookAndFeel_V3 menuLookAndFeel;
    int dragState = 0;
    juce::String dropError;
    juce::Array<Bookmark> bookmarks;

    juce::String getIndentUnit() const;
    void copyOrCutCaretLine (bool cut);
    int countInDocument (juce::juce_wchar c) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptCodeEditor)
};

} // namespace quor
