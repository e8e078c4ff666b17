#include "components/multipage/factory/Tables.h"

#include "components/multipage/PropertyIds.h"
#include "tools/simple_css/Renderer.h"

namespace quor::multipage::factory
{

namespace ids = property_ids;

namespace
{
juce::String bindName (const juce::String& text)
{
    if (! text.contains ("{BIND::"))
        return {};

    auto name = text.fromFirstOccurrenceOf ("{BIND::", false, false);
    return name.containsChar ('}') ? name.upToLastOccurrenceOf ("}", false, false) : name;
}

juce::String unquoteToken (juce::String t)
{
    t = t.trim();

    if (t.length() >= 2 && (t[0] == '"' || t[0] == '\'') && t.getLastCharacter() == t[0])
        t = t.substring (1, t.length() - 1);

    return t.trim();
}

simple_css::CSSRootComponent* findRoot (juce::Component& c)
{
    return c.findParentComponentOfClass<simple_css::CSSRootComponent>();
}
} // namespace

//==============================================================================
Table::CellComponent::CellComponent (Table& t) : table (t)
{
    getProperties().set ("custom-type", "td");
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

void Table::CellComponent::mouseDown (const juce::MouseEvent& e)
{
    table.list.selectRowsBasedOnModifierKeys (row, e.mods, false);
}

void Table::CellComponent::mouseUp (const juce::MouseEvent& e)
{
    table.list.selectRowsBasedOnModifierKeys (row, e.mods, true);
}

void Table::CellComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    table.sendEvent (DoubleClick, row, columnIndex);
}

void Table::CellComponent::paint (juce::Graphics& g)
{
    auto* root = findRoot (table);
    const auto area = getLocalBounds().toFloat();

    if (root != nullptr)
    {
        if (auto sheet = root->css.getForComponent (this))
        {
            simple_css::Renderer r (this, root->stateWatcher);
            auto state = simple_css::Renderer::getPseudoClassState (this);

            if (table.list.isRowSelected (row))
                state |= simple_css::PseudoClassType::Focus;

            if (table.isCheckedRow (row))
                state |= simple_css::PseudoClassType::Checked;

            r.setPseudoClassState (state);
            r.drawBackground (g, area, sheet);
            r.renderText (g, area, text, sheet);
            return;
        }
    }

    const auto [font, colour] = Dialog::getDefaultFont (table.getOwnerDialog());
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area.reduced (4.0f, 0.0f), juce::Justification::centredLeft, true);
}

void Table::TableRepainter::mouseMove (const juce::MouseEvent& e)
{
    if (e.eventComponent == hovered.get())
        return;

    if (auto* previous = hovered.get())
        previous->repaint();

    hovered = e.eventComponent;
    list.repaint();

    if (auto* now = hovered.get())
        now->repaint();
}

//==============================================================================
Table::Table (Dialog& d, int width, const juce::var& object) : PageBase (d, width, object)
{
    list.setName (object[ids::ID].toString());
    list.setModel (this);
    list.addMouseListener (&repainter, true);

    if (auto* o = description.getDynamicObject(); o != nullptr && ! o->hasProperty (ids::ValueMode))
        o->setProperty (ids::ValueMode, "Row");

    addFlexChild (list);
    setSize (width, 250);
    Helpers::writeDefaultStyle (list, "height: 100%; width: 100%;");
    turnIntoWrapper();

    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setHeaderHeight (32);
    list.setRepaintsOnMouseActivity (true);
    list.getViewport()->setScrollBarThickness (13);
}

Table::~Table()
{
    list.removeMouseListener (&repainter);
    list.setModel (nullptr);
}

void Table::refreshContent()
{
    initialiseBase();
    rebuildColumns();
    items = parseItems (description[ids::Items]);
    rebuildFilteredRows();
    list.updateContent();
    list.setWantsKeyboardFocus (true);
}

int Table::parseColumnSize (const juce::String& value, int listWidth)
{
    const auto number = (double) std::atol (value.trim().toRawUTF8());

    if (value.trim().endsWithChar ('%'))
        return (int) std::nearbyint (number * 0.01 * listWidth);

    return (int) number;
}

