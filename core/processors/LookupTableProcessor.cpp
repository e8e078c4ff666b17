/*
 * Keeps the functions that turn table values into text and decides which one applies. Adding a
 * function or dropping dead records ends in a refresh, because only the refresh passes the new
 * choice on to the tables.
 */
#include "core/processors/LookupTableProcessor.h"

#include "core/processors/Processor.h"

namespace quor
{

LookupTableProcessor::LookupTableProcessor (MainController* mc, int numTables)
    : ProcessorWithSingleStaticExternalData (mc, DataType::Table, numTables),
      defaultValueConverter (&Table::getDefaultTextValue)
{
}

LookupTableProcessor::~LookupTableProcessor()
{
    masterReference.clear();
}

void LookupTableProcessor::addValueConverter (const ValueConverter& f, Processor* supplier)
{
    if (supplier != nullptr && dynamic_cast<LookupTableProcessor*> (supplier) == this)
    {
        defaultValueConverter = f;
    }
    else
    {
        // Dead records must go before the new one is added, since the choice depends on the count:
        // a leftover plus the new one makes two, and the default would win. Counting down keeps
        // the remaining indices valid after a removal.
        for (int i = connectedConverters.size(); --i >= 0;)
        {
            auto* existing = connectedConverters[i]->supplier.get();

            if (existing == nullptr || existing == supplier)
                connectedConverters.remove (i);
        }

        connectedConverters.add (new ConnectedConverter { f, supplier });
    }

    refreshValueConverters();
}

const LookupTableProcessor::ValueConverter& LookupTableProcessor::getChosenConverter() const
{
    if (connectedConverters.size() == 1 && connectedConverters.getFirst()->function)
        return connectedConverters.getFirst()->function;

    return defaultValueConverter;
}

void LookupTableProcessor::refreshValueConverters()
{
    const auto chosen = getChosenConverter();

    for (auto* object : objects)
        if (auto* table = dynamic_cast<Table*> (object))
            table->setYTextConverter (chosen);
}

void LookupTableProcessor::removeDeadValueConverters()
{
    for (int i = connectedConverters.size(); --i >= 0;)
        if (connectedConverters[i]->supplier.get() == nullptr)
            connectedConverters.remove (i);

    refreshValueConverters();
}

juce::String LookupTableProcessor::getValueText (float value) const
{
    const auto& f = getChosenConverter();
    // An empty std::function throws when called, and addValueConverter accepts one as the default,
    // so the table's own text stands in.
    return f ? f (value) : Table::getDefaultTextValue (value);
}

} // namespace quor
