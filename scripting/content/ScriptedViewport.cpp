/*
 * Stores and checks what a script sets on a viewport, and passes table work on to a table model
 * that exists only after setTableMode. Property changes go through handlePropertyChange, which
 * refreshes the cached item lines or posts a scroll request before the base class handles them.
 * Cell selections from the table come back through setValue, so a click and a script call share
 * the same clamping and undo path. The table mode, columns and callback are accepted during onInit
 * alone, while rows, the sort function and event types need just the model.
 */
#include "scripting/content/ScriptedViewport.h"
#include "scripting_base/builtins/ScriptValueGraph.h"

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/MainController.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/helpers/SaturatingConversions.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace
{
/** Lines end at "\n", "\r\n" or "\r"; a text that ends with a break has a last, empty line. */
juce::StringArray splitLines (const juce::String& text)
{
    // An empty text gives no lines at all, whereas "a\r\nb" gives "a", "b" and "a\n" gives "a",
    // "". The text "\n" gives two empty lines.
    juce::StringArray lines;

    if (text.isEmpty())
        return lines;

    juce::String current;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\r' || c == '\n')
        {
            // Takes the second half of "\r\n" along, so the pair counts as one break and adds no
            // empty line between.
            if (c == '\r' && *p == '\n')
                ++p;

            lines.add (current);
            current.clear();
            continue;
        }

        current += juce::String::charToString (c);
    }

    // The loop adds a line only when it meets a break, so the rest after the last break is added
    // here. Looking at the last character tells "a" (nothing more to add) from "a\n" (one more
    // empty line).
    const auto last = text.getLastCharacter();

    if (current.isNotEmpty() || last == '\n' || last == '\r')
        lines.add (current);

    return lines;
}

// The undo manager is reached through the main controller, so a processor that is no
// ControlledObject, or has no controller, gives null. setValue then performs the selection
// directly, without an undo step.
juce::UndoManager* controlUndoManagerOf (ProcessorWithScriptingContent* p)
{
    if (auto* controlled = dynamic_cast<ControlledObject*> (p))
        if (auto* mc = controlled->getMainController())
            return mc->getControlUndoManager();

    return nullptr;
}
} // namespace

ScriptedViewport::ScriptedViewport (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                    const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    hidePropertyId (getIdFor (macroControl));

    // These ids stand in the same order as the Properties enum in the header, whose values are
    // used with getIdFor and getPropertyValueAt. A new property needs its place in both lists.
    addPropertyId ("scrollBarThickness", 16.0);
    addPropertyId ("autoHide", true);
    addPropertyId ("useList", false);
    addPropertyId ("viewPositionX", 0.0);
    addPropertyId ("viewPositionY", 0.0);
    addPropertyId ("items", "");
    addPropertyId ("fontName", "Arial");
    addPropertyId ("fontSize", 13.0);
    addPropertyId ("fontStyle", "plain");
    addPropertyId ("alignment", "centred");

    setDefaultValue (width, 200);
    setDefaultValue (height, 100);
    setDefaultValue (defaultValue, 0);

    hideUnusedProperties();
    initPropertyFromTreeOrDefault (items);

    // Script calls arrive as plain functions with the object as first argument. The cast is
    // unchecked and relies on these functions being registered by this class for its own objects.
    addFunction1 ("setTableMode", [] (ApiClass* o, juce::var a) -> juce::var { static_cast<ScriptedViewport*> (o)->setTableMode (a); return {}; });
    addFunction1 ("setTableColumns", [] (ApiClass* o, juce::var a) -> juce::var { static_cast<ScriptedViewport*> (o)->setTableColumns (a); return {}; });
    addFunction1 ("setTableRowData", [] (ApiClass* o, juce::var a) -> juce::var { static_cast<ScriptedViewport*> (o)->setTableRowData (a); return {}; });
    addFunction1 ("setTableCallback", [] (ApiClass* o, juce::var a) -> juce::var { static_cast<ScriptedViewport*> (o)->setTableCallback (a); return {}; });
    addFunction1 ("getOriginalRowIndex", [] (ApiClass* o, juce::var a) -> juce::var { return static_cast<ScriptedViewport*> (o)->getOriginalRowIndex ((int) a); });
    addFunction1 ("setTableSortFunction", [] (ApiClass* o, juce::var a) -> juce::var { static_cast<ScriptedViewport*> (o)->setTableSortFunction (a); return {}; });
    addFunction1 ("setEventTypesForValueCallback", [] (ApiClass* o, juce::var a) -> juce::var { static_cast<ScriptedViewport*> (o)->setEventTypesForValueCallback (a); return {}; });
}

