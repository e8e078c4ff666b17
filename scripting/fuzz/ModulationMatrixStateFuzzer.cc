// Fuzzes the reader of the modulation matrix's text state (fromBase64, which scripts and
// saved presets hand over): JUCE's memory-block text, one zstd frame and the state tree,
// each bounded. The bytes become the text as a script's string or a preset's text does, through
// the door for outside data (strict UTF-8, no zero byte); a state that reads is converted to
// its records and back, as a restore does.

#include "scripting/api_objects/ScriptModulationMatrix.h"
#include "tools/platform/OutsideData.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using Matrix = quor::ScriptingObjects::ScriptModulationMatrix;

    juce::String text;

    if (quor::outside_data::toText (data, size, text).failed())
        return 0;

    juce::ValueTree tree;

    if (Matrix::readStateText (text, tree).wasOk())
    {
        if (tree.getNumChildren() > Matrix::maxConnections)
            __builtin_trap();

        juce::Array<juce::var> records;

        for (const auto& child : tree)
        {
            juce::var r (new juce::DynamicObject());

            for (int i = 0; i < child.getNumProperties(); ++i)
                r.getDynamicObject()->setProperty (child.getPropertyName (i), child[child.getPropertyName (i)]);

            Matrix::getIntensityFromJSON (r);
            records.add (r);
        }

        Matrix::recordsToTree (records);
    }

    return 0;
}
