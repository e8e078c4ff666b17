/*
 * Filters, ranks and draws the suggestion rows and turns key and mouse input into calls on the
 * editor. The constructor copies the tokens once; setInput filters that copy and rebuilds the
 * rows, and the later insertion uses the input it stored. selectedIndex and displayedRange are the
 * shared view state: updateView moves the range until it holds the selection, and resized places
 * the rows from the range. Scrolling changes the range alone, so the selection can lie outside it
 * until the next updateView.
 */
#include "components/code_editor/Autocomplete.h"

#include "components/code_editor/TextEditor.h"
#include "tools/code_editor/SimpleDocumentTokenProvider.h"

#include <algorithm>
#include <vector>

namespace mcl
{

// An end before the start is raised to the start, so offsets 10 and 4 give an empty range at 10.
ParameterSelection::ParameterSelection (TextDocument& doc, int startOffset, int endOffset)
    : start (doc.getCodeDocument(), startOffset),
      end (doc.getCodeDocument(), juce::jmax (startOffset, endOffset))
{
    // Maintained positions move with insertions and deletions in the document, so the range stays
    // on its text while the user types.
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
    initialText = doc.getCodeDocument().getTextBetween (start, end);
}

Selection ParameterSelection::getSelection() const
{
    return { start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine() };
}

// Collects the cell rectangles line by line in document coordinates and transforms the whole path
// once at the end. The path is a snapshot: after an edit or a new transform it must be rebuilt
// before draw shows the right place.
void ParameterSelection::rebuildPath (TextDocument& doc, const juce::AffineTransform& t)
{
    area.clear();
    const auto s = getSelection().oriented();

    for (int line = s.head().x; line <= s.tail().x; ++line)
    {
        // getLine returns the line break as well; it is cut off so that it does not count as a
        // column.
        const auto length = doc.getCodeDocument().getLine (line).trimCharactersAtEnd ("\r\n").length();
        const auto columns = s.getColumnRangeOnLine (line, length);
        const auto rects = doc.getCellRectangles (line, columns, 0);

        for (const auto& r : rects)
            area.addRectangle (r);
    }

    area.applyTransform (t);
}

void ParameterSelection::draw (juce::Graphics& g, bool isCurrent) const
{
    g.setColour (juce::Colour (0x1100bcff));
    g.fillPath (area);

    if (isCurrent)
    {
        g.setColour (juce::Colour (0x6600bcff));
        g.strokePath (area, juce::PathStrokeType (1.0f));
    }
}

//==============================================================================
Autocomplete::Item::Item (Autocomplete& o, TokenCollection::Token::Ptr t, const juce::String& in)
    : owner (o), token (std::move (t)), input (in)
{
}

void Autocomplete::Item::paint (juce::Graphics& g)
{
    const auto selected = owner.items.indexOf (this) == owner.selectedIndex;
    const auto b = getLocalBounds().toFloat();
    g.fillAll (juce::Colour (0xff373737));

    const auto inner = b.withTrimmedLeft (3.0f).withTrimmedBottom (1.0f);

    if (selected)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff666666), 0.0f, 0.0f, juce::Colour (0xff555555), 0.0f, b.getHeight(), false));
    }
    else
    {
        auto c = juce::Colour (isMouseOver() ? 0xff4c4c4c : 0xff444444);

        if (isMouseButtonDown())
            c = c.brighter (0.1f);

        g.setColour (c);
    }

    g.fillRect (inner);
    g.setColour (token->colour);
    g.fillRect (b.withWidth (3.0f).withTrimmedBottom (1.0f));

    const auto font = juce::Font ("Consolas", 16.0f * owner.getZoom(), juce::Font::plain);
    const auto text = token->tokenText;
    // Finds the typed text regardless of case and splits the name around it: "val" in "setValue"
    // gives at = 3 and n = 3, drawn as "set", bold "Val" and "ue". The limit on n keeps the bold
    // part inside the name.
    const auto at = input.isEmpty() ? 0 : juce::jmax (0, text.indexOfIgnoreCase (input));
    const auto n = juce::jmin (input.length(), text.length() - at);

    juce::AttributedString s;
    s.append (text.substring (0, at), font, juce::Colours::white.withAlpha ((juce::uint8) 178));
    s.append (text.substring (at, at + n), font.boldened(), juce::Colours::white);
    s.append (text.substring (at + n), font, juce::Colours::white.withAlpha ((juce::uint8) 178));
    s.setJustification (juce::Justification::centredLeft);

    auto area = b.withSizeKeepingCentre (b.getWidth() - 10.0f, b.getHeight() * 0.8f).withTrimmedLeft (3.0f);
    s.draw (g, area);
}

