#pragma once

#include "components/widgets/SliderWithShiftTextBox.h"
#include "scripting/table/ScriptTableListModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The components of a script table's Button, Slider and ComboBox cells and the functions
    that fill them from cell values. Every cell component carries the row it shows under the
    component property "RowIndex"; the table reuses components for other rows while scrolling
    and the model's refresh keeps the property current. A user change writes the new value
    into the displayed row object (under the column's "ID") and sends a ButtonCallback,
    SliderCallback or ComboboxCallback event. Message thread only. */
struct ComponentUpdateHelpers
{
    /** Combo box value modes by the column's "ValueMode": "ID" 0 (default), "Index" 1,
        "Text" 2, any other text -1. */
    static int getValueMode (const juce::var& columnList, int columnIndex);

    /** With an object whose "items" is an array: the combo box gets the element texts with
        the ids 1, 2, 3 ... (no notification) and true is returned; otherwise nothing changes. */
    static bool updateItems (juce::ComboBox& cb, const juce::var& object);

    /** Follows "Value" through nested objects; undefined selects nothing; mode 0 selects the
        id when it is 1..number of items, mode 1 the index when it is below the number of
        items (and not -1), mode 2 shows the text. Never notifies; other values leave it. */
    static void updateValue (juce::ComboBox& cb, int valueMode, const juce::var& value);

    /** The value a combo box change sends in the mode: the selected id, the selected index,
        the shown text, void for other modes. */
    static juce::var getComboBoxValue (const juce::ComboBox& cb, int valueMode);

    /** A slider cell: the modifier actions are tried on a press first (text entry on shift,
        fine adjustment on control or alt, the context action consumed); the slider's own
        press handling runs when none of them took the press. */
    class ShiftSlider : public juce::Slider,
                        public SliderWithShiftTextBox
    {
    public:
        ShiftSlider();

        /** Range, skew, suffix, reset value, notification on drag or release, text entry and
            style from a range object read with the id set; false (and nothing changed) when
            the argument is no object. */
        bool updateRange (const juce::var& object, int rangeIdSet, bool callbackOnDrag);

        /** Follows "Value" through nested objects and sets the value without notification
            (an undefined result changes nothing). */
        void updateValue (const juce::var& value);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        bool pressTaken = false;
    };

    /** The model's cell component creator (see ScriptTableListModel::CellComponentCreator). */
    static juce::Component* createOrUpdate (ScriptTableListModel& model, const ScriptTableListModel::CellRequest& r,
                                            juce::Component* existing);
};

/** Registers ComponentUpdateHelpers::createOrUpdate with every script table (once; any thread). */
void registerScriptTableCells();

} // namespace quor
