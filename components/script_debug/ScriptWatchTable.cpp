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

} // namespace quor
