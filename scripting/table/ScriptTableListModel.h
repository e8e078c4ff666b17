#pragma once

#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting_base/debug/DebugableObject.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace quor
{

class ProcessorWithScriptingContent;

/** The model behind a script viewport in table mode: rows and columns given by the script,
    the drawing of rows and cells through a replaceable interface, sorting, and the turning
    of every user action (clicks, selection, keys) into an event object for the script's
    table callback.

    Threads:
    - script threads configure it (columns, rows, callbacks, sort function, event types);
    - the message thread runs the juce::TableListBoxModel operations, the TableRepainter,
      the coalesced event (handleAsyncUpdate) and the broadcaster listeners;
    - rowLock guards rowData and scriptRowData: setRowData and the swap of a sorted copy
      write under it, every read (row count, cells, row objects for events, original
      indexes) reads under it; the writer may read again inside its own write section.
    - The table callback always runs later on a script thread (WeakCallbackHolder::call).
      The sort comparator runs on the sorting thread: on the message thread only while the
      script lock could be taken at once, otherwise the default comparison is used.
    - lastClickedCell and hoverPos are changed on the message thread, and by SetValue/Undo
      events on the thread that performs the undoable selection (the control undo manager's).
*/
class ScriptTableListModel : public juce::TableListBoxModel,
                             public juce::ReferenceCountedObject,
                             public DebugableObjectBase,
                             public PooledUIUpdater::SimpleTimer,
                             public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptTableListModel>;

    /** The events a table sends; the number is the order the script sees in eventTypeWord. */
    enum class EventType
    {
        SliderCallback = 0,
        ButtonCallback,
        ComboboxCallback,
        Selection,
        SingleClick,
        DoubleClick,
        ReturnKey,
        SpaceKey,
        SetValue,
        Undo,
        DeleteRow,
        None
    };

    /** What a column's "Type" selects; numCellTypes stands for a column outside the list. */
    enum CellType
    {
        Text = 0,
        Button,
        Image,
        Slider,
        ComboBox,
        Hidden,
        numCellTypes
    };

    /** Colours and font of one table, as the owner sets them from the component's
        properties; the sort fields as the model last sorted. */
    struct LookAndFeelData
    {
        int sortColumnId = 0; // 1-based, 0 = not sorted
        bool sortForwards = true;
        juce::Font font { 14.0f };
        juce::Justification justification { juce::Justification::centredLeft };
        juce::Colour textColour { 0x00000000 };
        juce::Colour bgColour { 0x00000000 };
        juce::Colour itemColour { 0x00000000 };
        juce::Colour itemColour2 { 0x00000000 };
    };

    /** Draws the rows and cells; both have default drawings, so an implementation may
        override only one. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        /** Default: the clip area filled with bgColour (nothing when transparent), even
            rows tinted with grey at alpha 0x0D, selected rows with grey at alpha 0x1A on
            top; the hover flag is not used. */
        virtual void drawTableRowBackground (juce::Graphics& g, const LookAndFeelData& data, int rowNumber, int width,
                                             int height, bool rowIsSelected, bool rowIsHovered);

        /** Default: the text in textColour with the data's font and justification, inset by
            3 pixels, shortened with an ellipsis when too long. columnIndex counts from 0. */
        virtual void drawTableCell (juce::Graphics& g, const LookAndFeelData& data, const juce::String& text, int rowNumber,
                                    int columnIndex, int width, int height, bool rowIsSelected, bool cellIsClicked,
                                    bool cellIsHovered);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (LookAndFeelMethods)
    };

    /** The table's own look-and-feel: default rows and cells, and the header drawn from the
        enclosing model's style record (background in itemColour2, columns in itemColour,
        names in textColour, a triangle on the sorted column). */
    class DefaultLookAndFeel : public juce::LookAndFeel_V4,
                               public LookAndFeelMethods
    {
    public:
        void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override;
        void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                    int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                    int columnFlags) override;

        /** The three corners of the sort triangle of a header column of this size. */
        static juce::Array<juce::Point<float>> getSortTriangle (int width, int height, bool forwards);
    };

    /** Follows the mouse over one table (hovered cell, pressed cell) and handles the arrow
        and space keys. Message thread; removes its registrations when the table still exists. */
    class TableRepainter : public juce::MouseListener,
                           public juce::KeyListener
    {
    public:
        TableRepainter (juce::TableListBox& table, ScriptTableListModel& model);
        ~TableRepainter() override;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent& e) override { mouseMove (e); }
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    private:
        void repaintRow (int row);

        juce::Component::SafePointer<juce::TableListBox> table;
        ScriptTableListModel& model;
    };

    /** What the model knows of a cell that gets a component (Button, Slider or ComboBox). */
    struct CellRequest
    {
        int row = 0;
        int columnId = 0;          // 1-based
        int cellType = Text;       // CellType
        juce::var value;           // the cell value, never void or undefined
        juce::var column;          // the column object
        juce::var columnList;      // every column object
        juce::var rangeSource;     // a slider's range object: the value, or the row object with a range id set
        int sliderRangeIdSet = 0;
        bool callbackOnSliderDrag = true;
    };

    /** Makes (existing == null) or updates the component of a cell; returns the component
        to show or null. The display's widgets live above this area, so they register the
        creator at start-up; without one, cells are drawn only. Message thread. */
    using CellComponentCreator = juce::Component* (*) (ScriptTableListModel& model, const CellRequest& request,
                                                        juce::Component* existing);

    /** Sets the creator for every table (any thread; the last one wins, null removes it). */
    static void setCellComponentCreator (CellComponentCreator creator) noexcept;

    /** What a cell component calls after the user changed it: under the row write lock the
        displayed row object (when it is one) gets the new value under the column's "ID", then
        the event goes out asynchronously. columnId is 1-based. Message thread. */
    void setCellValueFromComponent (int row, int columnId, const juce::var& newValue, EventType type);

    /** Keeps the metadata, reads "ProcessSpaceKey" and "SliderRangeIdSet" once, and joins the
        processor's pooled UI updater (for the new-rows broadcast and the periodic repaint)
        when the processor has a main controller. */
    ScriptTableListModel (ProcessorWithScriptingContent* processor, const juce::var& metadata);
    ~ScriptTableListModel() override;

    //==============================================================================
    // Configuration (script threads)

    /** Stores the column list and the cell type of every object entry; starts the periodic
        repaint when a column asks for it. The header is built by setup(). */
    void setTableColumns (const juce::var& columnList);

    /** Replaces the rows with a deep clone of the given list and, when a sort column is set,
        sorts them again at once. The result is the sort's: a failed comparator keeps the
        rows in the script's order and its located error is the result. The rows must have
        passed ScriptValueGraph::checkCopyable (the clone is JUCE's). */
    juce::Result setRowData (const juce::var& rows);

    /** A callable script object becomes the table callback (one argument, kept alive);
        anything else leaves the callback as it was. */
    void setTableCallback (const juce::var& function);

    /** A callable script object becomes the comparison of two cell values (it answers a
        number, < 0 for "first before second"); anything else restores the default. */
    void setTableSortFunction (const juce::var& function);

    /** Sets which events also call the value callback, by the names "Selection",
        "SingleClick", "DoubleClick" and "ReturnKey". A value that is no array leaves the list
        as it was; otherwise the valid names make the new list and each unknown or refused
        name is written to the script's error log. Returns the first message, empty when all
        names were valid. */
    juce::String setEventTypesForValueCallback (const juce::var& typeNames);

    /** The value callback of multi-column mode: called with (0-based column index, row) for
        events whose type is in the value-callback list, after the table callback was queued. */
    void setValueCallback (std::function<void (int, int)> f) { valueCallback = std::move (f); }

    /** The text shown as tooltip of every cell. */
    void setTooltip (const juce::String& text) { tooltip = text; }

    //==============================================================================
    // Queries (any thread)

    /** The index of the displayed row's object in the script's own list, -1 when it is not there. */
    int getOriginalRowIndex (int displayedRow) const;

    bool isMultiColumn() const;
    bool isCallbackOnSliderDrag() const;

    /** The row object's property named by the column's "ID"; void outside rows or columns. */
    juce::var getCellValue (int row, int columnIndex) const;

    /** The element of the displayed rows at that index; void outside them. */
    juce::var getRowObject (int row) const;

    /** The cell type of the 0-based column (CellType), numCellTypes outside the list. */
    int getCellType (int columnIndex) const;

    int getSliderRangeIdSet() const noexcept { return sliderRangeIdSet; }
    juce::Array<EventType> getEventTypesForValueCallback() const { return eventTypesForValueCallback; }

    /** The selected cell (x = 1-based column id, 0 for none; y = row) and the hovered one. */
    juce::Point<int> getLastClickedCell() const noexcept { return lastClickedCell; }
    juce::Point<int> getHoverPosition() const noexcept { return hoverPos; }

    /** The "Type" word of an event object ("Slider", "Click", ...); empty for None. */
    static juce::String getEventTypeWord (EventType type);

    /** Builds the event object and queues the table callback with it (see the class notes
        for the drop and coalescing rules). columnId is 1-based. */
    void sendCallback (int row, int columnId, juce::var value, EventType type, juce::NotificationType notification);

    /** Sorts the displayed rows by the 1-based column (see sortOrderChanged). Returns the
        comparator's error, in which case the rows keep their order. */
    juce::Result sortRows (int columnId, bool forwards);

    //==============================================================================
    // Owner side (message thread)

    /** Gives the table its look-and-feel, a repainter, the header columns from the column
        list and the sizes from the metadata, and makes this its model. */
    void setup (juce::TableListBox& table);

    void setLookAndFeelColours (juce::Colour text, juce::Colour background, juce::Colour item, juce::Colour item2);
    void setFont (juce::Font font, juce::Justification justification);

    /** A drawing interface of the owner (held weakly); null goes back to the default. */
    void setCustomLookAndFeel (LookAndFeelMethods* laf) { customLaf = laf; }

    const LookAndFeelData& getLookAndFeelData() const noexcept { return lafData; }

    /** The style record of the model of the first table enclosing start (defaults without one). */
    static LookAndFeelData getLookAndFeelData (juce::Component* start);

    /** Sent with -1 after new rows, delivered later on the message thread. */
    LambdaBroadcaster<int> rowsChangedBroadcaster;

    /** Sent by the periodic repaint with a 1-based column id; listeners are called at once. */
    LambdaBroadcaster<int> columnRepaintBroadcaster;

    //==============================================================================
    // juce::TableListBoxModel (message thread)
    int getNumRows() override;

    /** The columns of the column list (set in onInit, read by any thread after it). */
    int getNumColumns() const;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::String getCellTooltip (int rowNumber, int columnId) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

    void timerCallback() override;
    void handleAsyncUpdate() override;

    juce::Identifier getObjectName() const override { return "TableModel"; }

