/*
 * Turns a script's debug entries into trees of rows, flattens them into the list the table shows,
 * and keeps the shown values current from a timer. rebuildAll starts a RowBuild that
 * continueRebuild advances in time slices under a try-read lock; the finished rows replace
 * allEntries, and applyFilter derives visibleRows from them with the view settings and the search
 * text. Rows receive their expanded flag while they are built, so clearing or loading the lists
 * rebuilds, whereas root, data type and flag changes just refilter. changedRows holds indices into
 * visibleRows and is therefore valid for one filter result.
 */
#include "components/script_debug/ScriptWatchTable.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/platform/WindowScreen.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/panels/JSONEditor.h"
#include "components/script_debug/ScriptWatchTableSettings.h"

#include <limits>
#include <unordered_set>
#include <vector>

namespace quor
{

/** Adds the child rows of the rows on its stack, depth first in entry order: below
    maxRowLevel every watchable child entry becomes a row while the tree's top row counts fewer
    than maxRowsPerTree rows and the build's rowsLeft lasts. One build makes the children of a
    single row (the row constructor) or the rows of a whole table, in slices. */
struct ScriptWatchTable::RowBuild
{
    // A row whose children are being made. The counted reference keeps the entry alive between
    // slices, when the read lock is released; the row itself is a plain pointer and has to be
    // owned elsewhere, by the rows array or by its parent row.
    struct Frame
    {
        Info* row;
        DebugInformationBase::Ptr entry;
        int next;
    };

    /** Makes the children of the row, which becomes the top of the tree being built. */
    void startTree (Info& row)
    {
        // The row cap is counted in this row. The row constructor overrides it afterwards, because
        // there the row may sit inside a larger tree.
        top = &row;

        if (row.level < maxRowLevel)
            stack.push_back ({ &row, row.source, 0 });
    }

    /** True when the stack emptied or the row budget cut the build (cut is then set); false
        when timeUp said to stop first (the build resumes where it stopped). */
    bool buildTree (const std::function<bool()>& timeUp)
    {
        // Starting at 1 makes the first clock check fall on step 64, so a call does at least 63
        // steps if the stack lasts that long, and a build advances even when its time is already
        // over.
        for (int steps = 1; ! stack.empty(); ++steps)
        {
            if ((steps & 63) == 0 && timeUp && timeUp())
                return false;

            auto& frame = stack.back();

            // At the per-tree cap the frames pop one after another until the stack is empty. That
            // ends this tree without setting cut, so a table build goes on with the next top-level
            // entry.
            if (frame.next >= frame.entry->getNumChildElements() || top->rowsInTree >= maxRowsPerTree)
            {
                stack.pop_back();
                continue;
            }

            // The index moves on before the child is tested, so null and unwatchable children are
            // skipped and not fetched again after a pause.
            auto child = frame.entry->getChildElement (frame.next++);

            if (child == nullptr || ! child->isWatchable())
                continue;

            // Tested after a watchable child was found: a budget that is used up exactly by the
            // last row does not count as cut. With rowsLeft at 1 and two watchable children left,
            // the first becomes a row and the second sets cut.
            if (rowsLeft <= 0)
            {
                cut = true;
                stack.clear();
                return true;
            }

            auto* parentRow = frame.row;
            // The Info constructor climbs the parent links and adds one to the top row's
            // rowsInTree, which is what makes the cap test above work.
            auto* row = parentRow->children.add (new Info (child, parentRow, parentRow->level + 1, Info::WithoutChildren {}));
            --rowsLeft;

            if (onRow)
                onRow (*row);

            // Pushing the child before its siblings are done gives the depth-first order. The push
            // may reallocate the vector, so the frame reference must not be used after it.
            if (row->level < maxRowLevel)
                stack.push_back ({ row, child, 0 });
        }

        return true;
    }

    std::vector<Frame> stack;
    Info* top = nullptr;
    // Without a table budget, as in the row constructor, just the per-tree cap limits the build.
    int rowsLeft = std::numeric_limits<int>::max();
    bool cut = false;
    std::function<void (Info&)> onRow;