void Table::rebuildColumns()
{
    auto& header = list.getHeader();
    header.removeAllColumns();
    int nextId = 1;
    const auto listWidth = list.getWidth() > 0 ? list.getWidth() : getWidth();

    for (const auto& line : juce::StringArray::fromLines (description[ids::Columns].toString()))
    {
        if (line.trim().isEmpty())
            continue;

        int width = 100, minWidth = 30, maxWidth = -1;
        juce::String name;
        juce::StringArray tokens;
        tokens.addTokens (line, ";", "\"'");

        for (const auto& token : tokens)
        {
            const auto key = token.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = unquoteToken (token.fromFirstOccurrenceOf (":", false, false));

            if (key == "name")
                name = value;
            else if (key == "min-width")
                minWidth = juce::jlimit (0, 1000, parseColumnSize (value, listWidth));
            else if (key == "max-width")
                maxWidth = juce::jlimit (-1, 1000, parseColumnSize (value, listWidth));
            else if (key == "width")
                width = juce::jlimit (10, 1000, parseColumnSize (value, listWidth));
        }

        header.addColumn (name, nextId++, width, minWidth, maxWidth, juce::TableHeaderComponent::visible);
    }

    header.setStretchToFitActive (true);

    if (header.getWidth() > 0)
        header.resizeAllColumnsToFit (list.getWidth() - list.getViewport()->getScrollBarThickness());

    list.setMultipleSelectionEnabled ((bool) description[ids::Multiline]);
    header.repaint();
}

juce::Array<juce::var> Table::parseItems (const juce::var& value)
{
    juce::Array<juce::var> rows;

    if (auto* a = value.getArray())
        return *a;

    for (const auto& line : juce::StringArray::fromLines (value.toString()))
    {
        juce::StringArray tokens;
        tokens.addTokens (line, "|", "\"'");
        juce::Array<juce::var> row;

        for (const auto& t : tokens)
            row.add (unquoteToken (t));

        rows.add (juce::var (row));
    }

    // A trailing line break gives no extra row.
    if (value.toString().endsWithChar ('\n') && ! rows.isEmpty())
        rows.removeLast();

    return rows;
}

juce::Identifier Table::getFilterFunctionId() const
{
    const auto name = bindName (description[ids::FilterFunction].toString());
    return name.isNotEmpty() ? juce::Identifier (name) : juce::Identifier();
}

void Table::rebuildFilteredRows()
{
    filteredRows.clear();
    list.getViewport()->setScrollBarsShown (true, false, true, false);

    const auto filter = getFilterFunctionId();
    auto* s = ownerDialog.getState();

    if (! filter.isNull() && s != nullptr)
    {
        const auto bound = s->hasCallback (filter);

        for (int i = 0; i < items.size(); ++i)
        {
            bool keep = true;

            if (bound)
            {
                juce::var args[] = { items[i], i };
                juce::var result;
                keep = ! s->callNativeFunction (filter, juce::var::NativeFunctionArgs (s->globalState, args, 2), &result) || (bool) result;
            }

            if (keep)
                filteredRows.add ({ i, items[i] });
        }
    }

    if (lastSourceRow != -1)
    {
        int shown = -1;

        if (hasFilter())
        {
            for (int i = 0; i < filteredRows.size(); ++i)
                if (filteredRows.getReference (i).sourceIndex == lastSourceRow)
                    shown = i;
        }
        else
        {
            shown = lastSourceRow;
        }

        if (shown >= 0)
        {
            list.selectRow (shown, false, true);
            list.scrollToEnsureRowIsOnscreen (shown);
        }
    }
}

int Table::getNumRows()
{
    return hasFilter() ? filteredRows.size() : items.size();
}

juce::String Table::getCellText (int columnId, int row) const
{
    juce::var rowValue;

    if (hasFilter())
    {
        if (juce::isPositiveAndBelow (row, filteredRows.size()))
            rowValue = filteredRows.getReference (row).row;
    }
    else if (juce::isPositiveAndBelow (row, items.size()))
    {
        rowValue = items[row];
    }

    const auto index = columnId - 1;

    if (auto* cells = rowValue.getArray(); cells != nullptr && juce::isPositiveAndBelow (index, cells->size()))
        return (*cells)[index].toString();

    return {};
}

bool Table::isCheckedRow (int row)
{
    const auto v = readValue();
    return v.isInt() && (int) v == row;
}

juce::Component* Table::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    auto* cell = dynamic_cast<CellComponent*> (existing);

    if (cell == nullptr)
    {
        delete existing;
        cell = new CellComponent (*this);
    }

    cell->columnIndex = columnId - 1;
    cell->row = row;
    cell->text = getCellText (columnId, row);
    cell->getProperties().set ("first-child", cell->columnIndex == 0);
    cell->getProperties().set ("last-child", cell->columnIndex + 1 == list.getHeader().getNumColumns (true));
    cell->repaint();
    return cell;
}

