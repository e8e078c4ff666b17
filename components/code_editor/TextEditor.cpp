// The text editor as a whole: construction, layout, mouse handling, selection changes.
#include "components/code_editor/TextEditor.h"

#include "components/code_editor/Autocomplete.h"

#include "components/look_and_feel/FrameworkFonts.h"

namespace mcl
{

/** Re-lays the view when ranges fold or unfold (the line tops move). */
struct TextEditor::FoldWatcher : public FoldableLineRange::Listener
{
    // Registers with the document's fold tree for the watcher's whole life, so the watcher must go
    // while the editor's document is still alive; the editor's destructor resets it explicitly.
    explicit FoldWatcher (TextEditor& e) : editor (e) { editor.document.getFoldableLineRangeTree().addListener (this); }
    ~FoldWatcher() override { editor.document.getFoldableLineRangeTree().removeListener (this); }

    void foldingChanged (FoldableLineRange::WeakPtr) override
    {
        // A scroll by zero is how this code has the view laid out again after something other than
        // the scroll position has changed; resized(), setGutter() and scrollToCaret() use it the
        // same way.
        editor.scrollBy (0.0f);
        editor.repaint();
    }

    void rangesRebuilt (FoldableLineRange::WeakPtr) override { editor.repaint(); }

    TextEditor& editor;
};

TextEditor::TextEditor (TextDocument& doc)
    : documentChangeListener (doc.getCodeDocument()),
      tooltips (*this, *this),
      document (doc),
      caret (doc),
      gutter (std::make_unique<GutterComponent> (doc)),
      highlight (doc),
      lineBreakStrip (doc)
{
    // The colours come from the C++ tokeniser whichever tokeniser is in use: setTokeniser() leaves
    // the scheme as it is.
    colourScheme = juce::CPlusPlusCodeTokeniser().getDefaultColourScheme();

    setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour (0xff546d87));
    setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xffaaaaaa));
    setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xffcecece));

    // A document nobody gave a font gets the framework's code face.
    if (document.getFont().getTypefaceName() == juce::Font::getDefaultMonospacedFontName())
        document.setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f), document.getRowHeight() / juce::jmax (1.0f, document.getFontHeight()));

    // Selection changes need an undo manager. One that the document already has is shared;
    // otherwise the editor lends its own and keeps ownership of it, which the destructor has to
    // undo.
    if (document.getUndoManager() == nullptr)
    {
        ownSelectionUndo = std::make_unique<juce::UndoManager>();
        document.setUndoManager (ownSelectionUndo.get());
    }

    CodeDocumentListeners::add (document.getCodeDocument(), this);
    document.hearChangesFirst();
    document.addSelectionListener (this);
    foldWatcher = std::make_unique<FoldWatcher> (*this);

    addAndMakeVisible (highlight);
    addAndMakeVisible (*gutter);
    addAndMakeVisible (caret);
    // Added hidden, unlike its siblings: resized() shows it when line wrapping is on.
    addChildComponent (lineBreakStrip);

    for (auto* bar : { &verticalScrollbar, &horizontalScrollbar })
    {
        addAndMakeVisible (bar);
        bar->addListener (this);
        scrollbarFader.addScrollBarToAnimate (*bar);
    }

    setWantsKeyboardFocus (true);
    setOpaque (true);

    undoTimer.onTick = [this] { timerCallback(); };
    undoTimer.startTimer (undoTransactionIntervalMs);
}

TextEditor::~TextEditor()
{
    // Whatever refers to the document or calls back into this editor goes first, while both are
    // still whole. The search box, for one, clears the document's search results and tells its
    // listeners as it is destroyed, and the parameter selections hold positions that the document
    // maintains.
    autocompletePopup.reset();
    parameterSelections.clear();
    currentParameterSelection = nullptr;
    positionAfterToken.reset();
    undoTimer.stopTimer();
    caret.stopBlinking();
    searchBox.reset();
    setTokenCollection (nullptr);
    foldWatcher.reset();
    document.removeSelectionListener (this);
    CodeDocumentListeners::remove (document.getCodeDocument(), this);

    // The document must not keep a pointer to a manager that dies with this editor. If another
    // manager has been set in the meantime, it is left in place.
    if (ownSelectionUndo != nullptr && document.getUndoManager() == ownSelectionUndo.get())
        document.setUndoManager (nullptr);
}

