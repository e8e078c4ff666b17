#pragma once

#include "components/code_editor/CaretComponent.h"
#include "components/code_editor/EditorClock.h"
#include "components/code_editor/GutterComponent.h"
#include "components/code_editor/HighlightComponent.h"
#include "components/code_editor/LanguageManager.h"
#include "components/code_editor/ParameterSelection.h"
#include "components/code_editor/SearchBoxComponent.h"
#include "components/code_editor/TooltipWithArea.h"
#include "components/code_editor/WrapMarkerStrip.h"
#include "tools/code_editor/CoallescatedCodeDocumentListener.h"
#include "tools/code_editor/TokenCollection.h"
#include "tools/helpers/ScrollbarFader.h"
#include "tools/helpers/TopLevelWindowWithKeyMappings.h"

#include <atomic>
#include <vector>
#include <optional>

namespace mcl
{
class Autocomplete;

/** The code-editing component: shows one mcl::TextDocument and edits it with any number of
    selections at once (every selection gets every edit).

    What it holds: a gutter (line numbers and fold boxes; replaceable), a highlight overlay
    (selection outlines and search boxes), a caret overlay, two scrollbars, an optional search
    box at the bottom (its "show_search" key), area tooltips (diagnostics, token tooltips), a
    wrap-marker strip while lines wrap.

    Editing. Every text change goes through insert(), which replaces every selection's text
    by a mcl::Transaction made undoable (the code document's own undo manager records the
    change; the editor's timer starts a new undo transaction every 500 ms, so quick edits
    undo together). Selection changes made by clicks, searches and line moves go through the
    document's selection undo manager (its Back/Forward history). Typing pairs brackets and
    quotes, steps over a typed closing character, keeps the indentation on Return and indents
    blocks with Tab; see keyPressed for the keys.

    The view. Document coordinates are mapped to pixels by viewTransform: a uniform zoom
    (zoomBy keeps it within 0.5 to 4) and a translation (scrolling). Text changes re-lay only
    the changed lines and rebuild the fold ranges only for changes over several lines. While
    the editor is not showing, a document of more than 2000 lines with more than 10 code
    listeners (CodeDocumentListeners) is not re-laid at all; focusEditor catches up.

    Hooks for owners (the full editor, script and markdown editors, dialog fields):
    keyPressFunctions get every key first; setLanguageManager supplies fold ranges, inline
    hints and line comments; setTokeniser colours the text (C++ colouring without one);
    setTokenCollection connects the autocomplete vocabulary (its rebuilds show plain text);
    setGutter replaces the gutter; definitionLookup, tokenTooltipFunction, focusChangeCallback,
    documentChangeListener's callback and forcedTokenRanges as documented below. Timers run on
    juce::Timers, or on a ManualClock given to setClock (tests).

    Everything runs on the message thread, except TokenCollection's rebuildStateChanged,
    which only stores an atomic flag and posts the repaint.
*/
class TextEditor : public juce::Component,
                   public juce::CodeDocument::Listener,
                   public Selection::Listener,
                   public juce::ScrollBar::Listener,
                   public TooltipWithArea::Client,
                   public SearchBoxComponent::Listener,
                   public TokenCollection::Listener
{
public:
    using StopAt = TextDocument::StopAt;
    using Heading = TextDocument::Heading;
    using SelectionEnd = TextDocument::SelectionEnd;

    /** An error or warning message shown as a wavy underline with a tooltip. Its range
        follows the text as it is edited (positions maintained by the code document). */
    struct DiagnosticMarker
    {
        enum Kind
        {
            error = 0,
            warning = 1
        };

        /** Reads "Line L, column C: text" (or "Line L(C): text"; L counts from 1) against the
            document: a column at or past the last character of the trimmed line, or -1, marks
            the whole line from its first non-blank character, any other column the dotted
            identifier around it (one character when there is none). A line outside the
            document is clamped into it; an empty document gives no marker. */
        static std::unique_ptr<DiagnosticMarker> fromMessage (TextDocument& doc, const juce::String& message, int kind);

        /** Recomputes the underline segments and the tooltip area from the positions. */
        void updateArea();

        /** The wavy underline of every segment under the transform, stroked 1 pixel wide. */
        void draw (juce::Graphics& g, const juce::AffineTransform& t, juce::Colour c) const;

        /** The marker's tooltip for a point in component pixels (empty outside its area). */
        TooltipWithArea::Data tooltipAt (juce::Point<float> p, const juce::AffineTransform& t) const;

        /** start line, start column, end line, end column. */
        Selection getRange() const;

        DiagnosticMarker (TextDocument& d, juce::CodeDocument::Position s, juce::CodeDocument::Position e);

        bool wholeLine = false;
        TextDocument& document;
        juce::CodeDocument::Position start, end;
        juce::Rectangle<float> area;
        juce::Array<juce::Line<float>> underlines;
        juce::String message;
        int kind = error;
    };

    /** A range of the code document whose text is coloured as token type 12, whatever the
        tokeniser reads there (e.g. embedded code of another language). */
    struct ForcedTokenRange
    {
        juce::CodeDocument::Position start, end;
    };

    /** The editor of doc, which must outlive it. */
    explicit TextEditor (TextDocument& doc);
    ~TextEditor() override;

    //==============================================================================
    // Configuration and hooks

    /** Replaces the tokeniser that colours the text (null: C++ colouring). */
    void setTokeniser (std::unique_ptr<juce::CodeTokeniser> newTokeniser);
    juce::CodeTokeniser* getTokeniser() const noexcept { return tokeniser.get(); }

    /** Replaces the language (null: none) and rebuilds the fold ranges from it. */
    void setLanguageManager (std::unique_ptr<LanguageManager> newManager);
    LanguageManager* getLanguageManager() const noexcept { return languageManager.get(); }

    /** Connects the autocomplete vocabulary (null: none); the editor listens to it. */
    void setTokenCollection (TokenCollection::Ptr collection);
    TokenCollection::Ptr getTokenCollection() const { return tokenCollection; }

    /** Replaces the gutter (line numbers, fold column) by another one on the same document. */
    void setGutter (std::unique_ptr<GutterComponent> newGutter);
    GutterComponent& getGutter() const noexcept { return *gutter; }

    /** Runs the blink, undo-grouping and tooltip timers on clock (null: real timers). */
    void setClock (ManualClock* clock);

    /** Registers the configurable commands of the editor ("show_autocomplete",
        "goto_definition", "select_token", "comment_line", "show_search", "show_fold_map", in
        the category "Code Editor") with their default keys in a key-mapping window, unless
        already there. Without such a window above the editor the default keys apply. */
    static void registerCommands (quor::TopLevelWindowWithKeyMappings& window);

    /** True when the key is bound to the command: by the key-mapping window above the editor,
        else by the command's default key. */
    bool commandMatches (const juce::KeyPress& key, const char* command);

    /** Told of focus changes (gained, cause). */
    std::function<void (bool, juce::Component::FocusChangeType)> focusChangeCallback;

    /** Token type names and colours, indexed by the tokeniser's token types. */
    juce::CodeEditorComponent::ColourScheme colourScheme;

    /** Each gets every key press before the editor; the first that returns true ends it. */
    std::vector<std::function<bool (const juce::KeyPress&)>> keyPressFunctions;

    /** (line of the word's start, word) → the line (counted from 1) of its definition, or a
        negative number; used by "goto_definition" and jumpToDefinition. */
    std::function<int (int line, const juce::String& word)> definitionLookup;

    /** (word, line) → a tooltip text for the word under the mouse (empty: none). */
    std::function<juce::String (const juce::String& word, int line)> tokenTooltipFunction;

    bool mouseInputDisabled = false;    ///< presses, drags and double clicks are ignored
    bool tokenColouringEnabled = true;  ///< off: the text in one colour
    bool tabKeyUsedAsCharacter = false; ///< Tab with an empty selection inserts a tab
    bool showStickyLines = false;       ///< draw the lines of the enclosing ranges at the top

    juce::Array<ForcedTokenRange> forcedTokenRanges;

    //==============================================================================
    // Mouse and layout

    void resized() override;
    juce::MouseCursor getMouseCursor() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

    /** Scrolls so that the last selection's caret is inside the view (unfolding its line). */
    void scrollToCaret();

    /** The other whole-word occurrences of a double-clicked word, until the next click,
        navigation or text change. */
    const juce::Array<Selection>& getWordHighlights() const noexcept { return wordHighlights; }
    void clearWordHighlights();

    //==============================================================================
    // Painting

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    /** The background, the selection highlight and the text in token colours. */
    void paintText (juce::Graphics& g);

    /** The start lines of the foldable ranges around the first shown line, outermost first. */
    const juce::Array<int>& getStickyLines() const noexcept { return stickyLines; }

    static constexpr juce::uint32 backgroundColour = 0xff282829;

    //==============================================================================
    // Keys and typed insertion

    /** The key table: key functions, configurable commands, navigation (Shift extends),
        Ctrl+A/D/L/Z/Shift+Z/X/C/V, Ctrl+plus/minus zoom, Return, Tab, typed characters. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Replaces the text of every selection by text (one undo step until the next timer
        tick); the carets end after the new text. Always true. */
    bool insert (const juce::String& text);

    /** Types an opening bracket or quote, adding its partner when the document holds as
        many of them as partners (for the quote: an even number before the caret). True when
        the partner was added. */
    bool insertOpeningCharacter (juce::juce_wchar opening, juce::juce_wchar closing);

    /** Types a closing character, stepping over the same character at the caret when the
        line is balanced. */
    bool typeClosingCharacter (juce::juce_wchar c);

    /** Return: keeps the indentation; after "{" opens an indented line; with Shift ends the
        line with ";" first; with Ctrl adds a braced block. */
    bool insertLineBreak (const juce::ModifierKeys& mods);

    /** Tab / Shift+Tab over the lines of the first selection. */
    bool indentBlock (const juce::ModifierKeys& mods);

    /** Backspace (backwards) or Delete (forwards); an automatic pair goes as a whole. */
    bool deleteCharacter (Heading direction);

    /** Adds a caret one row above or below the last selection. */
    bool addCaretVertically (Heading direction);

    /** Adds a selection over the next occurrence of the last selection's text. */
    bool selectNextOccurrence();

    //==============================================================================
    // Editing commands and navigation

    /** Copies the first selection (an empty one: its line with the line break before it);
        with several selections also fills the multi-selection clipboard. */
    bool copy();

    /** Copies (text of blanks only leaves the clipboard as it was) and deletes. */
    bool cut();

    /** Pastes one text per selection while the system clipboard still holds what the last
        multi-selection copy put there; else the clipboard text, re-indented when the caret
        stands in the leading blanks of its line. */
    bool paste();

    /** Moves (Shift: extends) every selection by target and direction; Shift+Ctrl+Up/Down
        with one selection moves its lines instead. */
    bool moveSelections (const juce::ModifierKeys& mods, StopAt target, Heading direction);

    /** Moves every caret, keeping the anchors. */
    bool extendSelections (StopAt target, Heading direction);

    /** Widens every selection to the unit of target around it (document: select all). */
    bool selectEnclosing (StopAt target);

    /** Asks definitionLookup for the word at s and jumps there; false without a lookup. */
    bool jumpToDefinition (Selection s);

    /** The texts of the last copy made with several selections. */
    const juce::StringArray& getMultiSelectionClipboard() const noexcept { return multiSelectionClipboard; }

    void selectionChanged() override;

    /** The bracket match of the first caret: active while a closing character stands before
        it; the position after the partner, all zero when none was found. */
    bool isBracketMatchActive() const noexcept { return bracketMatchActive; }
    Selection getBracketMatchPosition() const noexcept { return bracketMatchPosition; }

    //==============================================================================
    // View, change tracking and diagnostics

    void applyViewTransform();
    void scrollBy (float deltaY);
    void zoomBy (float factor);
    void setZoom (float newZoom);
    float getZoom() const noexcept { return zoomFactor; }
    const juce::AffineTransform& getViewTransform() const noexcept { return viewTransform; }
    float getHorizontalOffset() const noexcept { return horizontalOffset; }
    float getYTranslation() const noexcept { return yTranslation; }

    void showLineAtTop (int line);
    void centreLineInView (float line);
    void visibleLinesChanged (juce::Range<int> newRange) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void searchResultsChanged() override;

    void setLineWrap (bool shouldWrap);
    bool isLineWrapEnabled() const noexcept { return lineWrapEnabled; }
    void applyWrapWidth();

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    /** Re-lays the lines (empty range: all), rebuilds folds for a change over several lines,
        updates the view and the markers. */
    void refreshLines (juce::Range<int> lines);
    void rebuildFoldRanges();

    /** True while hidden with a large document that many listeners share. */
    bool skipsHiddenUpdates() const;

    /** Catches up on skipped updates and takes the keyboard focus. */
    void focusEditor();

    void focusGained (juce::Component::FocusChangeType cause) override;
    void focusLost (juce::Component::FocusChangeType cause) override;

    /** Starts a new undo transaction on the code document and the selection undo manager. */
    void timerCallback();

    void showError (const juce::String& message);
    void addWarning (const juce::String& message);
    void clearDiagnostics();
    const DiagnosticMarker* getCurrentError() const noexcept { return currentError.get(); }
    const std::vector<std::unique_ptr<DiagnosticMarker>>& getWarnings() const noexcept { return warnings; }

    TooltipWithArea::Data tooltipAt (juce::Point<float> position) override;

    int firstVisibleLine() const;
    int visibleLineCount() const;

    //==============================================================================
    // Accessors

    TextDocument& getDocument() const noexcept { return document; }
    juce::ScrollBar& getVerticalScrollbar() noexcept { return verticalScrollbar; }
    juce::ScrollBar& getHorizontalScrollbar() noexcept { return horizontalScrollbar; }
    CaretComponent& getCaret() noexcept { return caret; }
    HighlightComponent& getHighlight() noexcept { return highlight; }
    WrapMarkerStrip& getWrapMarkerStrip() noexcept { return lineBreakStrip; }
    TooltipWithArea& getTooltips() noexcept { return tooltips; }
    SearchBoxComponent* getSearchBox() const noexcept { return searchBox.get(); }

    /** Opens the search box (the "show_search" key), with the first selection's text. */
    void showSearchBox();
    void closeSearchBox();

    /** Told of every change of the code document (callback set by the owner). */
    LambdaCodeDocumentListener documentChangeListener;

    void tokensRebuilt() override {}
    void rebuildStateChanged (bool running) override;

    //==============================================================================
    // Context and bookmark menus

    /** Adds entries to the context menu (editor, menu, the mouse event), after the built-in ones. */
    using PopupMenuFunction = std::function<void (TextEditor&, juce::PopupMenu&, const juce::MouseEvent&)>;

    /** Offered each context-menu result first; the first that returns true handles it. */
    using PopupMenuResultFunction = std::function<bool (TextEditor&, int)>;

    std::vector<PopupMenuFunction> popupMenuFunctions;
    std::vector<PopupMenuResultFunction> popupMenuResultFunctions;

    /** Context-menu item ids. */
    enum ContextMenuItem
    {
        menuCut = 1,
        menuCopy,
        menuPaste,
        menuSelectAll,
        menuUndo,
        menuRedo,
        menuForward,
        menuBack,
        menuFoldAll,
        menuUnfoldAll,
        menuLineBreaks = 12,
        menuAutoshowAutocomplete,
        menuStickyLines
    };

    /** Bookmark-menu id of "Add custom bookmark" (the other entries are line + 1). */
    static constexpr int addBookmarkItem = -1;

    /** The right-button menu: editing, history, folds, view options, then the owner's entries. */
    juce::PopupMenu createContextMenu (const juce::MouseEvent& e);

    /** Runs a context-menu result: the owner's result functions first, else the built-in
        action; then repaints. */
    void performContextMenuItem (int result);

    /** The middle-button (or Shift + right-button) menu: custom bookmarks ("//!" lines), "Add
        custom bookmark", the top-level fold ranges with their direct children. */
    juce::PopupMenu createBookmarkMenu();

    /** Runs a bookmark-menu result: adds a bookmark at the caret's line or shows a line at the top. */
    void performBookmarkMenuItem (int result);

    /** Shows the menus (asynchronously, in the framework's popup look) and runs the result. */
    void showContextMenu (const juce::MouseEvent& e);
    void showBookmarkMenu (const juce::MouseEvent& e);

    /** Set: called with each menu and its result handler instead of showing the menu (owners
        and tests that show it themselves). */
    std::function<void (juce::PopupMenu&, std::function<void (int)>)> menuHook;

    //==============================================================================
    // Autocomplete and parameter selections

    /** A change of the parameter selections, undone and redone with the text changes on the
        code document's undo manager; does nothing once the editor is gone. */
    struct Action : public juce::UndoableAction
    {
        Action (TextEditor* e, ParameterSelection::List newList, ParameterSelection::Ptr newCurrentSelection);

        bool perform() override;
        bool undo() override;

        juce::WeakReference<TextEditor> editor;
        ParameterSelection::List oldSelections, newSelections;
        ParameterSelection::Ptr oldCurrent, newCurrent;
    };

    /** Opens, refilters or closes the popup for the word at the caret (force: also when no
        token matches; the autocomplete key). */
    void refreshAutocomplete (bool force);

    /** Closes the popup (now or by a posted call) and inserts text over the word, with the
        parameter ranges to visit afterwards. */
    void dismissAutocomplete (bool deferred, const juce::String& text = {}, juce::Array<juce::Range<int>> ranges = {});

    /** Inserts a chosen token over the word (scope prefix dropped, lines re-indented). */
    void applyAutocompleteChoice (juce::String text, juce::Array<juce::Range<int>> ranges);

    void assignParameterSelections (ParameterSelection::List list, ParameterSelection::Ptr current, bool useUndo);
    bool selectParameterSelection (int index);

    /** Tab: the next parameter, or the caret after the inserted text; false when none is current. */
    bool advanceParameterSelection();
    void clearParameterSelections();

    /** No autocomplete at all; an open popup is deleted at once. */
    void turnOffAutocomplete();

    Autocomplete* getAutocompletePopup() const noexcept { return autocompletePopup.get(); }
    const ParameterSelection::List& getParameterSelections() const noexcept { return parameterSelections; }
    ParameterSelection* getCurrentParameterSelection() const noexcept { return currentParameterSelection.get(); }

    /** The header text of a fold range: its first line without leading "#", trimmed. */
    static juce::String getFoldHeaderText (const juce::CodeDocument& doc, const FoldableLineRange& r);

    bool autocompleteEnabled = true;
    bool autocompleteAutoShow = true;
    bool autocompleteIncludesPrefix = false;

    static constexpr int undoTransactionIntervalMs = 500;

private:
    struct FoldWatcher;

    void showMenu (juce::PopupMenu menu, std::function<void (int)> handler);

    void installSelections (const juce::Array<Selection>& list, bool useUndo);
    Selection firstSelection() const { return document.getSelection (0); }
    Selection lastSelection() const { return document.getSelection (document.getNumSelections() - 1); }
    juce::Array<Selection> currentSelections() const;
    juce::Point<int> positionAt (juce::Point<float> componentPoint);
    float gutterWidth() const { return gutter->getGutterWidth(); }
    float averageScale() const noexcept;
    float documentHeight();
    void layOutSearchBox();
    bool handleNavigationKey (const juce::KeyPress& key);
    bool showAutocompleteByKey();
    std::optional<bool> handleCommandMovementKey (const juce::KeyPress& key);
    bool handleShortcut (const juce::KeyPress& key);
    bool handleTypedCharacter (const juce::KeyPress& key);
    bool toggleLineComment();
    bool applyEditsTogether (const juce::String& text);
    void applyEditsOneByOne (const std::function<juce::String (int)>& textFor);
    Selection widenedToLine (Selection s);
    void updateBracketMatch();
    void highlightWordsLike (const juce::String& word);
    void rebuildStickyLines();
    void updateMarkers();
    void paintBracketMatch (juce::Graphics& g);
    void paintWordHighlights (juce::Graphics& g);
    void paintDiagnostics (juce::Graphics& g);
    void paintInlineHints (juce::Graphics& g);
    void paintStickyLines (juce::Graphics& g);
    void paintTokens (juce::Graphics& g, juce::Range<int> rows, juce::Rectangle<float> clip);
    juce::Rectangle<float> characterBoxBefore (juce::Point<int> p);
    juce::AttributedString stickyLineText (int line, const juce::Font& font);
    int readToken (juce::CodeDocument::Iterator& it, bool forced);
    bool isInForcedRange (int characterIndex) const;

    juce::AffineTransform viewTransform;
    TokenCollection::Ptr tokenCollection;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    juce::Array<int> stickyLines;
    std::unique_ptr<LanguageManager> languageManager;
    TooltipWithArea tooltips;
    quor::ScrollbarFader scrollbarFader;
    std::atomic<bool> tokensRebuilding { false };
    TextDocument& document;
    std::unique_ptr<juce::UndoManager> ownSelectionUndo;
    std::unique_ptr<DiagnosticMarker> currentError;
    std::vector<std::unique_ptr<DiagnosticMarker>> warnings;
    CaretComponent caret;
    std::unique_ptr<GutterComponent> gutter;
    HighlightComponent highlight;
    WrapMarkerStrip lineBreakStrip;
    juce::ScrollBar verticalScrollbar { true }, horizontalScrollbar { false };
    juce::Array<Selection> wordHighlights;
    juce::StringArray multiSelectionClipboard;
    juce::String multiSelectionClipboardText;
    bool lineWrapEnabled = false;
    float zoomFactor = 1.0f;
    int textAreaWidth = 0;
    bool closingCharacterInserted = false;
    float xTranslation = 0.0f, yTranslation = 0.0f, horizontalOffset = 0.0f;
    bool bracketMatchActive = false;
    Selection bracketMatchPosition, bracketCaretSelection;
    bool scrollbarUpdateGuard = false, viewUpdateGuard = false;
    std::unique_ptr<SearchBoxComponent> searchBox;
    EditorTimer undoTimer;
    std::unique_ptr<FoldWatcher> foldWatcher;

    std::unique_ptr<Autocomplete> autocompletePopup;
    std::unique_ptr<juce::LookAndFeel> menuLookAndFeel;
    Selection autocompleteRange;
    bool insertingAutocomplete = false;
    ParameterSelection::List parameterSelections;
    ParameterSelection::Ptr currentParameterSelection;
    std::unique_ptr<juce::CodeDocument::Position> positionAfterToken;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TextEditor)
    JUCE_DECLARE_NON_COPYABLE (TextEditor)
};

} // namespace mcl