ScriptedViewport::~ScriptedViewport()
{
    // Pending selection callbacks and undo steps must see that the viewport is gone.
    masterReference.clear();
    // Released after the weak references are cleared: the model may live on with another holder,
    // and its value callback then finds a null viewport and does nothing.
    tableModel = nullptr;
}

void ScriptedViewport::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();

    for (auto index : { (int) macroControl, (int) max, (int) min })
        hidePropertyId (getIdFor (index));
}

void ScriptedViewport::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                             juce::NotificationType notification)
{
    // itemList is a cache of the "items" text, filled here, so getItemList and getHostValueNames
    // need not split the text again.
    if (id == getIdFor (items))
        itemList = splitLines (newValue.toString());
    else if (id == getIdFor (viewPositionX))
        positionBroadcaster.sendMessage (juce::sendNotificationAsync, parser_text::toDouble (newValue), parser_text::toDouble (getPropertyValueAt (viewPositionY)));
    else if (id == getIdFor (viewPositionY))
        positionBroadcaster.sendMessage (juce::sendNotificationAsync, parser_text::toDouble (getPropertyValueAt (viewPositionX)), parser_text::toDouble (newValue));

    ScriptComponent::handlePropertyChange (id, newValue, notification);
}

void ScriptedViewport::setValue (const juce::var& newValue)
{
    // Only an array of exactly two on a viewport with a table is a cell selection, as column then
    // row. Other values go unchanged to the base class.
    if (tableModel != nullptr && newValue.isArray() && newValue.size() == 2)
    {
        const auto numColumns = tableModel->getNumColumns();
        const auto numRows = tableModel->getNumRows();

        // A cell outside the table never reaches the table callback: the selection is held
        // to the columns and rows that exist, and a table without any is told nothing.
        if (numColumns == 0 || numRows == 0)
        {
            raiseScriptError ("the table has no cell to select: it has " + juce::String (numColumns) + " columns and "
                              + juce::String (numRows) + " rows");
            // The value is stored as given, without clamping, and no selection action is made.
            ScriptComponent::setValue (newValue);
            return;
        }

        // Saturating first keeps huge numbers inside int, then the limits hold them to the table.
        // With 3 columns and 10 rows, [5, -1] becomes column 2, row 0. The zero check above is
        // needed, since an upper limit of -1 would lie below the lower one.
        auto clampCell = [numColumns, numRows] (const juce::var& cell)
        {
            return juce::Point<int> (juce::jlimit (0, numColumns - 1, toIntSaturating (cell[0])),
                                     juce::jlimit (0, numRows - 1, toIntSaturating (cell[1])));
        };

        // Read before the new value is stored, as undo needs the earlier cell. It is clamped too,
        // because the table may have become smaller since; (-1, -1) stands for no earlier cell.
        const auto old = getValue();
        const bool hadCell = old.isArray() && old.size() >= 2;
        const auto oldCell = hadCell ? clampCell (old) : juce::Point<int> (-1, -1);
        const auto newCell = clampCell (newValue);
        auto action = std::make_unique<UndoableTableSelection> (tableModel.get(), oldCell.x, oldCell.y, newCell.x, newCell.y);

        auto* undo = (bool) getPropertyValueAt (useUndoManager) ? controlUndoManagerOf (getOwnerProcessor()) : nullptr;

        // The undo manager takes ownership of the action, hence release(). Without one, the
        // unique_ptr deletes the action when this block ends.
        if (undo != nullptr)
            undo->perform (action.release());
        else
            action->perform();

        // Stores the clamped cell, so getValue agrees with what the action selected.
        ScriptComponent::setValue (juce::var (juce::Array<juce::var> { newCell.x, newCell.y }));
        return;
    }

    ScriptComponent::setValue (newValue);
}

void ScriptedViewport::restoreDefaultValue()
{
    // The default is a single int and no array, so it takes the plain path of setValue even when
    // there is a table: no selection action and no undo step.
    setValue ((int) getPropertyValueAt (defaultValue));
}