// Text and ranges are computed from the same token and input, so they belong together. The repaint
// comes first because the editor call closes the popup that owns this row.
void Autocomplete::Item::mouseUp (const juce::MouseEvent&)
{
    repaint();

    if (auto* e = owner.editor.get())
        e->dismissAutocomplete (true, token->getInsertText (input), token->getParameterRanges (input));
}

//==============================================================================
Autocomplete::Autocomplete (TokenCollection::Ptr c, const juce::String& input, const juce::String& prefix, int lineNumber,
                            TextEditor* e)
    : collection (std::move (c)), editor (e)
{
    // Without a collection only the document's words are offered; without an editor, only the
    // collection's tokens.
    if (collection != nullptr)
        allTokens = collection->copyTokens();

    if (e != nullptr)
        SimpleDocumentTokenProvider::addWordTokens (e->getDocument().getCodeDocument(), allTokens);

    addAndMakeVisible (scrollbar);
    scrollbar.addListener (this);
    setInput (input, prefix, lineNumber);
}

// The help popup goes first, because its destructor still unregisters itself from this component.
Autocomplete::~Autocomplete()
{
    helpPopup.reset();
    scrollbar.removeListener (this);
    items.clear();
}

float Autocomplete::getZoom() const
{
    if (auto* e = editor.get())
    {
        // The mean of the horizontal and vertical scale, without sign: factors of 1.5 and 1.5 give
        // 1.5. Row height and font size both follow it.
        const auto& t = e->getViewTransform();
        return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    }

    return 1.0f;
}

int Autocomplete::getRowHeight() const
{
    return juce::roundToInt (28.0f * getZoom());
}

// The order matters: the selected text is read before the rows are deleted, and the height is
// computed after updateView has settled the displayed range.
void Autocomplete::setInput (const juce::String& input, const juce::String& prefix, int lineNumber)
{
    auto* e = editor.get();
    currentInput = (e != nullptr && e->autocompleteIncludesPrefix) ? prefix + input : input;

    // Uses the new input, as the comparison further down does, so the same token yields the same
    // text and stays selected while the user types on.
    const auto remembered = juce::isPositiveAndBelow (selectedIndex, items.size())
                                ? items[selectedIndex]->token->getInsertText (currentInput)
                                : juce::String();

    items.clear();
    selectedIndex = 0;

    std::vector<TokenCollection::Token*> kept;

    for (auto* t : allTokens)
    {
        if ((int) kept.size() > maxRows)
            break;

        if (t->matchesInput (input, prefix, lineNumber))
            kept.push_back (t);
    }

    // With an empty input the tokens keep the order of the list.
    if (input.isNotEmpty() && kept.size() > 1)
    {
        // The criteria apply in turn, each only when the one before is a tie: contains the input
        // with matching case, priority other than -100, starts with the input, higher priority,
        // then the name. For "get" and equal priorities other than -100, "getX" comes before
        // "widget", and "Getter" is last because its capital G fails the first test.
        std::sort (kept.begin(), kept.end(), [&input] (const TokenCollection::Token* a, const TokenCollection::Token* b)
        {
            const auto ca = a->tokenText.contains (input), cb = b->tokenText.contains (input);

            if (ca != cb)
                return ca;

            const auto wa = a->priority == -100, wb = b->priority == -100;

            if (wa != wb)
                return wb;

            const auto sa = a->tokenText.startsWith (input), sb = b->tokenText.startsWith (input);

            if (sa != sb)
                return sa;

            if (a->priority != b->priority)
                return a->priority > b->priority;

            return a->tokenText.compare (b->tokenText) < 0;
        });
    }

    for (auto* t : kept)
    {
        auto* item = items.add (new Item (*this, t, currentInput));
        addAndMakeVisible (item);

        // If several rows would insert the same text, the last of them becomes the selected one.
        if (remembered.isNotEmpty() && t->getInsertText (currentInput) == remembered)
            selectedIndex = items.size() - 1;
    }

    const auto numRows = items.size();

    if (numRows < visibleRows + 1)
        displayedRange = { 0, numRows };
    else
    {
        // Puts the selected row at the top unless the list would end too early: with 20 rows and
        // row 15 selected, start is 13 and rows 13 to 19 show.
        const auto start = juce::jmin (selectedIndex, numRows - visibleRows);
        displayedRange = { start, start + visibleRows };
    }

    scrollbar.setRangeLimits (0.0, (double) numRows);
    updateView();

    const auto height = displayedRange.getLength() * getRowHeight();

    // With no match, or a single one that is already typed in full, there is nothing left to
    // offer.
    if (numRows == 0 || (numRows == 1 && items[0]->token->tokenText == currentInput))
    {
        dismiss();
        return;
    }

    // Must match the font in Item::paint, or the measured width does not fit the drawn names.
    const auto font = juce::Font ("Consolas", 16.0f * getZoom(), juce::Font::plain);
    int widest = 0;

    for (auto* item : items)
        widest = juce::jmax (widest, (int) font.getStringWidthFloat (item->token->tokenText));

    setSize (juce::jmax (500, widest + 30), height);
    resized();
    repaint();
}

