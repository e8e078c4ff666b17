// Fuzzes the texts that module references read from scripts: the first byte chooses the
// reader (0: a module state or control text, 1: a MIDI list text, 2: a table text, 3: a
// slider-pack text), the rest is the text, made as a script's string is (strict UTF-8 without
// zero bytes, through the door). Whatever comes in, the readers stay inside their
// bounds: a MIDI list keeps its count in step with its slots, a table keeps at least two
// points, and a state tree is either refused or read whole.

#include "scripting/api_objects/MidiList.h"
#include "scripting/api_objects/ScriptModuleReferenceBase.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    juce::String text;

    if (quor::outside_data::toText (data + 1, size - 1, text).failed())
        return 0;

    switch (data[0] % 4)
    {
        case 0:
        {
            const auto tree = quor::ScriptingObjects::ScriptModuleReferenceBase::readState (text);

            if (tree.isValid() && quor::ScriptingObjects::ScriptModuleReferenceBase::readState (
                                      quor::ScriptingObjects::ScriptModuleReferenceBase::writeState (tree)).isEquivalentTo (tree) == false)
                __builtin_trap();

            break;
        }

        case 1:
        {
            juce::ReferenceCountedObjectPtr<quor::ScriptingObjects::MidiList> list (new quor::ScriptingObjects::MidiList (nullptr));
            list->restoreFromBase64String (text);

            int n = 0;

            for (int i = 0; i < quor::ScriptingObjects::MidiList::numSlots; ++i)
                n += list->getValue (i) != -1 ? 1 : 0;

            if (n != list->getNumSetValues() || list->getBase64String().length() != 684)
                __builtin_trap();

            break;
        }

        case 2:
        {
            quor::SampleLookupTable table;
            table.restoreData (text);

            if (table.getGraphPoints().size() < 2)
                __builtin_trap();

            for (double x : { -1.0, 0.0, 0.5, 1.0, 2.0 })
                if (! std::isfinite (table.getInterpolatedValue (x, juce::dontSendNotification)))
                    __builtin_trap();

            break;
        }

        default:
        {
            quor::SliderPackData pack;
            pack.fromBase64String (text);

            if (pack.getNumSliders() > quor::SliderPackData::maxSliders)
                __builtin_trap();

            break;
        }
    }

    return 0;
}