    // The table's rebuild: the new top rows, the next top-level entry and the root's fate.
    juce::ReferenceCountedArray<Info> rows;
    // Kept in the build so that a later slice resumes with the entry after the last one taken.
    int nextEntry = 0;
    bool hadRoot = false, rootFound = false;
};

ScriptWatchTable::Info::Info (DebugInformationBase::Ptr entry, Info* parentRow, int rowLevel, WithoutChildren)
    : type (entry->getType()),
      typeName (entry->getTextForType()),
      source (entry),
      level (rowLevel),
      parent (parentRow)
{
    // The parent's name carries its own indent. Trimming after the replacement removes it when the
    // wildcard leads the name, and then this row's indent is put in front: a level 2 row "x" is
    // named with two leading spaces.
    const auto parentName = parentRow != nullptr ? parentRow->name : juce::String();
    name = juce::String::repeatedString (" ", level) + replaceParentWildcard (entry->getTextForName(), parentName).trim();

    auto* top = this;

    while (auto* p = top->parent.get())
        top = p;

    // A top row already counts itself through the initial value 1, so it must not be added again.
    if (top != this)
        ++top->rowsInTree;
}

// Delegating first completes the row, with its parent link and name, before children refer to it.
ScriptWatchTable::Info::Info (DebugInformationBase::Ptr entry, Info* parentRow, int rowLevel)
    : Info (entry, parentRow, rowLevel, WithoutChildren {})
{
    auto* top = this;

    while (auto* p = top->parent.get())
        top = p;

    RowBuild build;
    build.startTree (*this);
    // Set after startTree, which made this row the top: rowsInTree is kept in the uppermost
    // ancestor, and the cap has to be compared with that count.
    build.top = top;
    // An empty time check means the build runs to its end in this call.
    build.buildTree ({});
}

// Marking the value as read makes getValue return the empty text without asking for an entry. Type
// -1 matches none of the default data types, which count from 0, so the type filter lets this row
// through.
ScriptWatchTable::Info::Info (const juce::String& rowName) : type (-1), name (rowName), valueRead (true)
{
}

// The row is visited even when it is collapsed; the flag decides about its children alone. A
// visitor that gives true ends the whole walk, so visitors that collect rows return false.
bool ScriptWatchTable::Info::forEach (const std::function<bool (Info&)>& f, bool includeCollapsed)
{
    if (f (*this))
        return true;

    if (! expanded && ! includeCollapsed)
        return false;

    for (auto* c : children)
        if (c->forEach (f, includeCollapsed))
            return true;

    return false;
}

bool ScriptWatchTable::Info::refreshValue()
{
    if (source == nullptr)
        return false;

    // Sets the value to compare with, so a row that has just scrolled into view is not marked as
    // changed merely because it had no text yet.
    if (! valueRead)
    {
        value = source->getTextForValue();
        valueRead = true;
    }

    const auto now = source->getTextForValue();

    if (now == value)
        return false;

    value = now;
    return true;
}

juce::String ScriptWatchTable::Info::getValue()
{
    if (! valueRead && source != nullptr)
    {
        value = source->getTextForValue();
        valueRead = true;
    }

    return value;
}

juce::StringArray& ScriptWatchTable::ViewSettings::list (int index)
{
    // An index that is neither debugList nor pinnedList selects the expanded names.
    return index == debugList ? debugEntries : (index == pinnedList ? pinnedEntries : expandedEntries);
}

const juce::StringArray& ScriptWatchTable::ViewSettings::list (int index) const
{
    return const_cast<ViewSettings*> (this)->list (index);
}

bool ScriptWatchTable::ViewSettings::isInList (const Info& row, int listIndex) const
{
    // Rows are matched by display name, so two rows with the same name and level share their
    // state, while the same name at another level differs by its indent.
    return list (listIndex).contains (row.name);
}

// Changes the list alone. Unlike clearList it starts no rebuild or refilter, so the caller has to
// bring the rows up to date.
void ScriptWatchTable::ViewSettings::toggleInList (const Info& row, int listIndex)
{
    auto& l = list (listIndex);

    if (l.contains (row.name))
        l.removeString (row.name);
    else
        l.add (row.name);
}

void ScriptWatchTable::ViewSettings::clearList (int listIndex)
{
    list (listIndex).clear();
    // A rebuild and not just a refilter, because the expanded flags of existing rows are set from
    // the list only while rows are built.
    owner.rebuildAll();
}

bool ScriptWatchTable::ViewSettings::hasEntries (int listIndex) const
{
    return ! list (listIndex).isEmpty();
}

void ScriptWatchTable::ViewSettings::toggleRoot (const Info& row)
{
    // Choosing the current root a second time removes it, and an empty root means no restriction.
    root = row.name != root ? row.name : juce::String();
    owner.applyFilter();
}

bool ScriptWatchTable::ViewSettings::isUnderRoot (const Info& row) const
{
    if (root.isEmpty())
        return true;

    // Climbs weak parent links, since parents own their children and a counted link back would
    // keep both alive forever.
    for (auto* r = &row; r != nullptr; r = r->parent.get())
        if (r->name == root)
            return true;

    return false;
}

bool ScriptWatchTable::ViewSettings::isTypeEnabled (const Info& row) const
{
    for (const auto& t : dataTypes)
        if (t.typeNumber == row.type)
            return t.enabled;

    return true;
}

void ScriptWatchTable::ViewSettings::toggleExpandAll()
{
    expandAll = ! expandAll;
    owner.applyFilter();
}

void ScriptWatchTable::ViewSettings::setShowOnlyPinned (bool shouldShowOnlyPinned)
{
    showOnlyPinned = shouldShowOnlyPinned;
    owner.applyFilter();
}

juce::var ScriptWatchTable::ViewSettings::toJSON() const
{
    const auto toArray = [] (const juce::StringArray& names)
    {
        juce::Array<juce::var> a;

        for (const auto& n : names)
            a.add (n);

        return juce::var (a);
    };

    juce::StringArray enabledTypes;

    // Types are stored by name, not by number, and fromJSON looks them up by the same names.
    for (const auto& t : dataTypes)
        if (t.enabled)
            enabledTypes.add (t.name);

    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Root", root);
    obj->setProperty ("DebugEntries", toArray (debugEntries));
    obj->setProperty ("PinnedEntries", toArray (pinnedEntries));
    obj->setProperty ("ExpandedEntries", toArray (expandedEntries));
    obj->setProperty ("DataTypes", toArray (enabledTypes));
    // The var takes a counted reference to the object, which from then on owns it.
    return juce::var (obj);
}

juce::Result ScriptWatchTable::ViewSettings::fromJSON (const juce::var& settings)
{
    // A file that is no settings object keeps what the user had instead of wiping it.
    if (! settings.isObject() || settings.getDynamicObject() == nullptr)
        return juce::Result::fail ("The watch table settings are no JSON object");

    const auto readList = [&settings] (const char* key, juce::StringArray& target)
    {
        // Cleared before the key is looked up, so a missing key leaves an empty list and not the
        // previous names.
        target.clear();

        if (const auto* a = settings[key].getArray())
            for (const auto& v : *a)
                target.add (v.toString());
    };

    root = settings["Root"].toString();
    readList ("DebugEntries", debugEntries);
    readList ("PinnedEntries", pinnedEntries);
    readList ("ExpandedEntries", expandedEntries);
    expandAll = showOnlyPinned = false;

    const auto* enabled = settings["DataTypes"].getArray();

    for (auto& t : dataTypes)
        t.enabled = enabled == nullptr || enabled->contains (t.name);

    // Comes last, since the rebuild reads the root and the expanded names set above.
    owner.rebuildAll();
    return juce::Result::ok();
}

void ScriptWatchTable::ViewSettings::reset()
{
    debugEntries.clear();
    pinnedEntries.clear();
    expandedEntries.clear();
    root = {};
    expandAll = showOnlyPinned = false;

    for (auto& t : dataTypes)
        t.enabled = true;

    owner.rebuildAll();
}

ScriptWatchTable::ScriptWatchTable (ApiProviderBase::Holder* h)
    : ApiProviderBase::ApiComponentBase (h)
{
    // The entries' JSON popups ("View in popup") are JSON editors.
    setJSONViewerFactory ([] (const juce::var& v) -> juce::Component* { return new JSONEditor (v); });

    table = std::make_unique<juce::TableListBox> ("Watch table", this);
    auto& header = table->getHeader();
    header.addColumn ({}, expandColumn, 30, 30, 30, juce::TableHeaderComponent::notResizable);
    header.addColumn ("Type", typeColumn, 30, 30, 30, juce::TableHeaderComponent::notResizable);
    header.addColumn ("Data Type", dataTypeColumn, 100, 60, 200);
    header.addColumn ("Name", nameColumn, 160, 60, 600);
    header.addColumn ("Value", valueColumn, 200, 60, 2000);
    header.setStretchToFitActive (true);
    // The header keeps a plain pointer to this member, which the destructor takes off again.
    header.setLookAndFeel (&headerLookAndFeel);
    table->setHeaderHeight (24);
    table->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table->setMultipleSelectionEnabled (true);
    table->setWantsKeyboardFocus (true);
    addAndMakeVisible (*table);

    // The rows' clicks, double-clicks and wheel moves come here as well (mouseDown sorts them).
    table->addMouseListener (this, true);

    searchBox.addListener (this);
    searchBox.setTextToShowWhenEmpty ("Search", juce::Colours::white.withAlpha (0.4f));
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::textColourId, juce::Colours::white.withAlpha (0.8f));
    searchBox.setFont (FrameworkFonts::getLatoRegular (14.0f));
    // Lets Escape and Return travel on from the search box to the components above it.
    searchBox.setEscapeAndReturnKeysConsumed (false);
    addAndMakeVisible (searchBox);

