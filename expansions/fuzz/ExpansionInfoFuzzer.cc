// Fuzzes the reader of "expansion_info.xml": any bytes either give an info tree or are refused;
// nothing recurses without bound; a tree that was accepted gets its defaults, and its text
// form is accepted again.

#include "expansions/ExpansionInfoReader.h"
#include "tools/fuzz/SilentLog.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();

    if ((juce::int64) size > quor::ExpansionInfoReader::maxFileBytes)
        return 0;

    juce::ValueTree info;

    if (quor::ExpansionInfoReader::parseInfoBytes (data, size, info).failed())
        return 0;

    // What initialise does with an accepted tree: the name check, then the defaults.
    (void) quor::ExpansionInfoReader::checkName (info["Name"].toString());

    for (auto* id : { "Name", "Version", "ProjectName", "ProjectVersion", "Tags" })
        if (! info.hasProperty (id))
            info.setProperty (id, "default", nullptr);

    const auto xml = info.createXml();

    if (xml == nullptr)
        __builtin_trap();

    const auto text = xml->toString();
    juce::ValueTree again;

    if (quor::ExpansionInfoReader::parseInfoBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), again).failed())
        __builtin_trap();

    return 0;
}
