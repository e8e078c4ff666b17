#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** A component that wants a fixed size wherever it is embedded (node data editors take
    its bounds instead of their default size). */
struct ComponentWithDefinedSize
{
    virtual ~ComponentWithDefinedSize() = default;

    /** The bounds the component wants; only the width and height are used. */
    virtual juce::Rectangle<int> getFixedBounds() const = 0;
};

} // namespace quor
