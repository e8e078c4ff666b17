#pragma once

#include "core/processors/Processor.h"
#include "tools/text/ParserTextCheck.h"

#include <initializer_list>

namespace quor::attribute_state
{

/** Writes the first numAttributes attributes into the tree, each under its attribute id, as
    doubles (the plain state of a module whose attributes are all numbers). */
inline void save (const Processor& p, juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        v.setProperty (p.getAttributeId (i), (double) p.getAttribute (i), nullptr);
}

/** Writes the listed attributes into the tree, in the list's order, each under its attribute
    id, as doubles (a module that stores only some of its attributes this way). */
inline void save (const Processor& p, juce::ValueTree& v, std::initializer_list<int> indices)
{
    for (int i : indices)
        v.setProperty (p.getAttributeId (i), (double) p.getAttribute (i), nullptr);
}

/** Sets the first numAttributes attributes from the tree; a missing key gives the default.
    The module's own setter limits (and refuses) the values. */
inline void load (Processor& p, const juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        p.setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty (p.getAttributeId (i), p.getDefaultValue (i))));
}

/** Sets the first numAttributes attributes from the tree, in index order; a missing key gives
    0. The module's own setter limits (and refuses) the values. */
inline void loadOrZero (Processor& p, const juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        p.setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty (p.getAttributeId (i), 0.0)));
}

/** Sets the listed attributes from the tree, in the list's order (an attribute that resets
    another comes before it); a missing key gives 0. */
inline void loadOrZero (Processor& p, const juce::ValueTree& v, std::initializer_list<int> indices)
{
    for (int i : indices)
        p.setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty (p.getAttributeId (i), 0.0)));
}

/** What a restore gives an attribute the state does not hold. */
enum class Missing
{
    defaultValue, ///< the attribute's default (load)
    zero          ///< 0, as the module's older states were read (loadOrZero)
};

} // namespace quor::attribute_state

namespace quor
{

/** A module whose state is its base module's state and then its first Derived::numParameters
    attributes, each a number under its attribute id: the save and the restore every such module
    has, written once. Derived names it as its base and constructs it as it would Base.

    Restoring goes in index order through the module's own setter, which limits (and refuses)
    the values; missing says what an attribute the state does not hold gets. */
template <typename Derived, typename Base, attribute_state::Missing missing>
class WithNumericAttributeState : public Base
{
public:
    using Base::Base;

    juce::ValueTree saveToValueTree() const override
    {
        auto v = Base::saveToValueTree();
        attribute_state::save (*this, v, (int) Derived::numParameters);
        return v;
    }

    void loadFromValueTree (const juce::ValueTree& v) override
    {
        Base::loadFromValueTree (v);

        if constexpr (missing == attribute_state::Missing::defaultValue)
            attribute_state::load (*this, v, (int) Derived::numParameters);
        else
            attribute_state::loadOrZero (*this, v, (int) Derived::numParameters);
    }
};

} // namespace quor
