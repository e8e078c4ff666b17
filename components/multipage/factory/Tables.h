#pragma once

#include "components/multipage/MultipageDialog.h"

namespace quor::multipage::factory
{

/** Rows of text cells under a header of columns ("Columns": one "name: ...; width: ..." line per
    column; "Items": an array of rows or lines of "|"-separated cells), optionally filtered by a
    bound callback ("FilterFunction": "{BIND::name}"). Double-click and Return (with
    "SelectOnClick" also click and select) store the row as the value: the row's index in "Items",
    also while a filter hides rows. Events reach the callback "Code": "{BIND::name}". */
class Table : public Dialog::PageBase,
              public juce::TableListBoxModel
{
public:
    class CellComponent : public juce::Component
    {
    public:
        explicit CellComponent (Table& t);
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        int columnIndex = 0, row = 0;
        Table& table;
        juce::String text;
    };

    /** Repaints the rows and cells the mouse passes over, so their hover look follows it. */
    struct TableRepainter : public juce::MouseListener
    {
        explicit TableRepainter (juce::TableListBox& l) : list (l) {}
        void mouseMove (const juce::MouseEvent& e) override;

        juce::WeakReference<juce::Component> hovered;
        juce::TableListBox& list;
    };

    struct FilteredRow
    {
        int sourceIndex;
        juce::var row;
    };

    enum EventType { Click = 0, ClickWithoutSender, DoubleClick, Select, KeyDown };

    Table (Dialog& d, int width, const juce::var& description);
    ~Table() override;
    static juce::Identifier getStaticId() { return "Table"; }

    void refreshContent() override;
    Dialog::PropertyList createDefaultProperties() const override { return { { "Text", "### funkyNode" } }; }
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override { sendEvent (Click, row, columnId); }
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override { sendEvent (DoubleClick, row, columnId); }
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override { sendEvent (Select, lastRowSelected, -1); }
    void returnKeyPressed (int lastRowSelected) override { sendEvent (KeyDown, lastRowSelected, -1); }

    void rebuildColumns();
    static juce::Array<juce::var> parseItems (const juce::var& value);
    void rebuildFilteredRows();
    juce::Identifier getFilterFunctionId() const;
    juce::String getCellText (int columnId, int row) const;
    void sendEvent (int eventType, int row, int column);

    /** A column size from its text: "40%" of the list's width, "120px" or "120"; then clamped. */
    static int parseColumnSize (const juce::String& value, int listWidth);

    juce::Array<juce::var> items;
    juce::Array<FilteredRow> filteredRows;
    int lastSourceRow = -1;
    juce::TableListBox list;
    TableRepainter repainter { list };

private:
    bool hasFilter() const { return ! getFilterFunctionId().isNull(); }
    bool isCheckedRow (int row);
};

/** The items as a wrapping row of toggle buttons; the value is the list of those switched on. */
class TagList : public Dialog::PageBase,
                public juce::Button::Listener
{
public:
    TagList (Dialog& d, int width, const juce::var& description);
    static juce::Identifier getStaticId() { return "TagList"; }

    void refreshContent() override;
    Dialog::PropertyList createDefaultProperties() const override { return { { "Text", "### funkyNode" } }; }
    juce::Result checkState (const juce::var&) override { return juce::Result::ok(); }
    void buttonClicked (juce::Button* b) override;

    juce::OwnedArray<juce::TextButton> buttons;
};

} // namespace quor::multipage::factory
