#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Base of objects that export their state to a value tree and restore it from one. */
class RestorableObject
{
public:
    virtual ~RestorableObject() = default;

    virtual juce::ValueTree saveToValueTree() const = 0;
    virtual void loadFromValueTree (const juce::ValueTree& v) = 0;
};

} // namespace quor