void Table::backgroundClicked (const juce::MouseEvent&)
{
    list.deselectAllRows();
}

void Table::sendEvent (int eventType, int row, int column)
{
    static const char* names[] = { "click", "click", "dblclick", "select", "keydown" };
    const juce::String name = juce::isPositiveAndBelow (eventType, 5) ? names[eventType] : "";

    int originalRow = row;

    if (hasFilter())
        originalRow = juce::isPositiveAndBelow (row, filteredRows.size()) ? filteredRows.getReference (row).sourceIndex : (row == -1 ? -1 : 0);

    lastSourceRow = row == -1 ? -1 : originalRow;

    const auto mode = description[ids::ValueMode].toString();

    if (mode != "Row" && mode != "Grid" && mode != "FirstColumnText")
        return;

    const auto storesAlways = eventType == DoubleClick || eventType == KeyDown;
    const auto storesOnClick = (eventType == Click || eventType == Select) && (bool) description[ids::SelectOnClick];

    // The value is the row of "Items", not the row as the filter shows it.
    if (storesAlways || storesOnClick)
        storeValue (originalRow);

    const auto callback = bindName (description[ids::Code].toString());

    if (callback.isEmpty() || ! description[ids::Code].toString().startsWith ("{BIND::"))
        return;

    auto* event = new juce::DynamicObject();
    event->setProperty ("eventType", name);
    event->setProperty ("row", row);
    event->setProperty ("originalRow", hasFilter() ? (row == -1 ? 0 : originalRow) : row);
    event->setProperty ("column", column);

    if (auto* s = ownerDialog.getState())
    {
        juce::var args[] = { elementId.toString(), juce::var (event) };
        s->callNativeFunction (callback, juce::var::NativeFunctionArgs (s->globalState, args, 2), nullptr);
    }
}

void Table::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);

    if (auto* root = findRoot (*this))
    {
        if (auto sheet = root->css.getWithAllStates (this, simple_css::Selector (simple_css::ElementType::TableRow)))
        {
            int state = 0;
            const auto mouse = list.getMouseXYRelative();

            if (list.getRowContainingPosition (mouse.x, mouse.y) == row && list.isMouseOver (true))
            {
                state |= simple_css::PseudoClassType::Hover;

                if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
                    state |= simple_css::PseudoClassType::Active;
            }

            if (selected)
                state |= simple_css::PseudoClassType::Focus;

            if (isCheckedRow (row))
                state |= simple_css::PseudoClassType::Checked;

            simple_css::Renderer r (&list, root->stateWatcher);
            r.setPseudoClassState (state);
            r.drawBackground (g, area, sheet);
            return;
        }
    }

    if (selected)
        g.fillAll (juce::Colours::white.withAlpha (0.1f));
}

void Table::resized()
{
    PageBase::resized();
    list.getViewport()->setScrollBarsShown (true, false, true, false);
}

void Table::paint (juce::Graphics& g)
{
    PageBase::paint (g);

    if (getNumRows() == 0 && description[ids::EmptyText].toString().isNotEmpty())
    {
        const auto [font, colour] = Dialog::getDefaultFont (ownerDialog);
        g.setFont (font);
        g.setColour (colour.withAlpha (0.5f));
        g.drawText (description[ids::EmptyText].toString(), getLocalBounds(), juce::Justification::centred, true);
    }
}

//==============================================================================
TagList::TagList (Dialog& d, int width, const juce::var& object) : PageBase (d, width, object)
{
    setDefaultStyleText ("display:flex;width:100%;height:auto;flex-wrap:wrap;");
    Helpers::writeClassSelectors (this, { simple_css::Selector (".tag-list") }, true);
    setSize (width, 0);
}

void TagList::refreshContent()
{
    initialiseBase();
    buttons.clear();
    const auto value = readValue (juce::var (juce::Array<juce::var>()));

    for (const auto& item : getItemList())
    {
        auto* b = buttons.add (new juce::TextButton (item));
        b->setClickingTogglesState (true);
        b->setToggleState (value.getArray() != nullptr && value.getArray()->contains (item), juce::dontSendNotification);
        Helpers::writeClassSelectors (b, { simple_css::Selector (".tag-button") }, true);
        b->addListener (this);
        addFlexChild (*b);
    }

    refreshVisibilityAndLayout();
}

void TagList::buttonClicked (juce::Button*)
{
    juce::Array<juce::var> on;

    for (auto* b : buttons)
        if (b->getToggleState())
            on.add (b->getButtonText());

    storeValue (juce::var (on));
    fireValueEvent ("click");
}

} // namespace quor::multipage::factory
