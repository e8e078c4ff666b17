/*
 * Feeds a juce::TableListBox with rows and columns given by a script and tells a script function
 * what the user does in the table. setRowData stores the rows in two arrays over the same row
 * objects, one in the script's order and one in the displayed order that sortRows rearranges;
 * rowLock guards both. Painting and cell components read the displayed rows, while clicks, keys
 * and selection changes meet in sendCallback, which builds the event object. The TableRepainter
 * made by setup shares the hovered and last clicked cell with the table's own callbacks. Call
 * setTableColumns before setup, which turns the column list into header columns. Column ids count
 * from 1 and column indices from 0, so calls between the two add or take off one.
 */
#include "scripting/table/ScriptTableListModel.h"

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/builtins/StableMergeSort.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/helpers/SaturatingConversions.h"
#include "tools/text/ParserTextCheck.h"

#include <atomic>

namespace quor
{

namespace
{
using EventType = ScriptTableListModel::EventType;

/** The names setEventTypesForValueCallback accepts, with their types and whether they are
    refused there (events the value callback itself causes, or that carry no cell). */
struct ValueCallbackName
{
    const char* name;
    EventType type;
    bool refused;
};

// These spellings are not the words an event carries: "SingleClick" here is sent to the script as
// "Click". SpaceKey has no entry, so its name is reported as unknown.
constexpr ValueCallbackName valueCallbackNames[] = {
    { "SliderCallback", EventType::SliderCallback, true },
    { "ButtonCallback", EventType::ButtonCallback, true },
    { "Selection", EventType::Selection, false },
    { "SingleClick", EventType::SingleClick, false },
    { "DoubleClick", EventType::DoubleClick, false },
    { "ReturnKey", EventType::ReturnKey, false },
    { "SetValue", EventType::SetValue, true },
    { "Undo", EventType::Undo, true },
    { "DeleteRow", EventType::DeleteRow, true },
};

// A null processor also ends in nullptr, since dynamic_cast of a null pointer gives null. The
// constructor relies on this, because it calls here before it could test the pointer.
PooledUIUpdater* getUpdaterOf (ProcessorWithScriptingContent* p)
{
    if (auto* controlled = dynamic_cast<ControlledObject*> (p))
        if (auto* mc = controlled->getMainController())
            return mc->getGlobalUIUpdater();

    return nullptr;
}

// Void and undefined values pass as well as numbers, bools and strings, so a row without the
// sorted cell still goes through the default comparison.
bool isComparableKind (const juce::var& v)
{
    return ! (v.isObject() || v.isArray() || v.isBinaryData() || v.isMethod());
}

// Tells whether a sort function's answer counts as a number. A text such as "1" does not, nor does
// the void answer of a function that returns nothing.
bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

// Returns the index in names as the cell type, so the order of the texts has to match the cell
// type enum: "Slider" gives 3. The match is case-sensitive. An empty text means Text, an unknown
// one gives -1.
int getCellTypeFromText (const juce::String& type)
{
    static const char* const names[] = { "Text", "Button", "Image", "Slider", "ComboBox", "Hidden" };

    if (type.isEmpty())
        return ScriptTableListModel::Text;

    for (int i = 0; i < (int) std::size (names); ++i)
        if (type == names[i])
            return i;

    return -1;
}

/** Thrown out of the merge sort's comparison to end the sort with a message. */
struct SortFailure
{
    juce::String message;
};
} // namespace

//==============================================================================
ScriptTableListModel::LookAndFeelMethods::~LookAndFeelMethods() = default;

// Layers up to three fills: the background colour, a tint of about 5 % (0x0D of 255) on rows 0, 2,
// 4 and so on, and one of about 10 % (0x1A) on a selected row. A selected even row gets both
// tints.
void ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground (juce::Graphics& g, const LookAndFeelData& data,
                                                                       int rowNumber, int width, int height, bool rowIsSelected,
                                                                       bool /*rowIsHovered*/)
{
    if (! data.bgColour.isTransparent())
    {
        g.setColour (data.bgColour);
        g.fillRect (g.getClipBounds());
    }

    const juce::Colour grey (0xFF808080);
    const juce::Rectangle<int> row (0, 0, juce::jmax (0, width), juce::jmax (0, height));

    if (rowNumber % 2 == 0)
    {
        // The cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous
        // between that one and the float overload.
        g.setColour (grey.withAlpha ((juce::uint8) 0x0D));
        g.fillRect (row);
    }

    if (rowIsSelected)
    {
        g.setColour (grey.withAlpha ((juce::uint8) 0x1A));
        g.fillRect (row);
    }
}

void ScriptTableListModel::LookAndFeelMethods::drawTableCell (juce::Graphics& g, const LookAndFeelData& data,
                                                              const juce::String& text, int /*rowNumber*/, int /*columnIndex*/,
                                                              int width, int height, bool /*rowIsSelected*/,
                                                              bool /*cellIsClicked*/, bool /*cellIsHovered*/)
{
    g.setColour (data.textColour);
    g.setFont (data.font);
    // The text keeps 3 pixels free on each side, so a 100 x 20 cell leaves 94 x 14. The size is
    // held at 0 for cells narrower than the margins, and text that doesn't fit ends in an
    // ellipsis.
    g.drawText (text, juce::Rectangle<int> (3, 3, juce::jmax (width - 6, 0), juce::jmax (height - 6, 0)), data.justification, true);
}

//==============================================================================
void ScriptTableListModel::DefaultLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto data = ScriptTableListModel::getLookAndFeelData (&header);
    g.setColour (data.itemColour2);
    g.fillRect (g.getClipBounds());
}