    refreshButton.setTooltip ("Rebuild all list items");
    pinnedButton.setTooltip ("Show only pinned values");
    expandButton.setTooltip ("Expand all values");
    pinnedButton.addSelfAsListener();
    expandButton.addSelfAsListener();

    for (auto* b : { &refreshButton, &menuButton, &expandButton, &pinnedButton })
        addAndMakeVisible (*b);

    menuRunner = [this] (juce::PopupMenu& m)
    {
        // The look and feel lives on this stack frame, so the menu has to be finished before the
        // function returns.
        PopupLookAndFeel plaf;
        m.setLookAndFeel (&plaf);
        return showPopupMenuAtComponent (m, this, false);
    };

    fileChooser = [] (bool forExport)
    {
        const auto title = forExport ? "Save watch table configuration" : "Load watch table configuration";

        // An empty file is how this function reports that nothing was chosen;
        // performSettingsMenuResult then does nothing.
        if (! WindowScreen::isAvailableFor (title))
            return juce::File();

        if (forExport)
        {
            juce::FileChooser fc (title, {}, "*.json");
            return fc.browseForFileToSave (true) ? fc.getResult() : juce::File();
        }

        juce::FileChooser fc (title, {}, "*.json");
        return fc.browseForFileToOpen() ? fc.getResult() : juce::File();
    };

