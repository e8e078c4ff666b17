#pragma once

#include "scripting/debug/DebugInformation.h"

#include <functional>

namespace quor
{

/** The watch table of a script's live values. So far it holds the row tree that the table
    builds from the debug entries of its holder's provider.

    Threads: message thread only; the rows keep their entries alive by reference count.
*/
class ScriptWatchTable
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
};

} // namespace quor