//==============================================================================
void TextEditor::setTokeniser (std::unique_ptr<juce::CodeTokeniser> newTokeniser)
{
    tokeniser = std::move (newTokeniser);
    repaint();
}

void TextEditor::setLanguageManager (std::unique_ptr<LanguageManager> newManager)
{
    languageManager = std::move (newManager);
    rebuildFoldRanges();
    repaint();
}

void TextEditor::setTokenCollection (TokenCollection::Ptr collection)
{
    // The old collection is left before the pointer is replaced, so the editor is registered with
    // one collection at a time. Null just unregisters, which is how the destructor uses it.
    if (tokenCollection != nullptr)
        tokenCollection->removeTokenListener (this);

    tokenCollection = collection;

    if (tokenCollection != nullptr)
        tokenCollection->addTokenListener (this);
}

void TextEditor::rebuildStateChanged (bool running)
{
    // The flag is set at once on the calling thread; the repaint has to wait for the message
    // thread if the call came from another one.
    tokensRebuilding = running;

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        repaint();
        return;
    }

    // The editor may be deleted before the posted call runs; the safe pointer is null by then and
    // the call does nothing.
    juce::Component::SafePointer<TextEditor> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
            safe->repaint();
    });
}

void TextEditor::setGutter (std::unique_ptr<GutterComponent> newGutter)
{
    // Null is ignored because the rest of the editor uses the gutter without checking it.
    if (newGutter == nullptr)
        return;

    removeChildComponent (gutter.get());
    gutter = std::move (newGutter);
    addAndMakeVisible (*gutter);
    // Adding a child puts it on top of its siblings. This brings the new gutter back to its place
    // in the constructor's order, below the caret, the strip and the scrollbars.
    gutter->toBehind (&caret);
    resized();
    scrollBy (0.0f);
}

void TextEditor::setClock (ManualClock* clock)
{
    undoTimer.setClock (clock);
    caret.setClock (clock);
    tooltips.setClock (clock);
}

//==============================================================================
juce::Array<Selection> TextEditor::currentSelections() const
{
    auto list = document.getSelections();

    // Callers can rely on at least one entry: an empty list becomes a single default selection.
    if (list.isEmpty())
        list.add ({});

    return list;
}

void TextEditor::installSelections (const juce::Array<Selection>& list, bool useUndo)
{
    document.setSelections (list, useUndo);
}

float TextEditor::averageScale() const noexcept
{
    // The mean size of the two axis scales, signs dropped: 1.5 across and 1.5 down give 1.5.
    return (std::abs (viewTransform.mat00) + std::abs (viewTransform.mat11)) * 0.5f;
}

juce::Point<int> TextEditor::positionAt (juce::Point<float> componentPoint)
{
    // A transform that squashes the view flat has no inverse, so such a point maps to the start of
    // the document. Positions here are (line, column): x holds the line and y the column.
    if (viewTransform.isSingularity())
        return {};

    return document.getPositionAt (componentPoint.transformedBy (viewTransform.inverted()));
}

void TextEditor::clearWordHighlights()
{
    if (wordHighlights.isEmpty())
        return;

    wordHighlights.clearQuick();
    repaint();
}

//==============================================================================
void TextEditor::resized()
{
    const auto W = getWidth(), H = getHeight();
    caret.setBounds (0, 0, W, H);

    const auto barWidth = juce::jmin (W, 14);
    verticalScrollbar.setBounds (W - barWidth, 0, barWidth, H);
    auto w = W - barWidth;

    lineBreakStrip.setVisible (lineWrapEnabled);

    if (lineWrapEnabled)
    {
        const auto stripWidth = juce::jmin (w, 15);
        lineBreakStrip.setBounds (w - stripWidth, 0, stripWidth, H);
        w -= stripWidth;
    }

    // With wrapping on and a width of 800, the scrollbar takes 14 and the strip 15, which leaves
    // 771 for the highlight and gutter and 755 for the text. The wrap width is applied before the
    // highlight's outline is updated, because wrapping moves the text that the outline surrounds.
    textAreaWidth = w - 16;
    applyWrapWidth();

    highlight.setBounds (0, 0, w, H);
    highlight.updateOutline();

    horizontalScrollbar.setVisible (! lineWrapEnabled);
    const auto g = juce::jmin (W, (int) gutterWidth());
    const auto h = juce::jmin (H, 14);
    horizontalScrollbar.setBounds (g, H - h, W - g, h);

    gutter->setBounds (0, 0, w, H);
    layOutSearchBox();
    scrollBy (0.0f);
}

