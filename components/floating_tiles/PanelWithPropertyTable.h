#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

namespace quor
{

class FloatingTile;

/** The properties a panel adds after those of the class it derives from: their ids and
    default values in index order, the first at firstIndex. One table per panel type, made
    once and never changed; read on the message thread. */
class PanelPropertyTable
{
public:
    struct Entry
    {
        juce::Identifier id;
        juce::var defaultValue;
    };

    PanelPropertyTable (int firstIndex, std::initializer_list<Entry> entries);

    bool contains (int index) const noexcept { return index >= firstIndex && index < getEndIndex(); }

    /** The index of the first entry: the number of properties of the class the panel derives from. */
    int getFirstIndex() const noexcept { return firstIndex; }

    /** One past the last index: the panel's number of defaultable properties. */
    int getEndIndex() const noexcept { return firstIndex + (int) entries.size(); }

    /** For an index the table contains. */
    const juce::Identifier& getId (int index) const { return entries[(size_t) (index - firstIndex)].id; }

    /** For an index the table contains: a deep copy, so a caller that changes an array or
        object default never changes the table. */
    juce::var getDefault (int index) const { return entries[(size_t) (index - firstIndex)].defaultValue.clone(); }

private:
    int firstIndex;
    std::vector<Entry> entries;
};

/** A panel whose own properties are a PanelPropertyTable: ids, defaults and the property
    count come from the table, every other index from Base (FloatingTileContent or a panel
    derived from it). The panel still reads and writes its own fields (toDynamicObject and
    fromDynamicObject), as their conversions and after-steps are its own. */
template <class Base>
class PanelWithPropertyTable : public Base
{
public:
    /** The table must outlive the panel (a static one per panel type). numPanelPropertyIds
        is the end of the panel's own enum of property ids (its numSpecialPanelIds): the
        panel reads and writes its fields by that enum, so a table that starts or ends
        elsewhere would give an index the wrong id or default. */
    PanelWithPropertyTable (FloatingTile* parent, const PanelPropertyTable& table, int numPanelPropertyIds)
        : Base (parent), propertyTable (table)
    {
        jassert (table.getFirstIndex() == Base::getNumDefaultableProperties());
        jassert (table.getEndIndex() == numPanelPropertyIds);
        juce::ignoreUnused (numPanelPropertyIds);
    }

    juce::var getDefaultProperty (int index) const override
    {
        return propertyTable.contains (index) ? propertyTable.getDefault (index) : Base::getDefaultProperty (index);
    }

    int getNumDefaultableProperties() const override { return propertyTable.getEndIndex(); }

    juce::Identifier getDefaultablePropertyId (int index) const override
    {
        return propertyTable.contains (index) ? propertyTable.getId (index) : Base::getDefaultablePropertyId (index);
    }

private:
    const PanelPropertyTable& propertyTable;
};

} // namespace quor
