// Fuzzes the Path object's readers of outside data: the first byte chooses the form (even:
// the bytes as text for loadFromData's Base64 reading, odd: the bytes as a binary path
// stream), the rest is the data. Whatever comes in, the path stays finite and the reader
// never reads past the data.

#include "scripting/graphics/PathObject.h"
#include "tools/platform/OutsideData.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    juce::ReferenceCountedObjectPtr<quor::ScriptingObjects::PathObject> p (new quor::ScriptingObjects::PathObject (nullptr));

    if ((data[0] & 1) == 0)
    {
        juce::String text;

        if (quor::outside_data::toText (data + 1, size - 1, text).failed())
            return 0;

        p->loadFromData (text);
    }
    else
        quor::ScriptingObjects::PathObject::readPathData (data + 1, size - 1, p->getPath());

    if (! p->getPath().getBounds().isFinite())
        __builtin_trap();

    // The stored forms of whatever was read read back to the same path.
    juce::ReferenceCountedObjectPtr<quor::ScriptingObjects::PathObject> q (new quor::ScriptingObjects::PathObject (nullptr));
    q->loadFromData (p->toBase64());

    if (q->getPath() != p->getPath())
        __builtin_trap();

    return 0;
}
