/*
 * Builds and refreshes the live widgets in the cells of a scripted table and carries a user's
 * change back to the table model. Without an existing component, createOrUpdate makes a button,
 * slider or combo box and hooks up its change handler; otherwise it refills the one passed in.
 * Fills send no notification, so refreshing a cell does not report a change. A widget is reused
 * for other rows, so its row is read from a component property when a handler fires, while the
 * column id is fixed at creation.
 */
#include "components/script_display/ScriptTableCells.h"

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/widgets/QuToggleButton.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

namespace
{
using EventType = ScriptTableListModel::EventType;

/** A cell value with "Value" followed through nested objects (a script can build a cycle,
    so the walk stops after a few steps with void). */
juce::var followValue (juce::var v)
{
    for (int depth = 0; v.isObject(); ++depth)
    {
        // An object without "Value" gives void on the next step and ends the walk; {Value: {Value:
        // 3}} gives 3 after two steps. Up to 32 nested objects are followed.
        if (depth == 32)
            return {};

        v = v.getProperty ("Value", juce::var());
    }

    return v;
}

// The row is kept on the component itself, so reuse for another row needs this property changed
// but no new handler.
void setRowIndex (juce::Component& c, int row)
{
    c.getProperties().set ("RowIndex", row);
}

// A component that never got the property reads as row 0.
int getRowIndex (const juce::Component& c)
{
    return (int) c.getProperties()["RowIndex"];
}

// Column ID and row run together: ID "Gain" in row 3 gives "Gain3". The name is given at creation
// only, so after reuse it is RowIndex that tells the current row.
juce::String getCellName (const ScriptTableListModel::CellRequest& r)
{
    return r.column.getProperty ("ID", "").toString() + juce::String (r.row);
}

/** Sends the component's new value to the model, which outlives the table but is held
    weakly all the same: a handler that fires during teardown does nothing. */
void sendCellChange (juce::WeakReference<ScriptTableListModel> model, const juce::Component& c, int columnId,
                     const juce::var& value, EventType type)
{
    // The row is looked up now, not captured with the handler: a slider made for row 2 and since
    // reused for row 9 reports row 9.
    if (auto* m = model.get())
        m->setCellValueFromComponent (getRowIndex (c), columnId, value, type);
}

// Refills a reused component in place. The casts check that it is of the kind the column asks for;
// name, colours and change handler stay from creation.
juce::Component* updateExisting (const ScriptTableListModel::CellRequest& r, juce::Component* existing)
{
    switch (r.cellType)
    {
        case ScriptTableListModel::Button:
            if (auto* b = dynamic_cast<MomentaryToggleButton*> (existing))
            {
                setRowIndex (*b, r.row);
                b->setToggleState ((bool) r.value, juce::dontSendNotification);
            }
            break;

        case ScriptTableListModel::Slider:
            if (auto* s = dynamic_cast<ComponentUpdateHelpers::ShiftSlider*> (existing))
            {
                setRowIndex (*s, r.row);
                // The range comes before the value because a juce::Slider clamps what it is given:
                // 50 set while the range is still 0 to 10 would end as 10.
                s->updateRange (r.rangeSource, r.sliderRangeIdSet, r.callbackOnSliderDrag);
                s->updateValue (r.value);
            }
            break;

        case ScriptTableListModel::ComboBox:
            if (auto* cb = dynamic_cast<juce::ComboBox*> (existing))
            {
                setRowIndex (*cb, r.row);
                // Column ids start at 1 and the list at 0, so id 3 reads list element 2.
                const auto mode = ComponentUpdateHelpers::getValueMode (r.columnList, r.columnId - 1);
                // Filling the items clears the selection, so the value has to be applied
                // afterwards.
                ComponentUpdateHelpers::updateItems (*cb, r.value);
                ComponentUpdateHelpers::updateValue (*cb, mode, r.value);
            }
            break;

        default:
            break;
    }

    // A component of another kind than the column's (the columns were replaced) stays as it is.
    return existing;
}
} // namespace

