#pragma once

#include "core/processors/ProcessorWithExternalData.h"

#include <functional>
#include <memory>

namespace quor
{

class Processor;

/** A holder of a fixed number of tables (table modulators) whose value texts come from
    the modulator chain the module sits in, or from one other processor.

    The value text of every table is: the function of the only connected record when
    exactly one other processor supplied one, else defaultValueConverter (the table's
    percentage text until the module's own chain supplies its text).

    Thread contract: message thread. Tables read their converter when they format text
    (interface side); it is replaced without a lock, as the tables are never formatted on
    the audio thread.
*/
class LookupTableProcessor : public ProcessorWithSingleStaticExternalData
{
public:
    using ValueConverter = std::function<juce::String (float)>;

    LookupTableProcessor (MainController* mc, int numTables);
    ~LookupTableProcessor() override;

    /** From the module's own chain (processor is this module): becomes the default.
        From another processor: replaces that processor's earlier function and drops the
        records of dead processors. Then refreshes the tables. */
    void addValueConverter (const ValueConverter& f, Processor* supplier);

    /** Gives every table the chosen function (see the class comment). */
    void refreshValueConverters();

    /** Drops the records whose processor is gone, then refreshes. */
    void removeDeadValueConverters();

    int getNumConnectedConverters() const noexcept { return connectedConverters.size(); }

    /** The text every table shows for a value now. */
    juce::String getValueText (float value) const;

private:
    struct ConnectedConverter
    {
        ValueConverter function;
        juce::WeakReference<Processor> supplier;
    };

    const ValueConverter& getChosenConverter() const;

    ValueConverter defaultValueConverter;
    juce::OwnedArray<ConnectedConverter> connectedConverters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LookupTableProcessor)
};

} // namespace quor