private:
    struct PendingEvent
    {
        int row = -1;
        int column = -1;
        juce::var value;
        EventType type = EventType::None;
    };

    using SortFunction = std::function<int (const juce::var&, const juce::var&)>;

    static int defaultSortFunction (const juce::var& x, const juce::var& y);
    juce::var getColumnObject (int columnIndex) const;
    juce::var getMetadata (const char* key, const juce::var& defaultValue) const;
    LookAndFeelMethods& getDrawingInterface();
    void reportError (const juce::String& message) const;

    PendingEvent pendingEvent;
    juce::String tooltip;
    int sliderRangeIdSet = 0;
    juce::Array<int> periodicRepaintColumns;
    bool hasScriptSortFunction = false;
    juce::Array<EventType> eventTypesForValueCallback { EventType::SingleClick, EventType::DoubleClick,
                                                        EventType::ReturnKey, EventType::SpaceKey };
    std::function<void (int, int)> valueCallback;
    juce::OwnedArray<TableRepainter> repainters;
    juce::Array<int> cellTypes;
    LookAndFeelData lafData;
    DefaultLookAndFeel defaultLaf;
    juce::WeakReference<LookAndFeelMethods> customLaf;
    juce::Point<int> hoverPos { 0, -1 };
    juce::Point<int> lastClickedCell { 0, 0 };
    bool processSpaceKey = false;
    juce::var tableMetadata;
    juce::var columnMetadata;
    mutable ReadWriteSpinLock rowLock;
    juce::var rowData;
    juce::var scriptRowData;
    WeakCallbackHolder cellCallback;
    WeakCallbackHolder sortCallback;
    ProcessorWithScriptingContent* processor = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptTableListModel)
    JUCE_DECLARE_NON_COPYABLE (ScriptTableListModel)
};

/** One change of the selected table cell, for the control undo manager: performing it sends
    a "SetValue" event for the new cell, undoing it an "Undo" event for the old one (when
    there was one). Column positions count from 0. Both do nothing once the model is gone. */
class UndoableTableSelection : public juce::UndoableAction
{
public:
    UndoableTableSelection (ScriptTableListModel* model, int oldColumn, int oldRow, int newColumn, int newRow);

    bool perform() override;
    bool undo() override;

private:
    const int oldColumn, oldRow, newColumn, newRow;
    juce::WeakReference<ScriptTableListModel> model;
};

} // namespace quor
