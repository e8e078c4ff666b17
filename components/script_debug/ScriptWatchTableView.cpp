// How the watch table looks and reacts: the tool bar, the cells, the hover box of truncated
// cells, the rows' context menu, double-click, wheel zoom and keys.
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/script_debug/ScriptWatchTable.h"

namespace quor
{
namespace
{
/** The code face of the tools, standing for "Consolas". */
juce::Font codeFont (float height)
{
    return FrameworkFonts::getSourceCodeProRegular (height);
}

// The row tints in paintRowBackground use the same RGB value with a lower alpha, so a new
// highlight colour has to be changed there too.
const juce::Colour highlightColour (0xff90ffb1);
} // namespace

//==============================================================================
ScriptWatchTable::TooltipInfo::TooltipInfo (juce::Component& o, const juce::String& t, int c, int r, juce::Rectangle<int> a)
    : owner (&o), text (t), column (c), row (r), area (a)
{
    // The hover box stays undrawn until these 800 ms have passed. Resetting tooltipInfo earlier
    // destroys the timer with it, so a pointer that moves on to another cell in time never brings
    // up the old text.
    startTimer (800);
}

void ScriptWatchTable::TooltipInfo::timerCallback()
{
    visible = true;
    owner->repaint();
    // One tick is enough; without this the timer would repaint the table every 800 ms for as long
    // as the box exists.
    stopTimer();
}

// Builds each icon in its own small coordinate system, so only its proportions count: the callers
// scale the path into its final box with PathFactory::fitPathInto. An id that matches no branch
// gives an empty path.
juce::Path ScriptWatchTable::IconFactory::createPath (const juce::String& id)
{
    const auto url = sanitiseId (id);
    ids.add (url);
    juce::Path p;

    if (url == "search")
    {
        // A magnifying glass: a ring and a handle to the lower right.
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse (2.0f, 2.0f, 6.0f, 6.0f);
        // Even-odd filling makes the inner circle, 6 wide inside one of 10, a hole and leaves a
        // ring 2 thick. With non-zero winding the two circles would fill as one disc.
        p.setUsingNonZeroWinding (false);
        juce::Path handle;
        handle.addLineSegment ({ 8.5f, 8.5f, 14.0f, 14.0f }, 2.5f);
        p.addPath (handle);
    }
    else if (url == "expand")
    {
        juce::Path chevron;
        chevron.startNewSubPath (0.0f, 0.0f);
        chevron.lineTo (1.0f, 0.5f);
        chevron.lineTo (0.0f, 1.0f);
        // The stroke becomes an outline in p, because the callers fill icons and never stroke
        // them. Its thickness of 0.3 is relative to a chevron only 1 high and grows with it.
        juce::PathStrokeType (0.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, chevron);
    }
    else if (url == "pinned")
    {
        // A pin: a round head, a collar and a needle.
        p.addEllipse (2.0f, 0.0f, 6.0f, 6.0f);
        p.addRectangle (1.0f, 6.0f, 8.0f, 1.5f);
        p.addTriangle (4.2f, 7.5f, 5.8f, 7.5f, 5.0f, 14.0f);
    }
    else if (url == "menu")
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        p.addEllipse (0.0f, 2.0f, 1.0f, 1.0f);
        p.addEllipse (0.0f, 4.0f, 1.0f, 1.0f);
    }
    else if (url == "refresh")
    {
        // Three quarters of a ring with an arrow head at its open end.
        juce::Path arc;
        // JUCE measures arc angles clockwise from the top, so 0.5 to two pi leaves a gap of about
        // 29 degrees just right of the top. The arc ends at (6, 1), where the arrow head sits and
        // points right into the gap.
        arc.addCentredArc (6.0f, 6.0f, 5.0f, 5.0f, 0.0f, 0.5f, juce::MathConstants<float>::twoPi, true);
        juce::PathStrokeType (1.6f).createStrokedPath (p, arc);
        p.addTriangle (6.0f, -2.0f, 10.5f, 1.2f, 6.0f, 4.0f);
    }

    return p;
}