// Places the sort arrow in a square at the right end of the header cell, 8 pixels in from its
// edges. For 100 x 24: w is 99, s 24, x0 83, a 8 and y1 16, so forwards gives (83, 8), (87, 16),
// (91, 8), pointing down, and backwards swaps the two heights. At a height of 16 or less, a is 0
// and the triangle shrinks to a point.
juce::Array<juce::Point<float>> ScriptTableListModel::DefaultLookAndFeel::getSortTriangle (int width, int height, bool forwards)
{
    const int w = width - 1;
    const int s = juce::jmin (w, height);
    const int x0 = w - s + 8;
    const int a = juce::jmax (s - 16, 0);
    const int y1 = juce::jmax (height - 16, 0) + 8;

    using P = juce::Point<float>;
    const float base = forwards ? 8.0f : (float) y1;
    const float tip = forwards ? (float) y1 : 8.0f;

    return juce::Array<P> (P ((float) x0, base), P ((float) x0 + (float) a / 2.0f, tip), P ((float) (x0 + a), base));
}

void ScriptTableListModel::DefaultLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                                      const juce::String& columnName, int columnId, int width,
                                                                      int height, bool, bool, int)
{
    const auto data = ScriptTableListModel::getLookAndFeelData (&header);
    g.setFont (data.font);

    // The last pixel column stays free: the header background shows between columns.
    g.setColour (data.itemColour);
    g.fillRect (0, 0, width - 1, height);

    g.setColour (data.textColour);
    g.drawText (columnName, juce::Rectangle<int> (3, 3, juce::jmax (width - 1 - 6, 0), juce::jmax (height - 6, 0)),
                data.justification, true);

    // The arrow goes by the column that sortRows stored in lafData. Ids start at 1, so the 0 that
    // setRowData reads as unsorted matches no header column.
    if (columnId != data.sortColumnId)
        return;

    const auto corners = getSortTriangle (width, height, data.sortForwards);
    juce::Path p;
    p.addTriangle (corners[0], corners[1], corners[2]);
    g.fillPath (p);
}

//==============================================================================
ScriptTableListModel::TableRepainter::TableRepainter (juce::TableListBox& t, ScriptTableListModel& m)
    : table (&t),
      model (m)
{
    // The true asks for events of nested children too, because the mouse is mostly over row and
    // cell components. Their events carry the child's coordinates, which is why mouseMove converts
    // them first.
    t.addMouseListener (this, true);
    t.addKeyListener (this);
}

ScriptTableListModel::TableRepainter::~TableRepainter()
{
    // The table may be deleted before this object; the pointer is null then and there is nothing
    // left to unregister from.
    if (auto* t = table.getComponent())
    {
        t->removeMouseListener (this);
        t->removeKeyListener (this);
    }
}

void ScriptTableListModel::TableRepainter::repaintRow (int row)
{
    if (auto* t = table.getComponent(); t != nullptr && row != -1)
        t->repaintRow (row);
}

void ScriptTableListModel::TableRepainter::mouseMove (const juce::MouseEvent& e)
{
    auto* t = table.getComponent();

    if (t == nullptr)
        return;

    // A hover position is (column id, row): column 0 means no column and row -1 no row. Points
    // beside the table or below the last row count as no row.
    const auto pos = e.getEventRelativeTo (t).getPosition();
    int row = t->getRowContainingPosition (pos.x, pos.y);

    if (pos.x < 0 || pos.x >= t->getWidth() || row >= t->getNumRows())
        row = -1;

    int column = 0;

    if (model.isMultiColumn() && row != -1)
    {
        // setup hands out the ids 1 to n, so counting up reaches each column; the false includes
        // hidden ones in n. The true in getCellPosition asks for positions relative to the table,
        // the space pos is in.
        for (int id = 1; id <= t->getHeader().getNumColumns (false); ++id)
        {
            const auto cell = t->getCellPosition (id, row, true);

            if (cell.isEmpty())
                break;

            if (cell.contains (pos))
            {
                column = id;
                break;
            }
        }
    }

    const juce::Point<int> newHover (column, row);

    // Moves inside one cell cause no repaint. Without multi-column mode the column stays 0, so
    // only a change of row counts.
    if (newHover == model.hoverPos)
        return;

    // The row being left has to be repainted before hoverPos is overwritten, as its number is kept
    // nowhere else. Painting happens later and reads the new position for both rows.
    repaintRow (model.hoverPos.y);
    model.hoverPos = newHover;
    repaintRow (row);
}