// Brings the selection into view by the smallest move that keeps the range's length: with rows 0
// to 6 shown, selecting row 7 shows rows 1 to 7. The help text is refreshed here too, so each
// selection change has to end in this method.
void Autocomplete::updateView()
{
    if (displayedRange.isEmpty())
    {
        helpPopup.reset();
        return;
    }

    const auto length = displayedRange.getLength();

    if (selectedIndex < displayedRange.getStart())
        displayedRange = { selectedIndex, selectedIndex + length };
    else if (selectedIndex >= displayedRange.getEnd())
        displayedRange = { selectedIndex + 1 - length, selectedIndex + 1 };

    if (displayedRange.getEnd() > items.size())
        displayedRange = { items.size() - length, items.size() };

    if (displayedRange.getStart() < 0)
        displayedRange = { 0, juce::jmax (0, length) };

    // Sent without notification, so that scrollBarMoved does not answer by setting the range
    // again.
    scrollbar.setCurrentRange (displayedRange.getStart(), length, juce::dontSendNotification);

    // The help popup becomes a child of this component's parent, so it can't be made during
    // construction, before there is a parent. It shares the transform so that both scale and move
    // alike.
    if (helpAllowed && helpPopup == nullptr && getParentComponent() != nullptr)
    {
        helpPopup = std::make_unique<HelpPopup> (*this);
        getParentComponent()->addAndMakeVisible (*helpPopup);
        helpPopup->setTransform (getTransform());
    }

    if (helpPopup != nullptr)
    {
        // Placed twice: the first call gives the display its width, on which the text's height
        // depends, and the second takes over the height that results.
        helpPopup->place();
        const auto* item = juce::isPositiveAndBelow (selectedIndex, items.size()) ? items[selectedIndex] : nullptr;
        helpPopup->setText (item != nullptr ? item->token->description : juce::String());
        helpPopup->place();
    }

    resized();
    repaint();
}

Autocomplete::HelpPopup::HelpPopup (Autocomplete& o) : owner (o)
{
    display.resizeToFitText = true;
    addAndMakeVisible (display);
    owner.addComponentListener (this);
}

Autocomplete::HelpPopup::~HelpPopup()
{
    owner.removeComponentListener (this);
}

void Autocomplete::HelpPopup::setText (const juce::String& markdown)
{
    setVisible (markdown.isNotEmpty());
    display.setText (markdown);
}

void Autocomplete::HelpPopup::place()
{
    const auto width = juce::jmax (300, owner.getWidth());
    // The 20 are the margins of 10 above and below that resized leaves. A text 80 high gives a
    // popup of 100; one of 400 is held at 250.
    const auto textHeight = display.getHeight() + 20; // the display takes its text's height
    setBounds (owner.getX(), owner.getBottom(), width, juce::jmin (250, textHeight));
}

void Autocomplete::HelpPopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.setColour (juce::Colour (0x33ffffff));
    g.drawRect (getLocalBounds(), 1);
}

void Autocomplete::HelpPopup::resized()
{
    display.setBounds (getLocalBounds().reduced (10));
}