//==============================================================================
void ScriptWatchTable::resized()
{
    auto& header = table->getHeader();

    if (header.isStretchToFitActive())
        header.resizeAllColumnsToFit (getWidth());

    table->setBounds (0, 24, getWidth(), juce::jmax (getHeight() - 24, 0));

    auto bar = getLocalBounds().removeFromTop (juce::jmin (getHeight(), toolBarHeight));
    // Keeps the left end free for the magnifying glass, which paint draws there between x 4 and
    // 20.
    bar.removeFromLeft (24);

    // The first button in the list lands furthest right. At a width of 400, menuButton takes the
    // slot from 376 to 400, refreshButton the one from 304 to 328, and the search box keeps 24 to
    // 304.
    for (auto* b : { &menuButton, &expandButton, &pinnedButton, &refreshButton })
        b->setBounds (bar.removeFromRight (24).reduced (3));

    searchBox.setBounds (bar);
}

void ScriptWatchTable::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    g.setColour (juce::Colour (0xff353535));
    g.fillRect (0, 0, w, 25);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 0.0f, 25.0f,
                                             juce::Colours::transparentBlack, 0.0f, 30.0f, false));
    g.fillRect (0, 25, w, 25);
    g.setColour (backgroundColour);
    g.fillRect (0, 25, w, juce::jmax (getHeight() - 25, 0));

    auto search = icons.createPath ("search");
    // The half turn moves the handle from the lower right to the upper left. It also carries the
    // path to negative coordinates, so the fit into the box has to come afterwards.
    search.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
    PathFactory::fitPathInto (search, { 4.0f, 4.0f, 16.0f, 16.0f });
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillPath (search);

    if (visibleRows.isEmpty())
    {
        auto area = table->getBounds();
        area.setHeight (juce::jmin (area.getHeight(), 80));
        g.setFont (FrameworkFonts::getLatoRegular (13.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.drawText (getEmptyText(), area, juce::Justification::centred, true);
    }
}

// The order of the tests decides which reason is shown: with only pinned rows on, the text is "No
// pinned values" even if a search is active as well. After that, entries that exist but are all
// filtered out are told apart from having no entries.
juce::String ScriptWatchTable::getEmptyText() const
{
    if (viewSettings.showOnlyPinned)
        return "No pinned values";

    if (! allEntries.isEmpty())
        return searchBox.getText().isNotEmpty() ? "No matching search results" : "No data";

    return "No data values";
}

// Draws the hover box here and not in paint, as the table is a child component and would cover it.
void ScriptWatchTable::paintOverChildren (juce::Graphics& g)
{
    if (tooltipInfo == nullptr || ! tooltipInfo->visible)
        return;

    const auto cell = tooltipInfo->area;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
    g.fillRect (cell);

    auto box = cell.expanded (3);
    const auto offset = cell.getHeight() + 6;
    // Cells in the upper half get the box below them, others above, with a gap of 3 either way. A
    // cell at y 40 with height 20 gives an offset of 26 and a box from 63 to 89; one at y 300 in
    // the lower half gives 271 to 297.
    box.setY (cell.getY() < getHeight() / 2 ? cell.getY() + offset - 3 : cell.getY() - offset - 3);

    const auto font = FrameworkFonts::getLatoBold ((float) box.getHeight() * 0.7f);
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (tooltipInfo->text)) + 10;
    auto r = juce::Rectangle<int> (textWidth, box.getHeight()).withCentre (box.getCentre());

    if (r.getRight() > getWidth())
        r.setX (getWidth() - 2 - r.getWidth());

    // Runs after the right-hand correction, which can push a very wide box past the left edge. The
    // left edge wins, so such a box starts at 2 and runs out on the right.
    if (r.getX() < 0)
        r.setX (2);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.fillRoundedRectangle (r.toFloat(), 3.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (r.toFloat(), 3.0f, 1.0f);
    g.setFont (font);
    g.drawText (tooltipInfo->text, r, juce::Justification::centred, true);
}

// The fills are translucent and lie on top of each other, so a row can show its pinned tint, the
// stripe of odd rows and the selection at once.
void ScriptWatchTable::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    if (auto* row = visibleRows[rowNumber].get(); row != nullptr && viewSettings.isInList (*row, ViewSettings::pinnedList))
    {
        g.setColour (juce::Colour (0x0d90ffb1));
        g.fillAll();
    }

    if (rowNumber % 2 == 1)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x03));
        g.fillAll();
    }

    if (rowIsSelected)
    {
        g.setColour (juce::Colour (0x1a90ffb1));
        g.fillAll();
        g.setColour (highlightColour);
        g.drawRect (0, 0, width - 1, height - 1, 1);
    }
}