//==============================================================================
int ComponentUpdateHelpers::getValueMode (const juce::var& columnList, int columnIndex)
{
    juce::var column;

    if (auto* list = columnList.getArray(); list != nullptr && juce::isPositiveAndBelow (columnIndex, list->size()))
        column = list->getReference (columnIndex);

    // A column that was not found is void, and void gives the default "ID": an index out of range
    // means mode 0, not -1.
    const auto mode = column.getProperty ("ValueMode", "ID").toString();

    if (mode == "ID")
        return 0;
    if (mode == "Index")
        return 1;
    if (mode == "Text")
        return 2;

    return -1;
}

bool ComponentUpdateHelpers::updateItems (juce::ComboBox& cb, const juce::var& object)
{
    if (! object.isObject())
        return false;

    auto* items = object.getProperty ("items", juce::var()).getArray();

    if (items == nullptr)
        return false;

    cb.clear (juce::dontSendNotification);

    // Id 0 is how a juce::ComboBox says that nothing is selected, so the items count from 1.
    int id = 1;

    for (const auto& item : *items)
        cb.addItem (item.toString(), id++);

    return true;
}

void ComponentUpdateHelpers::updateValue (juce::ComboBox& cb, int valueMode, const juce::var& value)
{
    const auto v = followValue (value);

    if (v.isUndefined())
    {
        cb.setSelectedId (0, juce::dontSendNotification);
        return;
    }

    switch (valueMode)
    {
        case 0:
        {
            const auto id = (int) v;

            // updateItems numbered the items from 1 to their count. With three items, 3 selects
            // the last and 4 leaves the selection as it was.
            if (id >= 1 && id <= cb.getNumItems())
                cb.setSelectedId (id, juce::dontSendNotification);
            break;
        }
        case 1:
        {
            const auto index = (int) v;

            if (juce::isPositiveAndBelow (index, cb.getNumItems()))
                cb.setSelectedItemIndex (index, juce::dontSendNotification);
            break;
        }
        case 2:
            cb.setText (v.toString(), juce::dontSendNotification);
            break;

        default:
            break;
    }
}

// Mirrors updateValue, so a value sent in a mode can be applied again in that mode. Choosing "B"
// from "A" and "B" gives 2, 1 or "B" for the modes 0, 1 and 2.
juce::var ComponentUpdateHelpers::getComboBoxValue (const juce::ComboBox& cb, int valueMode)
{
    switch (valueMode)
    {
        case 0: return cb.getSelectedId();
        case 1: return cb.getSelectedItemIndex();
        case 2: return cb.getText();
        default: return {};
    }
}

//==============================================================================
ComponentUpdateHelpers::ShiftSlider::ShiftSlider() : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
}

bool ComponentUpdateHelpers::ShiftSlider::updateRange (const juce::var& object, int rangeIdSet, bool callbackOnDrag)
{
    if (! object.isObject())
        return false;

    const auto range = nodeflow::InvertibleParameterRange::fromVar (object, rangeIdSet).rng;

    // An end below the start is raised to it: 5 to 2 becomes 5 to 5.
    setRange (range.start, juce::jmax (range.end, range.start), range.interval);
    setSkewFactor (range.skew, false);

    if (const auto suffix = object.getProperty ("suffix", "").toString(); suffix != getTextValueSuffix())
        setTextValueSuffix (suffix);

    if (object.hasProperty ("defaultValue"))
        setDoubleClickReturnValue (true, parser_text::toDouble (object["defaultValue"]));
    else
        setDoubleClickReturnValue (false, 0.0);

    // The flag is inverted: with callbackOnDrag off, the slider reports a change on release only.
    setChangeNotificationOnlyOnRelease (! callbackOnDrag);
    setTextBoxAllowed ((bool) object.getProperty ("showTextBox", true));

    const auto style = object.getProperty ("style", "").toString();

    // Any other style text keeps the current style, which is horizontal linear from the
    // constructor until a call sets another.
    if (style == "Knob")
        setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    else if (style == "Horizontal")
        setSliderStyle (juce::Slider::LinearBar);
    else if (style == "Vertical")
        setSliderStyle (juce::Slider::LinearBarVertical);

    return true;
}

void ComponentUpdateHelpers::ShiftSlider::updateValue (const juce::var& value)
{
    const auto v = followValue (value);

    if (! v.isUndefined())
        setValue (parser_text::toDouble (v), juce::dontSendNotification);
}