void ScriptTableListModel::TableRepainter::mouseExit (const juce::MouseEvent&)
{
    repaintRow (model.hoverPos.y);
    model.hoverPos = { 0, -1 };
}

void ScriptTableListModel::TableRepainter::mouseDown (const juce::MouseEvent& e)
{
    // Cell components handle their own presses.
    if (dynamic_cast<juce::Button*> (e.eventComponent) != nullptr || dynamic_cast<juce::Slider*> (e.eventComponent) != nullptr)
        return;

    // A press on a scroll bar leaves the last clicked cell alone, so scrolling doesn't move the
    // position that the arrow and space keys start from.
    if (dynamic_cast<juce::ScrollBar*> (e.eventComponent) == nullptr)
        model.lastClickedCell = model.hoverPos;

    repaintRow (model.hoverPos.y);
}

// Returning false leaves the key to the table, which is how up, down, return and delete keep their
// usual effect. Left and right move the clicked column, and space sends an event if the metadata
// asks for it.
bool ScriptTableListModel::TableRepainter::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();

    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const int step = code == juce::KeyPress::leftKey ? -1 : 1;
        const int numColumns = model.getNumColumns();
        int column = model.lastClickedCell.x;

        // Looks for the next column in the key's direction that doesn't set "Focus" to false. With
        // column 3 excluded, the right key goes from 2 to 4. If none is found, column keeps its
        // old value.
        for (int c = column + step; c >= 1 && c <= numColumns; c += step)
        {
            if ((bool) model.getColumnObject (c - 1).getProperty ("Focus", true))
            {
                column = c;
                break;
            }
        }

        model.lastClickedCell.x = column;
        const int row = model.lastClickedCell.y;
        // selectedRowsChanged returns at once when the row equals lastClickedCell.y. Setting y to
        // -1 first lets the same row through, so a Selection event goes out with the new column
        // and y is restored there. With no row, -1 meets -1 and nothing is sent.
        model.lastClickedCell.y = -1;
        model.selectedRowsChanged (row);
        repaintRow (row);
        return true;
    }

    if (code == juce::KeyPress::spaceKey && model.processSpaceKey)
    {
        const auto cell = model.lastClickedCell;
        model.sendCallback (cell.y, cell.x, model.getRowObject (cell.y), EventType::SpaceKey, juce::sendNotificationAsync);
        return true;
    }

    return false;
}

//==============================================================================
ScriptTableListModel::ScriptTableListModel (ProcessorWithScriptingContent* p, const juce::var& metadata)
    : PooledUIUpdater::SimpleTimer (getUpdaterOf (p), false),
      tableMetadata (metadata),
      cellCallback (p, nullptr, {}, 1),
      sortCallback (p, nullptr, {}, 2),
      processor (p)
{
    processSpaceKey = (bool) metadata.getProperty ("ProcessSpaceKey", false);

    // The index in rangeSets becomes the id, so "MidiAutomation" gives 2. A text that isn't listed
    // leaves the member's initial value.
    if (auto* obj = metadata.getDynamicObject(); obj != nullptr && obj->hasProperty ("SliderRangeIdSet"))
    {
        static const char* const rangeSets[] = { "nodeflow", "ScriptComponent", "MidiAutomation", "MidiAutomationFull" };
        const auto text = metadata["SliderRangeIdSet"].toString();

        for (int i = 0; i < (int) std::size (rangeSets); ++i)
            if (text == rangeSets[i])
                sliderRangeIdSet = i;
    }

    rowsChangedBroadcaster.enableLockFreeUpdate (getUpdaterOf (p));
}

ScriptTableListModel::~ScriptTableListModel()
{
    // The timer and the async update both call into this object, so they are stopped before its
    // members go. The repainters refer to the model too and take their listeners off tables that
    // still exist.
    detachFromUpdater();
    cancelPendingUpdate();
    repainters.clear();
}

juce::var ScriptTableListModel::getMetadata (const char* key, const juce::var& defaultValue) const
{
    return tableMetadata.getProperty (key, defaultValue);
}

void ScriptTableListModel::reportError (const juce::String& message) const
{
    if (processor != nullptr)
        processor->writeSoftError (message);
    else
        juce::Logger::writeToLog (ScriptingObject::errorLogPrefix + message);
}

//==============================================================================
void ScriptTableListModel::setTableColumns (const juce::var& columnList)
{
    columnMetadata = columnList;
    cellTypes.clear();

    if (auto* list = columnList.getArray())
    {
        periodicRepaintColumns.clear();

        for (int i = 0; i < list->size(); ++i)
        {
            const auto& entry = list->getReference (i);

            // Stores the column id, not the index: the first entry is stored as 1. timerCallback
            // sends these ids as they are.
            if ((bool) entry.getProperty ("PeriodicRepaint", false))
                periodicRepaintColumns.add (i + 1);

            if (entry.isObject())
                cellTypes.add (getCellTypeFromText (entry.getProperty ("Type", "Text").toString()));
        }
    }

    // The timer runs only while at least one column asks for periodic repaints.
    startOrStop (! periodicRepaintColumns.isEmpty());
}