void ScriptWatchTable::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (0, 0, width, 1);

    // The separator line above is already drawn at this point, so rows keep it even without a
    // provider. The type badge further down relies on this check.
    if (holder == nullptr || holder->getProvider() == nullptr)
        return;

    auto* row = visibleRows[rowNumber].get();

    if (row == nullptr)
        return;

    // Takes the path by value, so fitting it to the area leaves the caller's path alone.
    const auto fill = [&g] (juce::Path p, juce::Rectangle<float> area, juce::uint8 alpha)
    {
        // Fixed margins can use up a small cell: the chevron's margin of 14 leaves nothing of a
        // row 14 high, and the icon is then left out.
        if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
            return;

        PathFactory::fitPathInto (p, area);
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillPath (p);
    };

    if (columnId == expandColumn)
    {
        const auto fw = (float) width, fh = (float) height;

        if (! row->children.isEmpty())
        {
            if (viewSettings.isRoot (*row))
            {
                g.setFont (FrameworkFonts::getLatoBold (14.0f));
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
                g.drawText ("R", 0, 0, width, height, juce::Justification::centred);
                return;
            }

            // expandAll shows each row with children as open without touching its own expanded
            // flag, so the individual states are back once it is off.
            const auto open = row->expanded || viewSettings.expandAll;
            auto p = icons.createPath ("expand");

            // The chevron points right when closed; a quarter turn makes it point down.
            if (open)
                p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi));

            fill (p, { 7.0f, 7.0f, fw - 14.0f, fh - 14.0f }, open ? 0xcc : 0x66);
        }
        else if (viewSettings.isInList (*row, ViewSettings::pinnedList))
            fill (icons.createPath ("pinned"), { 3.0f, 3.0f, fw - 6.0f, fh - 6.0f }, 0xcc);
        else
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
            g.fillEllipse ((fw - 3.0f) / 2.0f, (fh - 3.0f) / 2.0f, 3.0f, 3.0f);
        }

        return;
    }

    if (columnId == typeColumn)
    {
        juce::Colour c;
        char letter = 0;
        holder->getProvider()->getTypeBadge (row->type, c, letter);

        const juce::Rectangle<float> badge ((float) (width - 18) / 2.0f, (float) (height - 18) / 2.0f, 18.0f, 18.0f);
        g.setColour (c.withSaturation (juce::jmin (1.0f, c.getSaturation() * 0.5f)));
        g.fillRoundedRectangle (badge, 5.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.drawRoundedRectangle (badge, 5.0f, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (FrameworkFonts::getLatoBold (14.0f));
        // The step through uint8 keeps letters above 127 intact where char is signed: a char of
        // -28 becomes 228 and not a huge character code.
        g.drawText (juce::String::charToString ((juce::juce_wchar) (juce::uint8) letter), badge, juce::Justification::centred);
        return;
    }

    const auto changed = columnId == valueColumn && changedRows[rowNumber];
    g.setColour (changed ? juce::Colour (0xffffffdd) : juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (codeFont ((float) table->getRowHeight() * 0.7f));
    g.drawText (getTextForColumn (columnId, rowNumber, false), 5, 0, width - 10, height, juce::Justification::centredLeft, true);
}

// Gives the text of a cell both for painting and for the hover box. With forTooltip set, the name
// comes without indentation or shortening and the value without its "*" mark.
juce::String ScriptWatchTable::getTextForColumn (int columnId, int rowNumber, bool forTooltip) const
{
    auto* row = visibleRows[rowNumber].get();

    if (row == nullptr)
        return {};

    if (columnId == dataTypeColumn)
        return row->typeName;

    if (columnId == nameColumn)
    {
        if (viewSettings.isInList (*row, ViewSettings::pinnedList) || forTooltip || ! row->name.contains ("."))
            return viewSettings.isInList (*row, ViewSettings::pinnedList) || forTooltip ? row->name.trimStart() : row->name;

        // Dotted names shrink to their last part, indented by one space per level: "a.b.c" at
        // level 2 becomes "c" after two spaces. Pinned rows were handled above and keep the full
        // name.
        return juce::String::repeatedString (" ", row->level) + row->name.fromLastOccurrenceOf (".", false, false);
    }

    // Columns other than data type and name end up here, the expand and type columns included, so
    // hovering over those shows the value.
    auto text = cutValueForDisplay (row->getValue());

    if (columnId == valueColumn && ! forTooltip && viewSettings.isInList (*row, ViewSettings::debugList))
        text << "*";

    return text;
}

juce::String ScriptWatchTable::getCellTooltip (int rowNumber, int columnId)
{
    // Two ways of showing tooltips exclude each other: with useTableTooltips on, the table gets
    // its text here and mouseMove does nothing; with it off, this text is empty and mouseMove sets
    // up the hover box.
    return useTableTooltips ? getTextForColumn (columnId, rowNumber, true) : juce::String();
}

//==============================================================================
juce::Rectangle<int> ScriptWatchTable::getCellAreaInTable (int row, int columnId) const
{
    return table->getCellPosition (columnId, row, true);
}

void ScriptWatchTable::mouseMove (const juce::MouseEvent& e)
{
    if (useTableTooltips)
        return;

    const auto pos = e.getEventRelativeTo (table.get()).getPosition();
    const auto row = table->getRowContainingPosition (pos.x, pos.y);

    if (row < 0 || row >= visibleRows.size() || pos.y < table->getHeaderHeight())
        return;

    int column = 0;

    // Needs the column ids to run without gaps from expandColumn to valueColumn and to leave out
    // 0, which stands for no column here.
    for (int id = expandColumn; id <= valueColumn; ++id)
        if (getCellAreaInTable (row, id).contains (pos))
            column = id;

    if (column == 0)
        return;

    if (tooltipInfo != nullptr)
    {
        // Keeps the running timer while the pointer moves inside one cell. Creating a new
        // TooltipInfo on each move would restart the delay, and the box would not appear until the
        // pointer rested.
        if (tooltipInfo->row == row && tooltipInfo->column == column)
            return;

        tooltipInfo.reset();
        repaint();
    }

    const auto cell = getCellAreaInTable (row, column);
    const auto text = getTextForColumn (column, row, true);
    // Measures with the same font and the same 0.7 of the row height as paintCell; if one changes,
    // the other has to follow. In a cell 120 wide, a text wider than 90 gets a box.
    const auto width = (int) std::ceil (codeFont ((float) table->getRowHeight() * 0.7f).getStringWidthFloat (text));

    if (width > cell.getWidth() - 30)
        tooltipInfo = std::make_unique<TooltipInfo> (*this, text, column, row, getLocalArea (table.get(), cell));

    repaint();
}

void ScriptWatchTable::mouseExit (const juce::MouseEvent& e)
{
    // Exit events can also come from child components while the pointer is still over the table,
    // so the box goes only once the pointer is outside the whole view.
    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
    {
        tooltipInfo.reset();
        repaint();
    }
}

void ScriptWatchTable::mouseDown (const juce::MouseEvent& e)
{
    auto* c = e.eventComponent;

    if (c == nullptr || (c != table.get() && ! table->isParentOf (c)))
        return;

    if (c == &table->getHeader() || table->getHeader().isParentOf (c))
        return;

    const auto pos = e.getEventRelativeTo (table.get()).getPosition();
    auto rowNumber = table->getRowContainingPosition (pos.x, pos.y);

    // The list rounds positions just above its first row to row 0.
    if (rowNumber >= visibleRows.size() || pos.y < table->getHeaderHeight())
        rowNumber = -1;

    // Comes before the test for the popup menu, so a right click in the leftmost 30 pixels toggles
    // the row too and opens no menu.
    if (rowNumber >= 0 && pos.x < 30)
    {
        auto* row = visibleRows[rowNumber].get();
        // The flag on the row and the entry in expandedList are flipped together, and both have to
        // be up to date before applyFilter runs.
        row->expanded = ! row->expanded;
        viewSettings.toggleInList (*row, ViewSettings::expandedList);
        applyFilter();
        repaint();
        return;
    }

    if (e.mods.isPopupMenu())
        showContextMenu (e);
    else if (rowNumber < 0)
        table->deselectAllRows();
}

void ScriptWatchTable::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A row that stands for further rows has its own action and is dealt with first, so its source
    // never gets the double-click.
    if (auto rows = getSelectedRows(); rows.size() == 1 && rows[0] != nullptr && rows[0]->isMoreRow())
    {
        showMoreRows();
        return;
    }

    if (auto rows = getSelectedRows(); ! rows.isEmpty() && rows[0] != nullptr && rows[0]->source != nullptr)
        rows[0]->source->doubleClickCallback (e, this);
}

void ScriptWatchTable::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isCommandDown())
        return;

    // Each wheel event changes the height by one pixel, however large its delta. The cell font
    // follows, as paintCell derives it from the row height.
    const auto h = table->getRowHeight() + (wheel.deltaY > 0.0f ? 1 : -1);
    table->setRowHeight (juce::jlimit (minRowHeight, maxRowHeight, h));
}