void TextEditor::layOutSearchBox()
{
    if (searchBox == nullptr)
        return;

    const auto H = getHeight();
    // The bar grows with the zoom but not beyond the editor: a row height of 20 at scale 1 gives
    // 29 pixels, at scale 2 it gives 53.
    const auto s = juce::jmin (H, (int) (averageScale() * document.getRowHeight() * 1.2f + 5.0f));
    searchBox->setBounds (0, H - s, getWidth(), s);
}

juce::MouseCursor TextEditor::getMouseCursor()
{
    return (float) getMouseXYRelative().x < gutterWidth() ? juce::MouseCursor::NormalCursor : juce::MouseCursor::IBeamCursor;
}

void TextEditor::mouseDown (const juce::MouseEvent& e)
{
    // Events with either of these raw flags are left alone; mouseDrag() and mouseDoubleClick()
    // make the same test, so the three must change together.
    const auto raw = e.mods.getRawFlags();

    if ((raw & 128) != 0 || (raw & 256) != 0)
        return;

    wordHighlights.clearQuick();

    if (mouseInputDisabled)
        return;

    const auto p = positionAt (e.position);

    // Tested before the plain right click below, which would otherwise also catch a right click
    // with shift held.
    if (e.getNumberOfClicks() == 1 && (e.mods.isMiddleButtonDown() || (e.mods.isRightButtonDown() && e.mods.isShiftDown())))
    {
        showBookmarkMenu (e);
        return;
    }

    if (e.getNumberOfClicks() == 1 && e.mods.isRightButtonDown())
    {
        showContextMenu (e);
        return;
    }

    // From here on it is a single click of the main button. Repeated clicks are handled in
    // mouseDoubleClick().
    if (e.getNumberOfClicks() > 1 || e.mods.isRightButtonDown() || e.mods.isMiddleButtonDown())
        return;

    if (e.mods.isShiftDown())
    {
        const auto s = firstSelection().oriented();
        const auto anchor = p.x > (s.head().x + s.tail().x) / 2 ? s.head() : s.tail();
        installSelections ({ Selection (p, anchor) }, false);
        clearWordHighlights();
        repaint();
        return;
    }

    // A click on a caret that is already there changes nothing, so a command-click cannot add the
    // same caret twice.
    for (const auto& s : document.getSelections())
        if (s.isEmpty() && s.caret == p)
            return;

    juce::Array<Selection> list;

    // With command held the new caret joins the existing selections; otherwise the list starts
    // empty and the caret replaces them.
    if (e.mods.isCommandDown())
        list = document.getSelections();

    list.add (Selection (p));
    installSelections (list, true);
    focusEditor();
    repaint();
}

void TextEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto raw = e.mods.getRawFlags();

    if (mouseInputDisabled || (raw & 128) != 0 || (raw & 256) != 0 || e.mods.isMiddleButtonDown() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    if (e.mods.isAltDown())
    {
        // One selection per line between the two lines, lowest line first, in either direction.
        const auto a = positionAt (e.mouseDownPosition);
        const auto b = positionAt (e.position);
        juce::Array<Selection> list;

        for (int r = juce::jmin (a.x, b.x); r <= juce::jmax (a.x, b.x); ++r)
            list.add (Selection ({ r, b.y }, { r, a.y }));

        installSelections (list, true);
        clearWordHighlights();
        repaint();
        return;
    }

    auto point = e.position;
    // A drag over the gutter counts as one just inside the text, so it selects towards the start
    // of the line.
    point.x = juce::jmax (point.x, gutterWidth() + 5.0f);
    installSelections ({ Selection (positionAt (point), firstSelection().anchor) }, true);
    scrollToCaret();
    clearWordHighlights();
    repaint();
}

void TextEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto raw = e.mods.getRawFlags();

    if (mouseInputDisabled || (raw & 128) != 0 || (raw & 256) != 0)
        return;

    if (e.getNumberOfClicks() == 2)
    {
        // The first click has already put a caret in the word. The caret end moves back to the
        // word's start and the anchor forwards to its end, and the text between them is what gets
        // highlighted elsewhere.
        document.moveSelections (StopAt::identifier, Heading::backwards, SelectionEnd::caret);
        document.moveSelections (StopAt::identifier, Heading::forwards, SelectionEnd::anchor);
        clearWordHighlights();
        highlightWordsLike (document.getSelectionContent (firstSelection()));
        repaint();
        return;
    }

    if (e.getNumberOfClicks() >= 3)
    {
        // Starts from the word the second click selected and widens it in both directions to the
        // whole line; that click's highlights no longer apply.
        document.moveSelections (StopAt::lineEnd, Heading::backwards, SelectionEnd::caret);
        document.moveSelections (StopAt::lineEnd, Heading::forwards, SelectionEnd::anchor);
        clearWordHighlights();
    }
}

void TextEditor::highlightWordsLike (const juce::String& word)
{
    if (word.isEmpty())
        return;

    // Whole-word occurrences: neither neighbour is a letter or a digit (an underscore counts
    // as a neighbour that is not part of the word).
    const auto isWordChar = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c); };
    const auto n = word.length();
    const auto first = word[0];
    const auto own = firstSelection().oriented();
    auto& store = document.getLineStore();

    for (int line = 0; line < document.getNumLines(); ++line)
    {
        const auto& text = store.getString (line);

        // For "pan" in "pan span pan2 pan_x" the hits at 0 and 14 count; the one at 5 follows a
        // letter and the one at 9 precedes a digit. A line break stands in for the missing
        // neighbour at either end of a line.
        for (int i = text.indexOfChar (first); i >= 0; i = text.indexOfChar (i + 1, first))
        {
            if (text.substring (i, i + n) != word)
                continue;

            const auto before = i > 0 ? text[i - 1] : (juce::juce_wchar) '\n';
            const auto after = i + n < text.length() ? text[i + n] : (juce::juce_wchar) '\n';

            if (isWordChar (before) || isWordChar (after))
                continue;

            const Selection s ({ line, i }, { line, i + n });

            // The selected occurrence itself is left out; both sides are oriented first, so the
            // direction of the selection does not matter.
            if (s.oriented() != own)
                wordHighlights.add (s);
        }
    }

    repaint();
}

void TextEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The horizontal offset accumulates, so a single NaN let through would stay in it for good.
    const auto dx = std::isfinite (wheel.deltaX) ? wheel.deltaX : 0.0f;
    const auto dy = std::isfinite (wheel.deltaY) ? wheel.deltaY : 0.0f;

    if (e.mods.isCommandDown())
    {
        // A delta of 0.5 zooms by 1.1, one of -0.5 by 0.9, and 0 leaves the zoom unchanged.
        zoomBy (dy / 5.0f + 1.0f);
        return;
    }

    const auto shift = e.mods.isShiftDown();

    if (! lineWrapEnabled && (shift || dx != 0.0f))
    {
        const auto v = shift ? dy : dx;

        // The first move to the right skips the gutter's width at once: with a gutter of 40 and an
        // offset of 0, a delta of -0.25 goes to -40 and then to -80. The limit below stops the
        // offset at the zoomed text width.
        if (v < 0.0f)
            horizontalOffset = juce::jmin (horizontalOffset, -gutterWidth());

        horizontalOffset += v * 160.0f;
        horizontalOffset = juce::jmax (horizontalOffset, -(zoomFactor * document.getTextBounds().getWidth()));
    }

    scrollBy ((shift ? 0.0f : dy) * 160.0f);
}

void TextEditor::mouseMagnify (const juce::MouseEvent&, float scaleFactor)
{
    zoomBy (scaleFactor);
}