juce::Result ScriptTableListModel::setRowData (const juce::var& rows)
{
    {
        ReadWriteSpinLock::ScopedWriteLock sl (rowLock);
        // The deep copy cuts the tie to the script's own array, so later changes the script makes
        // there don't reach the table. The displayed array below is a second list of the same row
        // objects: sorting it leaves the script's order intact, and an edited cell shows in both.
        scriptRowData = ScriptValueGraph::copyDeeply (rows);

        if (auto* list = scriptRowData.getArray())
            rowData = juce::var (juce::Array<juce::var> (*list)); // the same row objects
        else
            rowData = juce::var();
    }

    auto result = juce::Result::ok();

    // Sorts after the write lock's scope has closed, because sortRows takes the same lock itself.
    // If the sort fails, the new rows stay in the script's order, and listeners are still told
    // before the failure is returned.
    if (lafData.sortColumnId != 0)
        result = sortRows (lafData.sortColumnId, lafData.sortForwards);

    rowsChangedBroadcaster.sendMessage (juce::sendNotificationAsync, -1);
    return result;
}

void ScriptTableListModel::setTableCallback (const juce::var& function)
{
    // A value that can't be called is ignored and the earlier callback stays, unlike in
    // setTableSortFunction, where it removes the function.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
        return;

    cellCallback = WeakCallbackHolder (processor, nullptr, function, 1);
    cellCallback.holdStrongReference();
    cellCallback.addDebugSource (this, "cellCallback");
}

void ScriptTableListModel::setTableSortFunction (const juce::var& function)
{
    // Passing something that can't be called goes back to defaultSortFunction. Neither way sorts
    // the present rows again; the change shows at the next sortRows.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
    {
        hasScriptSortFunction = false;
        sortCallback.clear();
        return;
    }

    sortCallback = WeakCallbackHolder (processor, nullptr, function, 2);
    sortCallback.holdStrongReference();
    hasScriptSortFunction = true;
}

// Replaces the set of events that also reach valueCallback. For "Selection", "Selection", "Undo"
// the list becomes Selection alone and the message about "Undo" is returned. An empty array clears
// the list and returns an empty text, while a value that is no array leaves the list as it was.
juce::String ScriptTableListModel::setEventTypesForValueCallback (const juce::var& typeNames)
{
    auto* list = typeNames.getArray();

    if (list == nullptr)
    {
        reportError ("event type list is not an array");
        return "event type list is not an array";
    }

    // Every name is checked before the list changes: the valid ones make the new list, each
    // bad one is reported, and the first message is returned.
    juce::Array<EventType> types;
    juce::StringArray errors;

    for (const auto& element : *list)
    {
        const auto text = element.toString();
        const ValueCallbackName* found = nullptr;

        for (const auto& n : valueCallbackNames)
            if (text == n.name)
                found = &n;

        if (found == nullptr)
            errors.add ("unknown event type: " + text);
        else if (found->refused)
            errors.add ("illegal event type for value callback: " + text);
        else
            types.addIfNotAlreadyThere (found->type);
    }

    eventTypesForValueCallback = types;

    for (const auto& e : errors)
        reportError (e);

    return errors.isEmpty() ? juce::String() : errors[0];
}

//==============================================================================
int ScriptTableListModel::getOriginalRowIndex (int displayedRow) const
{
    // Finds a displayed row's place in the script's order by searching for the row itself, which
    // works because both arrays hold the same values. If the script gave A, B, C and the table
    // shows C, A, B, displayed row 0 gives 2. A row outside the table gives -1.
    ReadWriteSpinLock::ScopedReadLock sl (rowLock);

    auto* shown = rowData.getArray();
    auto* original = scriptRowData.getArray();

    if (shown == nullptr || original == nullptr || ! juce::isPositiveAndBelow (displayedRow, shown->size()))
        return -1;

    // The rows are the script's values: a double row passes the texts before it.
    return parser_text::indexOf (*original, shown->getReference (displayedRow));
}

bool ScriptTableListModel::isMultiColumn() const
{
    return (bool) getMetadata ("MultiColumnMode", false);
}

bool ScriptTableListModel::isCallbackOnSliderDrag() const
{
    return (bool) getMetadata ("CallbackOnSliderDrag", true);
}

int ScriptTableListModel::getNumColumns() const
{
    if (auto* list = columnMetadata.getArray())
        return list->size();

    return 0;
}

juce::var ScriptTableListModel::getColumnObject (int columnIndex) const
{
    // An index out of range gives a void value, and getProperty on that returns its default.
    // Callers can therefore pass columnId - 1 for column 0 and chain the lookup without a test.
    if (auto* list = columnMetadata.getArray(); list != nullptr && juce::isPositiveAndBelow (columnIndex, list->size()))
        return list->getReference (columnIndex);

    return {};
}

