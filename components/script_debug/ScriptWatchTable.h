#pragma once

#include "components/look_and_feel/PathFactory.h"
#include "components/look_and_feel/TableHeaderLookAndFeel.h"
#include "scripting_base/debug/ApiProviderBase.h"
#include "scripting_base/debug/DebugInformation.h"
#include "tools/events/LockfreeAsyncUpdater.h"

#include <functional>

namespace quor
{

/** The watch table of a script's live values: one row tree per watchable top-level entry of
    its holder's provider, rebuilt after each compile, and the filtered list of rows it shows
    (pinned rows first, then the tree, cut by root, data type and search text). Above the
    table a tool bar with the search box and the refresh, pinned, expand and menu buttons; a
    timer refreshes the visible values and marks the changed ones for one tick.

    Threads: message thread only; the rows keep their entries alive by reference count. The
    script thread rebuilds the entries under the holder's write lock, so a rebuild and a value
    refresh read them under a try-read lock and keep the old rows while a rebuild runs.
*/
class ScriptWatchTable : public juce::Component,
                         public juce::TableListBoxModel,
                         public juce::Timer,
                         public juce::SettableTooltipClient,
                         public juce::TextEditor::Listener,
                         public juce::Button::Listener,
                         public ApiProviderBase::ApiComponentBase
{
public:
    /** Rows of a tree deeper than this have no children, so cyclic object graphs end. */
    static constexpr int maxRowLevel = 10;

    /** The most rows one top-level entry's tree gets: script data that refers back to itself
        from several places (a parent link in every child) multiplies its rows down to
        maxRowLevel, so the tree stops taking children once it holds this many. */
    static constexpr int maxRowsPerTree = 100000;

    /** The rows one rebuild makes for the whole table at first: many top-level entries that
        all hold the same big object would otherwise each make maxRowsPerTree rows. Once the
        budget is spent the table ends with a "more..." row, whose double-click (or Return)
        rebuilds with one more budget of rows. */
    static constexpr int maxRowsPerTable = 100000;

    /** The name of the row that stands for the rows the budget left out. */
    static juce::String getMoreRowName() { return "more..."; }

    /** One row of the tree: an entry, its texts, and its watchable children. */
    class Info : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Info>;

        /** Reads the entry's texts; the name gets the parent's name for "%PARENT%", is
            trimmed and indented by one space per level. Below maxRowLevel every watchable
            child entry becomes a child row, while the top row's tree holds fewer than
            maxRowsPerTree rows. */
        Info (DebugInformationBase::Ptr entry, Info* parentRow, int rowLevel);

        /** A row without an entry and without children that shows only a name (the "more..."
            row): type -1, no type text, no value. */
        explicit Info (const juce::String& rowName);

        /** A row of the entry without its children (the table's rebuild adds them). */
        struct WithoutChildren {};
        Info (DebugInformationBase::Ptr entry, Info* parentRow, int rowLevel, WithoutChildren);

        /** True for the row that stands for the rows a table's budget left out. */
        bool isMoreRow() const { return source == nullptr && type == -1 && name == getMoreRowName(); }

        /** Calls f on this row, then (when expanded or includeCollapsed) on the children's
            trees in order; true as soon as a call gives true. */
        bool forEach (const std::function<bool (Info&)>& f, bool includeCollapsed);

        /** Reads the value again; true when its text changed. The first call reads it and
            reports no change. False without an entry. */
        bool refreshValue();

        /** The value text, read once when it was not read yet. */
        juce::String getValue();

        int type = 0;
        juce::String typeName;
        juce::String name;
        DebugInformationBase::Ptr source;
        int level = 0;
        bool expanded = false;
        juce::ReferenceCountedArray<Info> children;
        juce::WeakReference<Info> parent;
        int rowsInTree = 1; // counted in the top row: itself and every row below it
        bool valueRead = false;
        juce::String value;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Info)
    };

    /** What the user chose to see: logged, pinned and expanded row names (by display name,
        indent included), the root row, the data types and two view flags. */
    struct ViewSettings
    {
        enum ListIndex { debugList = 0, pinnedList = 1, expandedList = 2 };

        struct DataType
        {
            int typeNumber = 0;
            juce::String name;
            bool enabled = true;
        };

        explicit ViewSettings (ScriptWatchTable& t) : owner (t), dataTypes (getDefaultDataTypes()) {}

        bool isInList (const Info& row, int listIndex) const;
        void toggleInList (const Info& row, int listIndex);
        void clearList (int listIndex); // then the owner rebuilds
        bool hasEntries (int listIndex) const;

        bool isRoot (const Info& row) const { return row.name == root; }
        void toggleRoot (const Info& row); // then the owner refilters

        /** True without a root, else when the row or one of its ancestors is the root. */
        bool isUnderRoot (const Info& row) const;

        /** The flag of the first data type with the row's type; true when none has it. */
        bool isTypeEnabled (const Info& row) const;

        void toggleExpandAll();
        void setShowOnlyPinned (bool shouldShowOnlyPinned);
        bool getFlag (int index) const { return index == 0 ? expandAll : (index == 1 && showOnlyPinned); }

        /** An object with "Root", "DebugEntries", "PinnedEntries", "ExpandedEntries" and
            "DataTypes" (the names of the enabled types), in this order. The two flags are not
            stored. */
        juce::var toJSON() const;

        /** Takes the settings of an object made by toJSON, then the owner rebuilds: lists and
            root from their keys (a key that is not an array adds nothing), each data type
            enabled when "DataTypes" names it (an empty array disables all, a missing one
            enables all), the flags off. A value that is no object changes nothing and fails. */
        juce::Result fromJSON (const juce::var& settings);

        /** Everything cleared, every data type enabled, the flags off; then a rebuild. */
        void reset();

        ScriptWatchTable& owner;
        juce::StringArray debugEntries, pinnedEntries, expandedEntries;
        juce::String root;
        juce::Array<DataType> dataTypes;
        bool expandAll = false;
        bool showOnlyPinned = false;

    private:
        juce::StringArray& list (int index);
        const juce::StringArray& list (int index) const;
    };

    /** The hover box of a cell whose text does not fit; shows 800 ms after it was made. */
    struct TooltipInfo : public juce::Timer
    {
        TooltipInfo (juce::Component& o, const juce::String& t, int c, int r, juce::Rectangle<int> a);
        void timerCallback() override;

        juce::Component* owner;
        juce::String text;
        int column, row;
        juce::Rectangle<int> area;
        bool visible = false;
    };

    /** "search", "expand", "pinned", "menu" and "refresh". */
    struct IconFactory : public PathFactory
    {
        juce::Path createPath (const juce::String& id) override;
    };

    enum ColumnId { expandColumn = 1, typeColumn, dataTypeColumn, nameColumn, valueColumn };

    /** Ids of the settings menu and of the rows' context menu. */
    enum MenuId
    {
        exportSettingsId = 1,
        importSettingsId = 2,
        resetSettingsId = 4,
        listOnCompileId = 49,
        logValueId = 1000,
        clearLoggedId = 1001,
        pinValueId = 1010,
        clearPinnedId = 1011,
        viewInPopupId = 10000,
        setAsRootId = 10001,
        dataTypeBaseId = 70000,
        toggleAllTypesId = 80000
    };

    static constexpr int toolBarHeight = 23;
    static constexpr int minRowHeight = 24;
    static constexpr int maxRowHeight = 60;

    explicit ScriptWatchTable (ApiProviderBase::Holder* h);
    ~ScriptWatchTable() override;

    /** New rows for the provider's watchable top-level entries, expanded from expandedEntries,
        a root that is gone dropped; then applyFilter. No holder or provider: no rows. While
        the script thread rebuilds the entries, the old rows stay. */
    void rebuildAll();

    /** True while a rebuild that did not fit its time budget goes on in slices (the old rows
        stay in the table until it ends). */
    bool isRebuildRunning() const noexcept { return pendingBuild != nullptr; }

    /** True when the last rebuild spent its row budget before the provider's entries ended:
        the rows then end in the "more..." row, and the entries after it have no row. */
    bool isCutByRowBudget() const { return ! allEntries.isEmpty() && allEntries.getLast()->isMoreRow(); }

    /** The rows a rebuild may make in all (maxRowsPerTable, raised by each use of the
        "more..." row). */
    int rowBudget = maxRowsPerTable;

    /** The message-thread time one slice of a rebuild may take; the rest follows on later
        messages. */
    double rebuildSliceMs = 20.0;

    /** Raises the row budget by maxRowsPerTable and rebuilds (the "more..." row's action). */
    void showMoreRows();

    /** Recomputes the visible rows: the pinned section (pinned rows under the root, each once,
        with their expanded children), then unless only pinned rows are shown, the tree rows of
        enabled types under the root that match the search text (name or type text, ignoring
        case); a search or expand-all walks collapsed rows too. Then the table updates, and
        with fitHeightToRows the height follows the rows. */
    void applyFilter();

    /** Reads the value of every row on screen and of every logged row once: changedRows marks
        the rows whose text changed at this refresh, logged rows send "name: value" to
        valueLogger; repaints when something changed now or at the previous refresh. Gives up
        while the entries are rebuilt. */
    void refreshValues();

    /** refreshValues while showing, then the list rebuild every listRefreshFactor ticks. */
    void timerCallback() override;

    /** Sets the search box's text and refilters at once (typing refilters on the next message). */
    void setSearchText (const juce::String& text)
    {
        searchBox.setText (text, false);
        applyFilter();
    }
    juce::String getSearchText() const { return searchBox.getText(); }

    int getNumRows() override { return visibleRows.size(); }
    int getNumRows() const { return visibleRows.size(); }
    Info* getRow (int index) const { return visibleRows[index].get(); }
    DebugInformationBase* getEntryForRow (int index) const;
    juce::Array<Info*> getSelectedRows() const;
    const juce::ReferenceCountedArray<Info>& getAllEntries() const noexcept { return allEntries; }
    bool isRowChanged (int index) const { return changedRows[index]; }

    void providerRebuilt() override { rebuildAll(); }
    void providerEmptied() override;

    /** What the table shows without rows: "No pinned values" when only pinned rows are shown,
        else "No matching search results" or "No data" when there are rows to filter, else
        "No data values". */
    juce::String getEmptyText() const;

    /** The height that shows every visible row: header + 24 + rows x row height. */
    int getHeightForAllRows() const;

    //==============================================================================
    /** The settings menu of the menu button, its items enabled and ticked from the settings. */
    juce::PopupMenu createSettingsMenu();

    /** Acts on an id of the settings menu (0: dismissed, nothing happens). */
    void performSettingsMenuResult (int id);

    /** The rows' context menu; viewInPopup enabled when a popup component was made. */
    juce::PopupMenu createContextMenu (bool hasPopupComponent);

    /** Acts on an id of the context menu. The popup component (owned here) goes to
        popupCallback for "View in popup", at (half the width, mouseY + 16); else it is deleted. */
    void performContextMenuResult (int id, std::unique_ptr<juce::Component> popupComponent, float mouseY);

    /** Writes the settings as JSON text; "Can't write <path>: <reason>" when the file cannot
        be written (the file that was there is kept). */
    juce::Result exportSettings (const juce::File& file);

    /** Reads a file written by exportSettings (watch_table_settings::parse); a file it refuses
        leaves the settings as they are and gives the reason. */
    juce::Result importSettings (const juce::File& file);

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::String getCellTooltip (int rowNumber, int columnId) override;
    void selectedRowsChanged (int) override {}

    /** The text of a cell; tooltips show full names and no "*" of logged values. A value is
        cut as cutValueForDisplay cuts it (the table repaints at every mouse move over it). */
    juce::String getTextForColumn (int columnId, int rowNumber, bool forTooltip) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

    void textEditorTextChanged (juce::TextEditor&) override { applyFilter(); }
    void buttonClicked (juce::Button* b) override;

    /** The rows the table shows now (by index into the visible rows), the only ones a tick reads
        besides the logged ones. */
    juce::Range<int> getRowsOnScreen() const;

    juce::TableListBox& getTable() noexcept { return *table; }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    QuorShapeButton& getButton (const juce::String& iconName);
    const TooltipInfo* getTooltipInfo() const noexcept { return tooltipInfo.get(); }

    /** The names of the default data types: the kinds of the script engine's entries. */
    static juce::Array<ViewSettings::DataType> getDefaultDataTypes();

    bool useTableTooltips = false;
    int valueRefreshMs = 100;
    int listRefreshFactor = 0;
    int tickCounter = 0;
    std::function<void (const juce::String&)> valueLogger;
    bool fitHeightToRows = false;

    /** Shows the component from "View in popup" over the table at the point; takes it over. */
    std::function<void (juce::Component*, juce::Component*, juce::Point<int>)> popupCallback;

    /** Runs a menu and returns the chosen id; by default shown synchronously at the mouse. */
    std::function<int (juce::PopupMenu&)> menuRunner;

    /** Asks for the file of an export (true) or an import (false); by default the file choosers
        "Save watch table configuration" / "Load watch table configuration" run synchronously.
        A file that does not exist after an import choice means the dialog was dismissed. */
    std::function<juce::File (bool forExport)> fileChooser;

    /** Reports a failed import or export; by default an alert window that does not block. */
    std::function<void (const juce::String& title, const juce::String& message)> errorReporter;

    juce::Colour backgroundColour { 0xff222222 };

    ViewSettings viewSettings { *this };

