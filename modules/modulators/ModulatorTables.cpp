/*
 * Gives the modulators a random seed and a way to restore a table that ends with a usable curve
 * even if the stored text can't be read.
 */
#include "modules/modulators/ModulatorTables.h"

#include "core/main_controller/MainController.h"
#include "modules/effects/TableText.h"

#include <random>

namespace quor::modulator_tables
{

juce::int64 makeSystemSeed()
{
    std::random_device source;
    // The first draw is widened to 64 bits before the shift, since shifting a 32-bit value by 32
    // is undefined. Draws of 1 and 2 give 0x100000002.
    return (juce::int64) (((juce::uint64) source() << 32) ^ (juce::uint64) source());
}

void restoreOrReset (Table& table, const juce::String& text, MainController* mc, const juce::String& moduleId, const juce::String& key)
{
    // An empty list of default points makes the plain table reset the fallback.
    restoreOrReset (table, text, mc, moduleId, key, {});
}

void restoreOrReset (Table& table, const juce::String& text, MainController* mc, const juce::String& moduleId, const juce::String& key,
                     const juce::Array<Table::GraphPoint>& defaultPoints)
{
    // The module's own default curve stands for a missing text too.
    if (text.isEmpty() && defaultPoints.size() >= 2)
    {
        table.setGraphPoints (defaultPoints, -1, true);
        return;
    }

    if (restoreTableText (table, text, mc, moduleId, key))
        return;

    if (defaultPoints.size() >= 2)
        table.setGraphPoints (defaultPoints, -1, true);
    else
        table.reset();

    if (mc != nullptr)
        mc->getConsoleHandler().writeToConsole (moduleId + ": \"" + key + "\" restored as the default table");
}

} // namespace quor::modulator_tables