juce::var ScriptTableListModel::getRowObject (int row) const
{
    ReadWriteSpinLock::ScopedReadLock sl (rowLock);

    // The row is returned by value, so the caller's copy keeps the row object alive after the lock
    // is released, even if setRowData replaces the rows meanwhile.
    if (auto* rows = rowData.getArray(); rows != nullptr && juce::isPositiveAndBelow (row, rows->size()))
        return rows->getReference (row);

    return {};
}

juce::var ScriptTableListModel::getCellValue (int row, int columnIndex) const
{
    // A missing column, "ID", row or property all end as a void or undefined value, which
    // painting, cell components and single clicks treat as no cell.
    const auto column = getColumnObject (columnIndex);

    if (! column.isObject())
        return {};

    const auto id = column.getProperty ("ID", "").toString();
    const auto rowObject = getRowObject (row);

    if (id.isEmpty() || ! rowObject.isObject())
        return {};

    return rowObject.getProperty (juce::Identifier (id), juce::var());
}

int ScriptTableListModel::getCellType (int columnIndex) const
{
    if (juce::isPositiveAndBelow (columnIndex, cellTypes.size()))
        return cellTypes[columnIndex];

    return numCellTypes;
}

juce::String ScriptTableListModel::getEventTypeWord (EventType type)
{
    // Indexed by the enum value, so the order here has to follow EventType. Values outside the
    // list, such as one for no event, give an empty text.
    static const char* const words[] = { "Slider", "Button", "ComboBox", "Selection", "Click", "DoubleClick",
                                         "ReturnKey", "SpaceKey", "SetValue", "Undo", "DeleteRow" };

    const auto index = (int) type;
    return juce::isPositiveAndBelow (index, (int) std::size (words)) ? juce::String (words[index]) : juce::String();
}

//==============================================================================
void ScriptTableListModel::sendCallback (int row, int columnId, juce::var value, EventType type, juce::NotificationType notification)
{
    // While the script function can't be called, the whole event is dropped: valueCallback isn't
    // told either, and lastClickedCell stays as it is.
    if (! cellCallback.canCallNow())
        return;

    // In multi-column mode a press selects and clicks at once: only the last of the two is told.
    if (isMultiColumn() && (type == EventType::Selection || type == EventType::SingleClick)
        && notification == juce::sendNotificationAsync)
    {
        // A newer event overwrites the waiting one. handleAsyncUpdate sends it on with
        // sendNotificationSync, which passes this branch by; with the async flag it would only be
        // queued again. Other event types go straight on, whatever the flag.
        pendingEvent = { row, columnId, value, type };
        triggerAsyncUpdate();
        return;
    }

    juce::DynamicObject::Ptr event (new juce::DynamicObject());
    event->setProperty ("Type", getEventTypeWord (type));

    if (type == EventType::SetValue || type == EventType::Undo)
    {
        // Setting the cell that is already the last clicked one tells nobody. Otherwise the passed
        // value is replaced by the row object, so the true sent by UndoableTableSelection remains
        // only where the row doesn't exist.
        if (juce::Point<int> (columnId, row) == lastClickedCell)
            return;

        lastClickedCell = { columnId, row };

        if (auto rowObject = getRowObject (row); ! rowObject.isVoid())
            value = rowObject;
    }

    event->setProperty ("rowIndex", row);

    // Events without a column have no "columnID" property at all: the delete key passes 0 and a
    // background click -1.
    if (columnId >= 1 && columnId <= getNumColumns())
        event->setProperty ("columnID", getColumnObject (columnId - 1).getProperty ("ID", juce::var()));

    event->setProperty ("value", value);

    cellCallback.call (juce::var (event.get()));

    // valueCallback takes the column index from 0, while the event above was built from the id.
    if (valueCallback && eventTypesForValueCallback.contains (type))
        valueCallback (columnId - 1, row);
}

void ScriptTableListModel::handleAsyncUpdate()
{
    if (pendingEvent.type == EventType::None)
        return;

    // The waiting event is cleared before the call. The script may cause a new event while it
    // runs, and clearing afterwards would wipe that one out.
    const auto e = std::exchange (pendingEvent, PendingEvent());
    sendCallback (e.row, e.column, e.value, e.type, juce::sendNotificationSync);
}

//==============================================================================
int ScriptTableListModel::defaultSortFunction (const juce::var& x, const juce::var& y)
{
    // Gives -1, 0 or 1. Two texts compare by characters and case, so "10" comes before "9";
    // otherwise both sides are turned into numbers. Objects, arrays and a difference that is NaN
    // count as equal, which leaves those rows to the stable sort.
    if (! isComparableKind (x) || ! isComparableKind (y))
        return 0;

    if (x.isString() && y.isString())
        return juce::jlimit (-1, 1, x.toString().compare (y.toString()));

    const double difference = parser_text::toDouble (x) - parser_text::toDouble (y);
    return difference < 0.0 ? -1 : (difference > 0.0 ? 1 : 0);
}

