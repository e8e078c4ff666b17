#pragma once

#include "core/processors/EffectProcessor.h"
#include "tools/complex_data/Table.h"

namespace quor
{

/** Installs the value text of one of an effect's modulation chains: text (effect, value)
    while the effect exists, the table's percentage text of the value once it is gone (the
    text function can outlive the effect inside a table's editor). Message thread. */
template <typename Effect, typename TextFunction>
void setChainValueText (Effect& fx, int chainIndex, TextFunction text)
{
    fx.getModulationChain (chainIndex)->getChain()->setTableValueConverter (
        [weak = juce::WeakReference<Processor> (&fx), text] (float value)
        {
            if (auto* e = dynamic_cast<Effect*> (weak.get()))
                return text (*e, value);

            return Table::getDefaultTextValue (value);
        });
}

} // namespace quor