private:
    struct TableUpdater : public LockfreeAsyncUpdater
    {
        explicit TableUpdater (ScriptWatchTable& t) : owner (t) {}
        void handleAsyncUpdate() override;
        ScriptWatchTable& owner;
    };

    struct RowBuild;

    struct RebuildContinuation : public LockfreeAsyncUpdater
    {
        explicit RebuildContinuation (ScriptWatchTable& t) : owner (t) {}
        void handleAsyncUpdate() override { owner.continueRebuild(); }
        ScriptWatchTable& owner;
    };

    /** Builds rows of the pending rebuild until it ends or its slice time is spent; at the end
        the new rows replace the old ones and the table refilters. */
    void continueRebuild();

    void showContextMenu (const juce::MouseEvent& e);
    juce::Rectangle<int> getCellAreaInTable (int row, int columnId) const;

    std::unique_ptr<TooltipInfo> tooltipInfo;
    TableUpdater asyncUpdater { *this };
    std::unique_ptr<RowBuild> pendingBuild;
    RebuildContinuation rebuildContinuation { *this };
    juce::TextEditor searchBox;
    IconFactory icons;
    TableHeaderLookAndFeel headerLookAndFeel;
    juce::ReferenceCountedArray<Info> allEntries, visibleRows;
    juce::BigInteger changedRows;
    std::unique_ptr<juce::TableListBox> table;
    QuorShapeButton refreshButton { "refresh", this, icons };
    QuorShapeButton menuButton { "menu", this, icons };
    QuorShapeButton expandButton { "expand", this, icons };
    QuorShapeButton pinnedButton { "pinned", this, icons };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptWatchTable)
};

} // namespace quor
