#include "components/script_debug/ScriptWatchTable.h"

namespace quor
{

ScriptWatchTable::Info::Info (DebugInformationBase::Ptr entry, Info* parentRow, int rowLevel)
    : type (entry->getType()),
      typeName (entry->getTextForType()),
      source (entry),
      level (rowLevel),
      parent (parentRow)
{
    const auto parentName = parentRow != nullptr ? parentRow->name : juce::String();
    name = juce::String::repeatedString (" ", level) + replaceParentWildcard (entry->getTextForName(), parentName).trim();

    if (level >= maxRowLevel)
        return;

    for (int i = 0; i < entry->getNumChildElements(); ++i)
        if (auto child = entry->getChildElement (i); child != nullptr && child->isWatchable())
            children.add (new Info (child, this, level + 1));
}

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
    return index == debugList ? debugEntries : (index == pinnedList ? pinnedEntries : expandedEntries);
}

const juce::StringArray& ScriptWatchTable::ViewSettings::list (int index) const
{
    return const_cast<ViewSettings*> (this)->list (index);
}

bool ScriptWatchTable::ViewSettings::isInList (const Info& row, int listIndex) const
{
    return list (listIndex).contains (row.name);
}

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
    owner.rebuildAll();
}

bool ScriptWatchTable::ViewSettings::hasEntries (int listIndex) const
{
    return ! list (listIndex).isEmpty();
}

void ScriptWatchTable::ViewSettings::toggleRoot (const Info& row)
{
    root = row.name != root ? row.name : juce::String();
    owner.applyFilter();
}

bool ScriptWatchTable::ViewSettings::isUnderRoot (const Info& row) const
{
    if (root.isEmpty())
        return true;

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

    for (const auto& t : dataTypes)
        if (t.enabled)
            enabledTypes.add (t.name);

    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Root", root);
    obj->setProperty ("DebugEntries", toArray (debugEntries));
    obj->setProperty ("PinnedEntries", toArray (pinnedEntries));
    obj->setProperty ("ExpandedEntries", toArray (expandedEntries));
    obj->setProperty ("DataTypes", toArray (enabledTypes));
    return juce::var (obj);
}

juce::Result ScriptWatchTable::ViewSettings::fromJSON (const juce::var& settings)
{
    // A file that is no settings object keeps what the user had instead of wiping it.
    if (! settings.isObject() || settings.getDynamicObject() == nullptr)
        return juce::Result::fail ("The watch table settings are no JSON object");

    const auto readList = [&settings] (const char* key, juce::StringArray& target)
    {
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
}

ScriptWatchTable::~ScriptWatchTable()
{
    visibleRows.clear();
    allEntries.clear();
}

void ScriptWatchTable::rebuildAll()
{
    if (holder != nullptr && holder->isRebuilding())
        return;

    // The entries are replaced on the script thread under the write lock: read them under the
    // read lock without waiting, and keep the old rows while a rebuild runs.
    juce::ReferenceCountedArray<Info> newRows;
    const auto hadRoot = viewSettings.root.isNotEmpty();
    bool rootFound = false;

    if (holder != nullptr)
    {
        const juce::ScopedTryReadLock sl (holder->getDebugLock());

        if (! sl.isLocked() || holder->isRebuilding())
            return;

        if (auto* provider = holder->getProvider())
        {
            for (int i = 0; i < provider->getEntryCount(); ++i)
            {
                auto entry = provider->getEntry (i);

                if (entry == nullptr || ! entry->isWatchable())
                    continue;

                auto* row = newRows.add (new Info (entry, nullptr, 0));
                row->forEach ([this, &rootFound] (Info& r)
                              {
                                  rootFound = rootFound || viewSettings.isRoot (r);
                                  r.expanded = viewSettings.isInList (r, ViewSettings::expandedList);
                                  return false;
                              },
                              true);
            }
        }
    }

    visibleRows.clear();
    allEntries.swapWith (newRows);

    if (hadRoot && ! rootFound)
        viewSettings.root = {};

    applyFilter();
}

void ScriptWatchTable::applyFilter()
{
    visibleRows.clear();

    if (viewSettings.hasEntries (ViewSettings::pinnedList))
    {
        const auto addPinned = [this] (Info& r)
        {
            if (viewSettings.isUnderRoot (r) && ! visibleRows.contains (&r))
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
}

void ScriptWatchTable::setSearchText (const juce::String& text)
{
    searchText = text;
    applyFilter();
}

DebugInformationBase* ScriptWatchTable::getEntryForRow (int index) const
{
    auto* row = visibleRows[index].get();
    return row != nullptr ? row->source.get() : nullptr;
}

void ScriptWatchTable::providerEmptied()
{
    visibleRows.clear();
    allEntries.clear();
}

} // namespace quor