    errorReporter = [] (const juce::String& title, const juce::String& message)
    {
        WindowScreen::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    setWantsKeyboardFocus (true);
    // setSize calls resized, so it stays after the creation of the table and its child components.
    setSize (500, 300);
    startTimer (valueRefreshMs);
}

ScriptWatchTable::~ScriptWatchTable()
{
    // Timer and pending build end first, then the rows go, and the table is destroyed last, after
    // it has let go of the header's look and feel and of this mouse listener.
    stopTimer();
    pendingBuild.reset();
    visibleRows.clear();
    allEntries.clear();
    table->getHeader().setLookAndFeel (nullptr);
    table->removeMouseListener (this);
    table.reset();
}

juce::Array<ScriptWatchTable::ViewSettings::DataType> ScriptWatchTable::getDefaultDataTypes()
{
    juce::Array<ViewSettings::DataType> types;

    // Type numbers without a name get no entry, and isTypeEnabled treats rows of such a type as
    // enabled.
    for (int t = 0; t < DebugInformation::numTypes; ++t)
        if (const auto name = DebugInformation::getTypeName (t); name.isNotEmpty())
            types.add ({ t, name, true });

    return types;
}

int ScriptWatchTable::getHeightForAllRows() const
{
    // For a header of 24, a row height of 24 and 10 rows this gives 24 + 24 + 240 = 288.
    return table->getHeaderHeight() + 24 + visibleRows.size() * table->getRowHeight();
}

juce::Array<ScriptWatchTable::Info*> ScriptWatchTable::getSelectedRows() const
{
    juce::Array<Info*> rows;
    const auto selection = table->getSelectedRows();

    // The pointers do not own the rows, so they must not be kept across a rebuild. A selected
    // index beyond the visible rows gives a null pointer.
    for (int i = 0; i < selection.size(); ++i)
        rows.add (visibleRows[selection[i]].get());

    return rows;
}

void ScriptWatchTable::refreshValues()
{
    if (holder == nullptr)
        return;

    // A compile on the script thread replaces the entries under the write lock: skip this
    // tick instead of reading entries that are being torn down.
    const juce::ScopedTryReadLock sl (holder->getDebugLock());

    if (! sl.isLocked() || holder->isRebuilding() || holder->getProvider() == nullptr)
        return;

    // The marks of the last tick are needed below: they decide whether a repaint has to remove
    // highlights.
    const auto previous = changedRows;
    changedRows.clear();

    // Only the rows on screen are read, and the rows whose changes go to the logger: a script
    // of many thousand globals would otherwise be read whole at every tick.
    auto refreshRow = [this] (int i)
    {
        auto* row = visibleRows.getUnchecked (i).get();

        if (! row->refreshValue())
            return;

        changedRows.setBit (i);

        if (valueLogger && viewSettings.isInList (*row, ViewSettings::debugList))
            valueLogger (row->name + ": " + row->value);
    };

    const auto onScreen = getRowsOnScreen();

    for (int i = onScreen.getStart(); i < onScreen.getEnd(); ++i)
        refreshRow (i);

    // Rows on screen were read above and are skipped here, so one tick does not read them twice. A
    // logged row that the filter hides is not in visibleRows and sends nothing.
    if (valueLogger && ! viewSettings.debugEntries.isEmpty())
        for (int i = 0; i < visibleRows.size(); ++i)
            if (! onScreen.contains (i) && viewSettings.isInList (*visibleRows.getUnchecked (i), ViewSettings::debugList))
                refreshRow (i);

    // When nothing changed now but something did at the previous tick, the sets differ and one
    // more repaint clears the old marks.
    if (changedRows != previous || ! changedRows.isZero())
        repaint();
}

juce::Range<int> ScriptWatchTable::getRowsOnScreen() const
{
    const auto numRows = visibleRows.size();

    if (table == nullptr || numRows == 0)
        return {};

    const auto rowHeight = juce::jmax (1, table->getRowHeight());
    const auto first = juce::jlimit (0, numRows, table->getViewport()->getViewPositionY() / rowHeight);
    // The 2 covers the partly visible rows at both ends. With rows of 24, a scroll position of 50
    // and a height of 100, first is 2 and the end is 2 + 4 + 2 = 8; pixels 50 to 149 touch rows 2
    // to 6.
    return { first, juce::jmin (numRows, first + table->getViewport()->getViewHeight() / rowHeight + 2) };
}

void ScriptWatchTable::timerCallback()
{
    if (table != nullptr && isShowing())
        refreshValues();

    // A rebuild still running in slices is not restarted, or a slow one would never end.
    if (listRefreshFactor != 0 && ++tickCounter >= listRefreshFactor && ! isRebuildRunning())
    {
        tickCounter = 0;
        rebuildAll();
    }
}

void ScriptWatchTable::buttonClicked (juce::Button* b)
{
    if (b == &refreshButton)
        rebuildAll();
    else if (b == &expandButton)
        viewSettings.toggleExpandAll();
    else if (b == &pinnedButton)
        viewSettings.setShowOnlyPinned (pinnedButton.getToggleState());
    else if (b == &menuButton)
    {
        auto m = createSettingsMenu();
        // Without a menu runner the id is 0, which counts as a dismissed menu.
        performSettingsMenuResult (menuRunner ? menuRunner (m) : 0);
    }
}

QuorShapeButton& ScriptWatchTable::getButton (const juce::String& iconName)
{
    if (iconName == "refresh")
        return refreshButton;

    if (iconName == "expand")
        return expandButton;

    if (iconName == "pinned")
        return pinnedButton;

    // Names other than the three above also end here.
    return menuButton;
}

juce::PopupMenu ScriptWatchTable::createSettingsMenu()
{
    static const int rates[] = { 50, 100, 500, 1000, 2000 };
    juce::PopupMenu m;
    m.addSectionHeader ("Refresh Rate");

    juce::PopupMenu values;

    // The item id is the rate itself. These ids are multiples of 10, which
    // performSettingsMenuResult uses to tell them from list rates.
    for (auto ms : rates)
        values.addItem (ms, juce::String (ms) + " ms", true, valueRefreshMs == ms);

    m.addSubMenu ("Value Refresh rate", values);

    // The list rate is stored as a number of value ticks: a factor of 5 at 100 ms ticks the 500 ms
    // item.
    const auto listTicked = [this] (int ms) { return listRefreshFactor != 0 && valueRefreshMs * listRefreshFactor == ms; };
    juce::PopupMenu lists;
    lists.addItem (listOnCompileId, "Only on compilation", true, listRefreshFactor == 0);

    // One is added to keep the ids apart from the value rates, so 500 ms is id 501. List rates
    // shorter than the value rate are disabled, as a list refresh happens on a value tick.
    for (auto ms : rates)
        lists.addItem (ms + 1, juce::String (ms) + " ms", valueRefreshMs <= ms, listTicked (ms));

    lists.addItem (10001, "10 seconds", valueRefreshMs <= 10000, listTicked (10000));
    m.addSubMenu ("List refresh rate", lists);

    m.addSeparator();
    m.addSectionHeader ("Displayed Data Types");
    bool anyEnabled = false;

    for (const auto& t : viewSettings.dataTypes)
    {
        m.addItem (dataTypeBaseId + t.typeNumber, t.name, true, t.enabled);
        anyEnabled = anyEnabled || t.enabled;
    }

    m.addItem (toggleAllTypesId, "Toggle all", true, anyEnabled);
    m.addSeparator();
    m.addSectionHeader ("Load / Save Configuration");
    m.addItem (resetSettingsId, "Reset view settings");
    m.addItem (exportSettingsId, "Export view settings");
    m.addItem (importSettingsId, "Import view settings");
    return m;
}

void ScriptWatchTable::performSettingsMenuResult (int id)
{
    if (id == 0)
        return;

    // Tested first because the data type ids lie above the other ids: 70003 is the type with
    // number 3.
    if (id >= dataTypeBaseId)
    {
        for (auto& t : viewSettings.dataTypes)
        {
            // Flips the flags one by one, so a mix of enabled and disabled types turns into the
            // opposite mix.
            if (id == toggleAllTypesId)
                t.enabled = ! t.enabled;
            else if (t.typeNumber + dataTypeBaseId == id)
            {
                t.enabled = ! t.enabled;
                break;
            }
        }

        applyFilter();
        return;
    }

    if (id == exportSettingsId || id == importSettingsId)
    {
        const auto forExport = id == exportSettingsId;
        const auto file = fileChooser ? fileChooser (forExport) : juce::File();

        // A dismissed dialog ends silently and is not passed to the error reporter.
        if (file == juce::File() || (! forExport && ! file.existsAsFile()))
            return;

        if (const auto r = forExport ? exportSettings (file) : importSettings (file); r.failed() && errorReporter)
            errorReporter (forExport ? "Export failed" : "Import failed", r.getErrorMessage());

        return;
    }

    if (id == resetSettingsId)
    {
        viewSettings.reset();
        return;
    }

    // From here on the remaining ids are read as refresh rates, so a new menu id needs its own
    // branch before this point.
    if (id < listOnCompileId)
        return;

    if (id == listOnCompileId)
        listRefreshFactor = 0;
    else if (id % 10 == 0)
        valueRefreshMs = id;
    else
        listRefreshFactor = juce::roundToInt (std::nearbyint ((float) id / (float) valueRefreshMs));

    // Restarting applies a new interval at once, and the list count starts over with it.
    startTimer (valueRefreshMs);
    tickCounter = 0;
}

juce::Result ScriptWatchTable::exportSettings (const juce::File& file)
{
    const auto text = watch_table_settings::write (viewSettings.toJSON());

    // Through a sibling whose write is checked: JUCE's replaceWithText would put settings cut by
    // a full disk in place of the file and count them as written. No folder is made for them.
    if (const auto r = SiblingFileWriter::replaceText (file, text, "\n"); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    return juce::Result::ok();
}

juce::Result ScriptWatchTable::importSettings (const juce::File& file)
{
    const auto size = file.getSize();

    if (! file.existsAsFile())
        return juce::Result::fail ("There is no file " + file.getFullPathName());

    if (size > watch_table_settings::maxFileBytes)
        return juce::Result::fail ("The file is larger than " + juce::String (watch_table_settings::maxFileBytes / 1024) + " KB");

    juce::MemoryBlock bytes;

    // The limit is passed to the read as well, since the size was taken earlier and the file can
    // change in between.
    if (auto r = outside_data::readBytes (file, (juce::int64) watch_table_settings::maxFileBytes, bytes); r.failed())
        return juce::Result::fail ("The file " + file.getFullPathName() + " could not be read: " + r.getErrorMessage());

    // Parsed into a local value, so the view settings are not touched until reading and parsing
    // have both succeeded.
    juce::var settings;

    if (const auto r = watch_table_settings::parse (bytes.getData(), bytes.getSize(), settings); r.failed())
        return r;

    return viewSettings.fromJSON (settings);
}

void ScriptWatchTable::rebuildAll()
{
    if (holder != nullptr && holder->isRebuilding())
        return;

    // Replaces a build that is still running: its partial rows are dropped and the new one starts
    // at the first entry.
    pendingBuild = std::make_unique<RowBuild>();
    pendingBuild->hadRoot = viewSettings.root.isNotEmpty();
    pendingBuild->rowsLeft = rowBudget;
    // The raw pointer cannot outlive the build, because the build owns this function. Moving the
    // unique_ptr later leaves the address unchanged.
    pendingBuild->onRow = [this, build = pendingBuild.get()] (Info& r)
    {
        build->rootFound = build->rootFound || viewSettings.isRoot (r);
        r.expanded = viewSettings.isInList (r, ViewSettings::expandedList);
    };

    // The first slice runs now; a holder whose entries are being replaced keeps the old rows.
    if (holder != nullptr)
    {
        const juce::ScopedTryReadLock sl (holder->getDebugLock());

        if (! sl.isLocked() || holder->isRebuilding())
        {
            // Dropped here and not retried, unlike in continueRebuild; providerRebuilt calls
            // rebuildAll again.
            pendingBuild.reset();
            return;
        }
    }

    continueRebuild();
}

void ScriptWatchTable::continueRebuild()
{
    // A continuation message can arrive after providerEmptied or a busy holder has dropped the
    // build.
    if (pendingBuild == nullptr)
        return;

    auto& build = *pendingBuild;

    if (holder != nullptr)
    {
        // The entries are replaced on the script thread under the write lock: read them under
        // the read lock without waiting, and try again on a later message while it is held.
        const juce::ScopedTryReadLock sl (holder->getDebugLock());

        if (! sl.isLocked() || holder->isRebuilding())
        {
            rebuildContinuation.triggerAsyncUpdate();
            return;
        }

        if (auto* provider = holder->getProvider())
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + rebuildSliceMs;
            const std::function<bool()> timeUp = [deadline] { return juce::Time::getMillisecondCounterHiRes() > deadline; };

            for (;;)
            {
                // Finishes the tree the last slice left open before a new top-level entry is
                // taken; with an empty stack it returns true at once.
                if (! build.buildTree (timeUp))
                {
                    rebuildContinuation.triggerAsyncUpdate();
                    return;
                }

                if (build.cut || build.nextEntry >= provider->getEntryCount())
                    break;

                // buildTree starts its step count anew at each call, so a long run of small trees
                // would never reach its clock check. This one covers them.
                if (timeUp())
                {
                    rebuildContinuation.triggerAsyncUpdate();
                    return;
                }

                auto entry = provider->getEntry (build.nextEntry++);

                if (entry == nullptr || ! entry->isWatchable())
                    continue;

                // As in buildTree, tested once a further watchable entry is known, so the
                // "more..." row appears just when a row was really left out.
                if (build.rowsLeft <= 0)
                {
                    build.cut = true;
                    break;
                }

                // The array takes ownership first, as the stack started below refers to the row by
                // plain pointer.
                auto* row = build.rows.add (new Info (entry, nullptr, 0, Info::WithoutChildren {}));
                --build.rowsLeft;
                build.onRow (*row);
                build.startTree (*row);
            }
        }
    }

    // The whole new set replaces the old rows at once.
    const auto finished = std::move (pendingBuild);

    if (finished->cut)
        finished->rows.add (new Info (getMoreRowName()));

    visibleRows.clear();
    allEntries.swapWith (finished->rows);

    // hadRoot dates from the start of the build: a root chosen while the slices ran is kept if
    // there was none before, as the earlier rows were not compared with it.
    if (finished->hadRoot && ! finished->rootFound)
        viewSettings.root = {};

    applyFilter();
}

void ScriptWatchTable::showMoreRows()
{
    // The rows are made anew from the first entry, now with 200000 at the first use. The cap of
    // maxRowsPerTree still holds, so a single huge entry does not grow further.
    rowBudget += maxRowsPerTable;
    rebuildAll();
}

void ScriptWatchTable::applyFilter()
{
    visibleRows.clear();

    if (viewSettings.hasEntries (ViewSettings::pinnedList))
    {
        // Each pinned row once: looked up in a set, as the list itself holds a pinned object's
        // expanded members by the hundred thousand.
        std::unordered_set<const Info*> pinnedShown;

        const auto addPinned = [this, &pinnedShown] (Info& r)
        {
            // If a row and its child are both pinned, the walk reaches the child twice; the set
            // keeps the first place. Data types and search text do not apply to this section.
            if (viewSettings.isUnderRoot (r) && pinnedShown.insert (&r).second)
                visibleRows.add (&r);

            return false;
        };

        const std::function<bool (Info&)> pinnedVisitor = [&] (Info& r)
        {
            if (viewSettings.isInList (r, ViewSettings::pinnedList))
                r.forEach (addPinned, false);

            return false;
        };

        for (auto* top : allEntries)
            top->forEach (pinnedVisitor, true);
    }

    if (! viewSettings.showOnlyPinned)
    {
        const auto searchText = searchBox.getText();
        // A search has to look into collapsed rows, or a match below one would stay hidden. A
        // match appears even when its parent row does not match.
        const auto descend = searchText.isNotEmpty() || viewSettings.expandAll;

        const std::function<bool (Info&)> searchVisitor = [&] (Info& r)
        {
            if (viewSettings.isTypeEnabled (r) && viewSettings.isUnderRoot (r)
                && (searchText.isEmpty() || r.name.containsIgnoreCase (searchText) || r.typeName.containsIgnoreCase (searchText)))
                visibleRows.add (&r);

            return false;
        };

        for (auto* top : allEntries)
        {
            searchVisitor (*top);

            if (top->expanded || descend)
                for (auto* c : top->children)
                    if (c->forEach (searchVisitor, descend))
                        break;
        }
    }

    // The marks are indices into the list that was just replaced and would point at other rows
    // now.
    changedRows.clear();

    if (table != nullptr)
        table->updateContent();

    if (fitHeightToRows)
        setSize (getWidth(), getHeightForAllRows());

    repaint();
}

DebugInformationBase* ScriptWatchTable::getEntryForRow (int index) const
{
    auto* row = visibleRows[index].get();
    // Null for an index without a row and for the "more..." row, which has no entry.
    return row != nullptr ? row->source.get() : nullptr;
}

void ScriptWatchTable::providerEmptied()
{
    // Releases the references to the entries at once, including those held by an unfinished build.
    // The table learns of it by a later message; until then its old indices give null rows.
    pendingBuild.reset();
    visibleRows.clear();
    allEntries.clear();
    changedRows.clear();
    asyncUpdater.triggerAsyncUpdate();
}

void ScriptWatchTable::TableUpdater::handleAsyncUpdate()
{
    if (owner.table != nullptr)
        owner.table->updateContent();

    owner.repaint();
}

} // namespace quor