juce::StringArray ScriptedViewport::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (fontName))
    {
        juce::StringArray names { "Default", "Oxygen", "Source Code Pro" };
        names.addArray (juce::Font::findAllTypefaceNames());
        return names;
    }

    // The styles listed are those of Arial, whatever "fontName" holds.
    if (id == getIdFor (fontStyle))
        return juce::Font::findAllTypefaceStyles ("Arial");

    if (id == getIdFor (alignment))
        return getJustificationNames();

    return ScriptComponent::getPropertyOptions (id);
}

juce::Array<std::pair<int, juce::var>> ScriptedViewport::getLinkedPropertyDefaults() const
{
    auto entries = ScriptComponent::getLinkedPropertyDefaults();
    entries.add ({ (int) items, juce::var() });
    entries.add ({ (int) useList, juce::var() });
    return entries;
}

juce::StringArray ScriptedViewport::getHostValueNames() const
{
    // Works on a copy, so itemList keeps its empty lines as rows. Positions differ between the
    // two: for "A", "", "B", the line "B" is row 2 but host name 1. Lines of nothing but spaces
    // are dropped as well.
    auto names = itemList;
    names.removeEmptyStrings();
    return names;
}

juce::Justification ScriptedViewport::getJustification() const
{
    return getJustificationFromVar (getPropertyValueAt (alignment).toString());
}

//==============================================================================
bool ScriptedViewport::isInOnInit() const
{
    // A viewport without an owning content counts as being outside onInit, so the calls limited to
    // onInit are refused.
    auto* c = getOwningContent();
    return c != nullptr && c->isInterfaceCreationAllowed();
}

void ScriptedViewport::setTableMode (const juce::var& metadata)
{
    if (! isInOnInit())
    {
        raiseScriptError (onInitOnlyError);
        return;
    }

    // A second call puts a fresh model in place of the earlier one, so columns, rows and functions
    // set before have to be set again.
    tableModel = new ScriptTableListModel (getOwnerProcessor(), metadata);
    tableModel->setTooltip (getPropertyValueAt (tooltip).toString());

    if (tableModel->isMultiColumn())
    {
        // The model is reference counted and handed out by getTableModel, so it can outlive the
        // viewport. A weak reference lets its callback notice that.
        juce::WeakReference<ScriptedViewport> safeThis (this);

        tableModel->setValueCallback ([safeThis] (int column, int row)
        {
            if (auto* v = safeThis.get())
                v->setValue (juce::var (juce::Array<juce::var> { column, row }));
        });
    }
}

void ScriptedViewport::setTableColumns (const juce::var& columns)
{
    // The onInit check comes first here, while setTableCallback looks for the model first. With
    // neither condition met, the two report different errors.
    if (! isInOnInit())
        raiseScriptError (onInitOnlyError);
    else if (tableModel == nullptr)
        raiseScriptError (noTableError);
    else
        tableModel->setTableColumns (columns);
}

void ScriptedViewport::setTableRowData (const juce::var& rows)
{
    if (tableModel == nullptr)
    {
        // Unlike the columns, rows may be replaced after onInit; the model is the sole
        // precondition checked here.
        raiseScriptError (noTableError);
        return;
    }

    // The model keeps a deep copy of the rows.
    if (! ScriptValueGraph::checkCopyable (rows, "setTableRowData"))
        return;

    // A failed sort keeps the script's order; its located error goes to the log.
    tableModel->setRowData (rows);
}

void ScriptedViewport::setTableCallback (const juce::var& function)
{
    if (tableModel == nullptr)
        raiseScriptError (noTableError);
    else if (! isInOnInit())
        raiseScriptError (callbackOnInitOnlyError);
    else
        tableModel->setTableCallback (function);
}

int ScriptedViewport::getOriginalRowIndex (int row)
{
    if (tableModel == nullptr)
    {
        raiseScriptError (noTableError);
        // 0 is also a real row number, so the script error is what tells a missing table from the
        // first row.
        return 0;
    }

    return tableModel->getOriginalRowIndex (row);
}

void ScriptedViewport::setTableSortFunction (const juce::var& function)
{
    if (tableModel == nullptr)
        raiseScriptError (noTableError);
    else
        tableModel->setTableSortFunction (function);
}

void ScriptedViewport::setEventTypesForValueCallback (const juce::var& typeNames)
{
    if (tableModel == nullptr)
        raiseScriptError (noTableError);
    else
        tableModel->setEventTypesForValueCallback (typeNames); // the model logs what it refused
}

} // namespace quor
