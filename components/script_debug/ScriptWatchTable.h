#pragma once

#include "scripting/debug/ApiProviderBase.h"
#include "scripting/debug/DebugInformation.h"

#include <functional>

namespace quor
{

/** The watch table of a script's live values: one row tree per watchable top-level entry of
    its holder's provider, rebuilt after each compile, and the filtered list of rows it shows
    (pinned rows first, then the tree, cut by root, data type and search text). So far the
    table is its model only: no component, view or menu yet.

    Threads: message thread only; the rows keep their entries alive by reference count. The
    script thread rebuilds the entries under the holder's write lock, so a rebuild reads
    them under a try-read lock and keeps the old rows while a rebuild runs.
*/
class ScriptWatchTable : public ApiProviderBase::ApiComponentBase
{
public:
    /** Rows of a tree deeper than this have no children, so cyclic object graphs end. */
    static constexpr int maxRowLevel = 10;

    /** One row of the tree: an entry, its texts, and its watchable children. */
    class Info : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Info>;

        /** Reads the entry's texts; the name gets the parent's name for "%PARENT%", is
            trimmed and indented by one space per level. Below maxRowLevel every watchable
            child entry becomes a child row. */
        Info (DebugInformationBase::Ptr entry, Info* parentRow, int rowLevel);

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

        explicit ViewSettings (ScriptWatchTable& t) : owner (t) {}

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

    explicit ScriptWatchTable (ApiProviderBase::Holder* h);
    ~ScriptWatchTable() override;

    /** New rows for the provider's watchable top-level entries, expanded from expandedEntries,
        a root that is gone dropped; then applyFilter. No holder or provider: no rows. While
        the script thread rebuilds the entries, the old rows stay. */
    void rebuildAll();

    /** Recomputes the visible rows: the pinned section (pinned rows under the root, each once,
        with their expanded children), then unless only pinned rows are shown, the tree rows of
        enabled types under the root that match the search text (name or type text, ignoring
        case); a search or expand-all walks collapsed rows too. */
    void applyFilter();

    void setSearchText (const juce::String& text);
    juce::String getSearchText() const { return searchText; }

    int getNumRows() const { return visibleRows.size(); }
    Info* getRow (int index) const { return visibleRows[index].get(); }
    DebugInformationBase* getEntryForRow (int index) const;
    const juce::ReferenceCountedArray<Info>& getAllEntries() const noexcept { return allEntries; }

    void providerRebuilt() override { rebuildAll(); }
    void providerEmptied() override;

    ViewSettings viewSettings { *this };

private:
    juce::ReferenceCountedArray<Info> allEntries, visibleRows;
    juce::String searchText;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptWatchTable)
};

} // namespace quor