// Records whether a modifier action took the press, because the drag and release of the same
// gesture must go the same way. The slider's own drag code relies on state that its mouseDown sets
// up.
void ComponentUpdateHelpers::ShiftSlider::mouseDown (const juce::MouseEvent& e)
{
    pressTaken = performModifierAction (e, false);

    if (! pressTaken)
        juce::Slider::mouseDown (e);
}

void ComponentUpdateHelpers::ShiftSlider::mouseDrag (const juce::MouseEvent& e)
{
    // A press that a modifier action took has no drag of the slider behind it.
    if (! pressTaken)
        juce::Slider::mouseDrag (e);
}

void ComponentUpdateHelpers::ShiftSlider::mouseUp (const juce::MouseEvent& e)
{
    // Reads and clears the flag in one step, so it does not outlast the gesture.
    if (! std::exchange (pressTaken, false))
        juce::Slider::mouseUp (e);
}

//==============================================================================
juce::Component* ComponentUpdateHelpers::createOrUpdate (ScriptTableListModel& model,
                                                         const ScriptTableListModel::CellRequest& r,
                                                         juce::Component* existing)
{
    if (existing != nullptr)
        return updateExisting (r, existing);

    // The handlers below capture their component by raw pointer, which holds because the component
    // owns its handler. It does not own the model, hence the weak reference.
    const juce::WeakReference<ScriptTableListModel> weakModel (&model);
    const int columnId = r.columnId;

    switch (r.cellType)
    {
        case ScriptTableListModel::Button:
        {
            auto* b = new MomentaryToggleButton (r.column.getProperty ("Text", "Button").toString());
            const bool toggles = (bool) r.column.getProperty ("Toggle", false);
            b->isMomentary = ! toggles;
            setRowIndex (*b, r.row);
            GlobalQuorLookAndFeel::setDefaultColours (*b);

            if (toggles)
                b->setToggleState ((bool) r.value, juce::dontSendNotification);

            b->onClick = [weakModel, b, columnId] {
                sendCellChange (weakModel, *b, columnId, b->getToggleState(), EventType::ButtonCallback);
            };

            return b;
        }

        case ScriptTableListModel::Slider:
        {
            auto* s = new ShiftSlider();
            s->setName (getCellName (r));
            setRowIndex (*s, r.row);
            // With the wheel off, turning it over a slider scrolls the table instead of changing
            // the value.
            s->setScrollWheelEnabled (false);
            GlobalQuorLookAndFeel::setDefaultColours (*s);
            s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

            // A rangeSource that is no object is refused with false, and the column itself then
            // serves as the range object.
            if (! s->updateRange (r.rangeSource, r.sliderRangeIdSet, r.callbackOnSliderDrag))
                s->updateRange (r.column, r.sliderRangeIdSet, r.callbackOnSliderDrag);

            s->updateValue (r.value);

            s->onValueChange = [weakModel, s, columnId] {
                sendCellChange (weakModel, *s, columnId, s->getValue(), EventType::SliderCallback);
            };

            return s;
        }

        case ScriptTableListModel::ComboBox:
        {
            auto* cb = new juce::ComboBox (getCellName (r));
            setRowIndex (*cb, r.row);
            cb->setTextWhenNothingSelected (r.column.getProperty ("Text", "No selection").toString());
            GlobalQuorLookAndFeel::setDefaultColours (*cb);

            const auto mode = getValueMode (r.columnList, r.columnId - 1);

            // A cell value with its own "items" array wins over the column's list.
            if (! updateItems (*cb, r.value))
                updateItems (*cb, r.column);

            updateValue (*cb, mode, r.value);

            cb->onChange = [weakModel, cb, columnId, mode] {
                sendCellChange (weakModel, *cb, columnId, getComboBoxValue (*cb, mode), EventType::ComboboxCallback);
            };

            return cb;
        }

        default:
            return nullptr;
    }
}

void registerScriptTableCells()
{
    // Must run before a table asks for its first cells; ViewportWrapper calls it ahead of each
    // table's setup, passing the same function every time.
    ScriptTableListModel::setCellComponentCreator (&ComponentUpdateHelpers::createOrUpdate);
}

} // namespace quor