juce::Result ScriptTableListModel::sortRows (int columnId, bool forwards)
{
    const auto key = getColumnObject (columnId - 1).getProperty ("ID", "").toString();
    // The choice is stored before the row count is looked at, so an order picked while the table
    // is empty is applied by the next setRowData.
    lafData.sortColumnId = columnId;
    lafData.sortForwards = forwards;

    juce::Array<juce::var> copy;
    juce::var sortedFrom;

    {
        ReadWriteSpinLock::ScopedReadLock sl (rowLock);
        // Holding the array here keeps it alive during the sort, so its address can't be reused
        // and the comparison of addresses at the end reliably shows whether the rows were
        // replaced. The copy is sorted with rowLock released, so readers such as painting aren't
        // held up by a script comparator.
        sortedFrom = rowData;

        if (auto* rows = rowData.getArray())
            copy = *rows;
    }

    if (copy.size() < 2)
        return juce::Result::ok();

    // A script comparator runs only while this thread may run script code: on the message
    // thread it needs the script lock at once, otherwise the rows go by the default order.
    std::unique_ptr<juce::GenericScopedTryLock<juce::CriticalSection>> scriptLock;
    bool useScript = hasScriptSortFunction && sortCallback.isCallable();

    if (useScript && processor != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
    {
        // scriptLock is declared outside this block so that the script lock, once gained, is held
        // until the function returns and covers each call of the comparator.
        scriptLock = std::make_unique<juce::GenericScopedTryLock<juce::CriticalSection>> (processor->getScriptLock());
        useScript = scriptLock->isLocked();
    }

    // The key is looked up in the identifier pool once, not at every comparison.
    const juce::Identifier keyId (key.isNotEmpty() ? key : juce::String ("_"));
    // An Identifier must not be empty, so keyId is made from "_" when the column has no key.
    // cellOf tests key itself and then never looks that name up.
    auto cellOf = [&keyId, &key] (const juce::var& row)
    {
        return row.isObject() && key.isNotEmpty() ? row.getProperty (keyId, {}) : juce::var();
    };

    auto compare = [&] (const juce::var& a, const juce::var& b)
    {
        if (! useScript || ! sortCallback.canCallNow())
            return defaultSortFunction (a, b);

        const juce::var args[2] = { a, b };
        juce::var answer;
        const auto r = sortCallback.callSync (args, 2, &answer);

        if (r.failed())
            throw SortFailure { r.getErrorMessage() };

        // A sort function without a return statement ends here, as its void answer is no number.
        if (! isNumber (answer))
            throw SortFailure { "TableModel: the sort function must return a number, not " + answer.toString().quoted() };

        // NaN compares equal, numbers beyond the int range as its ends.
        return toIntSaturating (answer);
    };

    try
    {
        stableMergeSort (copy, [&] (const juce::var& first, const juce::var& second)
        {
            auto x = cellOf (first), y = cellOf (second);

            // Backwards swaps the two values instead of reversing the result, so equal rows keep
            // their order both ways. Rows 2a, 1, 2b become 1, 2a, 2b forwards and 2a, 2b, 1
            // backwards.
            if (! forwards)
                std::swap (x, y);

            return compare (x, y) < 0;
        });
    }
    catch (const SortFailure& failure)
    {
        // Only the copy was being rearranged, so after a failure the displayed rows keep the order
        // they had.
        reportError (failure.message);
        return juce::Result::fail (failure.message);
    }

    ReadWriteSpinLock::ScopedWriteLock sl (rowLock);

    // Rows replaced while the copy was sorted are sorted by their own setRowData.
    if (rowData.getArray() == sortedFrom.getArray())
        rowData = juce::var (std::move (copy));

    return juce::Result::ok();
}

void ScriptTableListModel::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // The result can be dropped because sortRows has already reported a failure.
    sortRows (newSortColumnId, isForwards);
}