void TextEditor::scrollToCaret()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto c = lastSelection().caret;
    // Document heights become view pixels here: a line at 300 with zoom 2 and a translation of
    // -650 has its top at -50, so the view scrolls by 50 to show it.
    const auto top = document.getLineY (c.x, TextDocument::LinePoint::top) * zoomFactor + yTranslation;
    const auto bottom = document.getLineY (c.x, TextDocument::LinePoint::textBottom) * zoomFactor + yTranslation;

    const auto cells = document.getCellRectangles (c.x, { c.y, c.y + 1 }, 2);
    const auto r = cells.isEmpty() ? juce::Rectangle<float>() : cells.getRectangle (0).transformedBy (viewTransform);
    const auto gw = gutterWidth();

    // Moves sideways just as far as needed: a cell ending at 830 in a width of 800 shifts the text
    // by -30, and one starting at 25 behind a gutter of 40 shifts it by 15.
    if (r.getRight() > (float) getWidth())
    {
        horizontalOffset -= r.getRight() - (float) getWidth();
        scrollBy (0.0f);
    }
    else if (gw > 0.0f && gw > r.getX())
    {
        horizontalOffset -= r.getX() - gw;
        scrollBy (0.0f);
    }

    auto usable = (float) getHeight();

    // Keeps the caret's line clear of the search bar with one bar height to spare: 600 pixels with
    // a bar of 29 leave 542.
    if (searchBox != nullptr)
        usable -= 2.0f * (float) searchBox->getHeight();

    if (top < 0.0f)
        scrollBy (-top);
    else if (bottom > usable)
        scrollBy (usable - bottom);

    auto& folds = document.getFoldableLineRangeTree();

    // A caret must not sit in a folded range, where it could not be seen.
    if (folds.isLineHidden (c.x))
        folds.unfold (c.x);
}

//==============================================================================
void TextEditor::selectionChanged()
{
    // Runs for selection changes made by the mouse handlers and by others such as the search bar,
    // since the editor listens to the document; code that sets selections need not update these
    // parts itself.
    highlight.updateOutline();
    caret.resetPhase();
    gutter->repaint();
    highlight.setVisible (true);
    updateBracketMatch();
    scrollToCaret();
}

void TextEditor::updateBracketMatch()
{
    const auto p = firstSelection().caret;
    // The bracket looked at is the one just left of the caret. At the very start of the document
    // it is the character after the caret, and at the start of any other line there is none.
    const auto ch = p == juce::Point<int>() ? document.getCharacterAt (p)
                  : p.y > 0                 ? document.getCharacterAt ({ p.x, p.y - 1 })
                                            : (juce::juce_wchar) '\n';

    const auto openingOf = [] (juce::juce_wchar c) -> juce::juce_wchar
    {
        switch (c)
        {
            case ')': return '(';
            case '}': return '{';
            case ']': return '[';
            case '>': return '<';
            case '"': return '"';
            default:  return 0;
        }
    };

    const auto opening = openingOf (ch);

    if (opening == 0)
    {
        bracketMatchPosition = {};
        bracketCaretSelection = {};
        bracketMatchActive = false;
        return;
    }

    // Stays at (0, 0) if the walk finds no partner. A real match cannot look like that, as its
    // column is at least 1.
    bracketMatchPosition = Selection (0, 0, 0, 0);
    bracketCaretSelection = firstSelection();
    bracketMatchActive = true;

    // Backwards from the character before ch, across lines, without skipping strings or
    // comments (a line break between lines counts as one character that matches nothing).
    auto& store = document.getLineStore();
    int nesting = 0;
    auto line = juce::jmin (p.x, document.getNumLines() - 1);
    // The bracket is at column y - 1, so the walk starts at y - 2. A caret beyond the last line
    // starts from the end of that line instead.
    auto column = p.x < document.getNumLines() ? p.y - 2 : store.getLength (line) - 1;

    for (; line >= 0; --line)
    {
        const auto text = store.getString (line).toUTF32();
        column = juce::jmin (column, (int) text.length() - 1);

        for (; column >= 0; --column)
        {
            const auto c = text[column];

            // A quote is its own partner and cannot nest, so the nearest earlier one is taken.
            if (ch == '"')
            {
                if (c == '"')
                {
                    bracketMatchPosition = Selection ({ line, column + 1 });
                    return;
                }

                continue;
            }

            // Closers met on the way must be paired off first. In "f(a(b)c)" with the caret at the
            // end, the inner closer raises the count to 1, the inner opener returns it to 0, and
            // the opener at column 1 takes it below 0. The match is stored as column 2, just after
            // that opener.
            if (c == ch)
                ++nesting;
            else if (c == opening && --nesting < 0)
            {
                bracketMatchPosition = Selection ({ line, column + 1 });
                return;
            }
        }

        // Makes the next line up start at its last character, once the clamp above has cut this to
        // the line's length; an empty line gives -1 and is passed over.
        column = std::numeric_limits<int>::max();
    }
}

} // namespace mcl