void Autocomplete::selectNextItem (int n)
{
    if (items.isEmpty())
        return;

    // Stops at both ends instead of wrapping round.
    selectedIndex = juce::jlimit (0, items.size() - 1, selectedIndex + n);
    updateView();
}

// Returning true consumes the key; false lets it travel on to the other key handlers. Each key
// also allows the help popup, which appears at the next updateView.
bool Autocomplete::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    helpAllowed = true;
    auto* e = editor.get();
    const auto mods = key.getModifiers();

    if (e == nullptr)
        return false;

    // Combinations with a modifier are left to others, so Shift+Return does not accept a
    // suggestion.
    if (mods.isShiftDown() || mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
    {
        e->repaint();
        return false;
    }

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        if (! juce::isPositiveAndBelow (selectedIndex, items.size()))
        {
            e->dismissAutocomplete (true);
            return true;
        }

        // A counted reference of its own keeps the token alive when closing the popup deletes the
        // rows.
        auto token = items[selectedIndex]->token;

        // If the editor could advance its current parameter selection, no new ranges are passed;
        // otherwise the token's own parameters are.
        if (e->advanceParameterSelection())
            e->dismissAutocomplete (false, token->getInsertText (currentInput));
        else
            e->dismissAutocomplete (true, token->getInsertText (currentInput), token->getParameterRanges (currentInput));

        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        e->dismissAutocomplete (true);
        return true;
    }

    // The popup closes but the key is not consumed, so it can still move the caret.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        e->dismissAutocomplete (true);
        return false;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        selectNextItem (code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }

    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        // Moves by the seven visible rows: Page Down on row 2 of 20 selects row 9.
        selectNextItem (code == juce::KeyPress::pageUpKey ? -visibleRows : visibleRows);
        e->repaint();
        return false;
    }

    e->repaint();
    return false;
}

void Autocomplete::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto length = displayedRange.getLength();
    // A positive delta scrolls up. The product is cut to whole rows, so 0.25 moves two rows and
    // anything below 0.125 none.
    auto start = displayedRange.getStart() - (int) (wheel.deltaY * 8.0f);
    start = juce::jlimit (0, juce::jmax (0, items.size() - length), start);
    displayedRange = { start, start + length };
    scrollbar.setCurrentRange (start, length, juce::dontSendNotification);
    resized();
}

void Autocomplete::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    const auto length = displayedRange.getLength();
    // The bar reports fractions while dragged; 3.7 shows rows from 3 on.
    const auto start = (int) newRangeStart;
    displayedRange = { start, start + length };
    resized();
}

void Autocomplete::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void Autocomplete::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff434343));
    g.drawRect (getLocalBounds(), 1);
}

void Autocomplete::resized()
{
    auto b = getLocalBounds();
    const auto scrolls = items.size() != displayedRange.getLength();
    scrollbar.setVisible (scrolls);

    if (scrolls)
        scrollbar.setBounds (b.removeFromRight (juce::jmin (10, b.getWidth())));

    const auto h = getRowHeight();

    // Every row gets bounds, and those outside the range simply fall outside the component. With
    // start 3 and a height of 28, row 0 lies at -84 and row 9 at 168, the last visible place.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, (i - displayedRange.getStart()) * h, b.getWidth(), h);
}

// The closing is posted because setInput, and through it the constructor, calls this while still
// running; closing at once could delete the popup under them. The weak reference turns the message
// into nothing if the popup is gone by then.
void Autocomplete::dismiss()
{
    setSize (0, 0);
    juce::WeakReference<Autocomplete> safe (this);

    juce::MessageManager::callAsync ([safe]
    {
        if (auto* p = safe.get())
            if (auto* e = p->editor.get())
                e->dismissAutocomplete (false);
    });
}

juce::String Autocomplete::getCurrentText() const
{
    if (! juce::isPositiveAndBelow (selectedIndex, items.size()))
        return {};

    return items[selectedIndex]->token->getInsertText (currentInput);
}

juce::Array<juce::Range<int>> Autocomplete::getSelectedRange() const
{
    if (! juce::isPositiveAndBelow (selectedIndex, items.size()))
        return {};

    return items[selectedIndex]->token->getParameterRanges (currentInput);
}

juce::StringArray Autocomplete::getRowTexts() const
{
    juce::StringArray s;

    for (auto* i : items)
        s.add (i->token->tokenText);

    return s;
}

} // namespace mcl