bool ScriptWatchTable::keyPressed (const juce::KeyPress& key)
{
    // Escape is not consumed: the method goes on to return false, so the key can still reach other
    // components.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
        table->deselectAllRows();

    if (key.getKeyCode() == juce::KeyPress::returnKey)
        if (auto rows = getSelectedRows(); rows.size() == 1 && rows[0] != nullptr && rows[0]->isMoreRow())
        {
            showMoreRows();
            return true;
        }

    return false;
}

//==============================================================================
juce::PopupMenu ScriptWatchTable::createContextMenu (bool hasPopupComponent)
{
    const auto rows = getSelectedRows();
    // The ticks describe the first selected row only, even if several rows are selected.
    auto* first = rows.isEmpty() ? nullptr : rows[0];
    const auto selected = ! rows.isEmpty();

    juce::PopupMenu m;
    m.addItem (viewInPopupId, "View in popup", hasPopupComponent);
    m.addItem (setAsRootId, "Set as root", selected, first != nullptr && viewSettings.isRoot (*first));
    m.addSeparator();
    m.addItem (pinValueId, "Pin value", selected, first != nullptr && viewSettings.isInList (*first, ViewSettings::pinnedList));
    m.addItem (clearPinnedId, "Clear all pinned values", viewSettings.hasEntries (ViewSettings::pinnedList));
    m.addSeparator();
    m.addItem (logValueId, "Log value changes", selected, first != nullptr && viewSettings.isInList (*first, ViewSettings::debugList));
    m.addItem (clearLoggedId, "Clear all value changes", viewSettings.hasEntries (ViewSettings::debugList));
    return m;
}

