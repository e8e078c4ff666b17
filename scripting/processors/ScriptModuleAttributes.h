#pragma once

#include "scripting/processors/ScriptModuleBase.h"

namespace quor
{

/** The attribute operations and the symbol of a script module over its family base: the first K
    attributes are the family base's own (the synthesiser's four, the envelope's two), the
    rest follow the module's routing rule (ScriptModuleBase), with ids, indexes and the
    count in attribute indexes.

    Threads: as the family base's attributes; the routing reads the network or the
    controls as ScriptModuleBase says.
*/
template <class FamilyBase, int K>
class WithRoutedAttributes : public FamilyBase
{
public:
    using FamilyBase::FamilyBase;

    /** Every script module shows the same symbol. */
    juce::Path getSymbol() const override { return ScriptModuleBase::getScriptModuleSymbol(); }

    float getAttribute (int index) const override
    {
        if constexpr (K > 0)
            if (index < K)
                return FamilyBase::getAttribute (index);

        return routing().getRoutedAttribute (index - K);
    }

    void setAttributeDirect (int index, float value) override
    {
        if constexpr (K > 0)
        {
            if (index < K)
            {
                FamilyBase::setAttributeDirect (index, value);
                return;
            }
        }

        const_cast<ScriptModuleBase&> (routing()).setRoutedAttribute (index - K, value);
    }

    float getDefaultValue (int index) const override
    {
        if constexpr (K > 0)
            if (index < K)
                return FamilyBase::getDefaultValue (index);

        return 0.0f;
    }

    juce::Identifier getAttributeId (int index) const override
    {
        if constexpr (K > 0)
            if (index < K)
                return FamilyBase::getAttributeId (index);

        return routing().getRoutedAttributeId (index - K);
    }

    int getAttributeIndex (const juce::Identifier& id) const override
    {
        if constexpr (K > 0)
            if (const int own = FamilyBase::getAttributeIndex (id); juce::isPositiveAndBelow (own, K))
                return own;

        return routing().getRoutedAttributeIndex (id);
    }

    int getNumParameters() const override { return routing().getRoutedAttributeCount(); }

protected:
    /** The module's script side (the module itself). */
    virtual const ScriptModuleBase& routing() const = 0;
};

} // namespace quor