//==============================================================================
void ScriptTableListModel::setup (juce::TableListBox& table)
{
    // The table points to this member and to the model itself, so the model has to outlive the
    // table's use of them.
    if (&table.getLookAndFeel() != &defaultLaf)
        table.setLookAndFeel (&defaultLaf);

    // Call setup once for each table: a further call would add another listener and the same
    // column ids again.
    repainters.add (new TableRepainter (table, *this));

    // Without the sortable flag, header clicks don't change the sort order. Resizing and dragging
    // aren't among the flags, so the user can't alter widths or the order of the columns.
    const int flags = (bool) getMetadata ("Sortable", false) ? (juce::TableHeaderComponent::visible | juce::TableHeaderComponent::sortable)
                                                             : juce::TableHeaderComponent::visible;

    if (auto* list = columnMetadata.getArray())
    {
        for (int i = 0; i < list->size(); ++i)
        {
            const auto& c = list->getReference (i);
            const auto id = c.getProperty ("ID", "").toString();
            const auto label = c.getProperty ("Label", id).toString();
            const int w = (int) c.getProperty ("Width", 0);
            const int minW = juce::jmax (1, (int) c.getProperty ("MinWidth", 0));
            const int maxW = (int) c.getProperty ("MaxWidth", -1);
            // A MaxWidth of -1 means no upper limit. Width 50 with MinWidth 80 gives 80; Width 300
            // with MinWidth 80 and MaxWidth 200 gives 200. The inner jmax keeps the upper limit
            // from falling below the lower one, which jlimit requires.
            const int width = maxW == -1 ? juce::jmax (w, minW) : juce::jlimit (minW, juce::jmax (minW, maxW), w);

            table.getHeader().addColumn (label, i + 1, width, minW, maxW, flags);
        }
    }

    table.setAutoSizeMenuOptionShown (false);
    table.setHeaderHeight ((int) getMetadata ("HeaderHeight", 24));
    table.setRowHeight (juce::jmax (1, (int) getMetadata ("RowHeight", 20)));
    table.setMultipleSelectionEnabled ((bool) getMetadata ("MultiSelection", false));
    table.getViewport()->setScrollOnDragMode ((bool) getMetadata ("ScrollOnDrag", false) ? juce::Viewport::ScrollOnDragMode::all
                                                                                          : juce::Viewport::ScrollOnDragMode::never);

    if (table.getModel() != this)
        table.setModel (this);
}

void ScriptTableListModel::setLookAndFeelColours (juce::Colour text, juce::Colour background, juce::Colour item, juce::Colour item2)
{
    lafData.textColour = text;
    lafData.bgColour = background;
    lafData.itemColour = item;
    lafData.itemColour2 = item2;
}

void ScriptTableListModel::setFont (juce::Font font, juce::Justification justification)
{
    lafData.font = font;
    lafData.justification = justification;
}

ScriptTableListModel::LookAndFeelData ScriptTableListModel::getLookAndFeelData (juce::Component* start)
{
    // The header drawing methods get only a component, so the colours are found by going up to the
    // enclosing table and asking its model. A component outside such a table, or null, gets the
    // default data.
    if (start != nullptr)
        if (auto* table = start->findParentComponentOfClass<juce::TableListBox>())
            if (auto* model = dynamic_cast<ScriptTableListModel*> (table->getModel()))
                return model->lafData;

    return {};
}

ScriptTableListModel::LookAndFeelMethods& ScriptTableListModel::getDrawingInterface()
{
    // Asked again at each paint, so drawing falls back to the default look as soon as the custom
    // one is gone.
    if (auto* custom = customLaf.get())
        return *custom;

    return defaultLaf;
}

//==============================================================================
int ScriptTableListModel::getNumRows()
{
    ReadWriteSpinLock::ScopedReadLock sl (rowLock);

    if (auto* rows = rowData.getArray())
        return rows->size();

    return 0;
}

void ScriptTableListModel::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    getDrawingInterface().drawTableRowBackground (g, lafData, rowNumber, width, height, rowIsSelected, rowNumber == hoverPos.y);
}

void ScriptTableListModel::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected)
{
    const auto value = getCellValue (rowNumber, columnId - 1);

    if (value.isVoid() || value.isUndefined())
        return;

    const bool clicked = rowNumber == lastClickedCell.y && columnId == lastClickedCell.x;
    // Without multi-column mode hoverPos.x stays 0, so the whole row under the mouse counts as
    // hovered.
    const bool hovered = rowNumber == hoverPos.y && (columnId == hoverPos.x || ! isMultiColumn());

    getDrawingInterface().drawTableCell (g, lafData, value.toString(), rowNumber, columnId - 1, width, height,
                                         rowIsSelected, clicked, hovered);
}

namespace
{
// One creator serves all models in the process. As long as it is null, cells are only painted and
// get no components.
std::atomic<ScriptTableListModel::CellComponentCreator> cellComponentCreator { nullptr };
}

void ScriptTableListModel::setCellComponentCreator (CellComponentCreator creator) noexcept
{
    cellComponentCreator.store (creator);
}

// Gives a cell its component, or nullptr for cells that are only painted. The early returns delete
// the existing component through owned; release() at the end passes it to the creator, which then
// has to reuse or delete it.
juce::Component* ScriptTableListModel::refreshComponentForCell (int rowNumber, int columnId, bool, juce::Component* existing)
{
    // The table hands the existing component over: whatever is not returned is deleted here.
    std::unique_ptr<juce::Component> owned (existing);

    const int i = columnId - 1;
    const int type = getCellType (i);
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // sets a new creator in between.
    auto* creator = cellComponentCreator.load();

    if (creator == nullptr || type == Text || type == Hidden)
        return nullptr;

    CellRequest r;
    r.value = getCellValue (rowNumber, i);

    if (r.value.isVoid() || r.value.isUndefined())
        return nullptr;

    r.row = rowNumber;
    r.columnId = columnId;
    r.cellType = type;
    r.column = getColumnObject (i);
    r.columnList = columnMetadata;
    r.sliderRangeIdSet = sliderRangeIdSet;
    r.callbackOnSliderDrag = isCallbackOnSliderDrag();
    // Range set 0, "nodeflow", reads the slider range from the cell's own value; the other sets
    // read it from the whole row object.
    r.rangeSource = sliderRangeIdSet != 0 ? getRowObject (rowNumber) : r.value;

    return creator (*this, r, owned.release());
}