// Carries out the chosen item on the selected rows. An id of 0, meaning that the menu was
// dismissed, falls through to default and changes nothing.
void ScriptWatchTable::performContextMenuResult (int id, std::unique_ptr<juce::Component> popupComponent, float mouseY)
{
    const auto rows = getSelectedRows();

    switch (id)
    {
        case setAsRootId:
            if (! rows.isEmpty() && rows[0] != nullptr)
                viewSettings.toggleRoot (*rows[0]);
            break;

        case viewInPopupId:
            // release() hands the component over to the callback. With any other choice the
            // unique_ptr deletes it when this method ends.
            if (popupCallback && popupComponent != nullptr)
                popupCallback (popupComponent.release(), table.get(), { getWidth() / 2, juce::roundToInt (mouseY) + 16 });
            break;

        case logValueId:
        case pinValueId:
            // rows was fetched before this call; fetched afterwards, it would be empty and nothing
            // would be toggled.
            table->deselectAllRows();

            // Each row is flipped by itself, so a mixed selection swaps over: with A pinned and B
            // not, "Pin value" leaves B pinned and A not.
            for (auto* r : rows)
                if (r != nullptr)
                    viewSettings.toggleInList (*r, id == logValueId ? ViewSettings::debugList : ViewSettings::pinnedList);

            applyFilter();
            break;

        case clearLoggedId:
        case clearPinnedId:
            table->deselectAllRows();
            viewSettings.clearList (id == clearLoggedId ? ViewSettings::debugList : ViewSettings::pinnedList);
            break;

        default:
            break;
    }
}

void ScriptWatchTable::showContextMenu (const juce::MouseEvent& e)
{
    const auto pos = e.getEventRelativeTo (table.get()).getPosition();
    const auto rowNumber = pos.y < table->getHeaderHeight() ? -1 : table->getRowContainingPosition (pos.x, pos.y);
    std::unique_ptr<juce::Component> popup;

    // The popup component is made before the menu, because its existence decides whether "View in
    // popup" is enabled. It comes from the row under the mouse, while the other items work on the
    // selection.
    if (auto* row = visibleRows[rowNumber].get(); row != nullptr && row->source != nullptr)
        popup.reset (row->source->createPopupComponent (e, table.get()));

    auto m = createContextMenu (popup != nullptr);
    const auto mouseY = e.getEventRelativeTo (this).position.y;
    // Without a menuRunner the result is 0, the same as a dismissed menu.
    const auto id = menuRunner ? menuRunner (m) : 0;
    performContextMenuResult (id, std::move (popup), mouseY);
}

} // namespace quor
