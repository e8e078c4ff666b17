// Fuzzes what fixed-layout objects read from outside: a prototype given as JSON text (its
// layout) and a base-64 text of a saved array or stack. The input's first line is the JSON,
// the rest the base-64 text; the text is also tried on its own. Both are a script's strings,
// so the bytes become text through the door (strict UTF-8, no zero byte).

#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/builtins/fixobj/Array.h"
#include "scripting_base/builtins/fixobj/Factory.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor;

    juce::String text;

    if (outside_data::toText (data, size, text).failed())
        return 0;

    const auto json = text.upToFirstOccurrenceOf ("\n", false, false);
    const auto base64 = text.fromFirstOccurrenceOf ("\n", false, false);

    juce::var prototype;

    try
    {
        prototype = ScriptValueGraph::parseJson (json);
    }
    catch (const juce::String&)
    {
        return 0;
    }

    try
    {
        fixobj::Factory factory (nullptr, prototype);
        const auto arrayValue = factory.createArray (4), stackValue = factory.createStack (4);

        for (auto& v : { arrayValue, stackValue })
        {
            if (auto* a = fixobj::Array::fromVar (v))
            {
                a->fromBase64 (base64);
                a->fromBase64 (text);
                a->fromBase64 (a->toBase64());
                a->sort();
                a->indexOf (factory.create());
                juce::MemoryOutputStream out;
                a->writeAsJSON (out, 0, true, 15);
            }
        }

        if (auto* s = dynamic_cast<fixobj::Stack*> (stackValue.getObject()))
        {
            s->insert (factory.create());
            s->removeElement (0);
        }
    }
    catch (const juce::String&)
    {
        // A size beyond the limits: the located error a script gets.
    }

    return 0;
}