void ScriptTableListModel::setCellValueFromComponent (int row, int columnId, const juce::var& newValue, EventType type)
{
    const auto id = getColumnObject (columnId - 1).getProperty ("ID", "").toString();

    {
        ReadWriteSpinLock::ScopedWriteLock sl (rowLock);

        // rowData and scriptRowData share their row objects: both see the new value.
        if (auto* rows = rowData.getArray(); rows != nullptr && id.isNotEmpty() && juce::isPositiveAndBelow (row, rows->size()))
            if (auto* obj = rows->getReference (row).getDynamicObject())
                obj->setProperty (juce::Identifier (id), newValue);
    }

    // Sent after the lock's scope has closed, because the callback may read the rows again. The
    // event carries the new cell value, where click events carry the whole row.
    sendCallback (row, columnId, newValue, type, juce::sendNotificationAsync);
}

void ScriptTableListModel::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    const auto value = getCellValue (rowNumber, columnId - 1);

    if (value.isVoid() || value.isUndefined())
        return;

    lastClickedCell = { columnId, rowNumber };
    sendCallback (rowNumber, columnId, getRowObject (rowNumber), EventType::SingleClick, juce::sendNotificationAsync);
}

void ScriptTableListModel::cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    lastClickedCell = { columnId, rowNumber };
    sendCallback (rowNumber, lastClickedCell.x, getRowObject (rowNumber), EventType::DoubleClick, juce::sendNotificationAsync);
}

void ScriptTableListModel::backgroundClicked (const juce::MouseEvent&)
{
    lastClickedCell = { 0, 0 };
    // Tells the script that nothing is selected: row -1, no column and an empty array as the
    // value.
    sendCallback (-1, -1, juce::var (juce::Array<juce::var>()), EventType::Selection, juce::sendNotificationAsync);
}

void ScriptTableListModel::selectedRowsChanged (int lastRowSelected)
{
    // A row that is already the last clicked one is not reported again. A cleared selection, -1,
    // is stored below but not told to the script.
    if (lastRowSelected == lastClickedCell.y)
        return;

    lastClickedCell.y = lastRowSelected;

    if (lastRowSelected != -1)
        sendCallback (lastRowSelected, lastClickedCell.x, getRowObject (lastRowSelected), EventType::Selection,
                      juce::sendNotificationAsync);
}

void ScriptTableListModel::returnKeyPressed (int lastRowSelected)
{
    sendCallback (lastRowSelected, lastClickedCell.x, getRowObject (lastRowSelected), EventType::ReturnKey,
                  juce::sendNotificationAsync);
}

void ScriptTableListModel::deleteKeyPressed (int lastRowSelected)
{
    // Deleting concerns the whole row, so column 0 is passed and the event names no column. The
    // row itself stays until the script sets new data.
    sendCallback (lastRowSelected, 0, getRowObject (lastRowSelected), EventType::DeleteRow, juce::sendNotificationAsync);
}

int ScriptTableListModel::getColumnAutoSizeWidth (int columnId)
{
    return (int) getColumnObject (columnId - 1).getProperty ("MaxWidth", 10000);
}

juce::String ScriptTableListModel::getCellTooltip (int, int)
{
    return tooltip;
}

void ScriptTableListModel::timerCallback()
{
    // Sent synchronously, so listeners get one message for each column within the same timer tick.
    for (auto id : periodicRepaintColumns)
        columnRepaintBroadcaster.sendMessage (juce::sendNotificationSync, id);
}

//==============================================================================
UndoableTableSelection::UndoableTableSelection (ScriptTableListModel* m, int oldC, int oldR, int newC, int newR)
    : oldColumn (oldC), oldRow (oldR), newColumn (newC), newRow (newR), model (m)
{
}

// UndoManager calls this for the first run and for each redo. The action can outlive the model, so
// the model is checked first; true is returned regardless, because false would make UndoManager
// reject the action.
bool UndoableTableSelection::perform()
{
    if (auto* m = model.get())
        m->sendCallback (newRow, newColumn + 1, true, ScriptTableListModel::EventType::SetValue, juce::sendNotificationAsync);

    return true;
}

bool UndoableTableSelection::undo()
{
    // An old position of -1, -1 means that nothing was selected before, so there is no cell to go
    // back to. Columns are kept from 0 here, hence the + 1 for sendCallback.
    if (auto* m = model.get(); m != nullptr && (oldColumn != -1 || oldRow != -1))
        m->sendCallback (oldRow, oldColumn + 1, true, ScriptTableListModel::EventType::Undo, juce::sendNotificationAsync);

    return true;
}

} // namespace quor
