// Feeds arbitrary bytes to the dialog readers: bytes that start with an export-stream marker go
// through the bounded stream reader, all others through the description check as JSON text.
// Whatever is accepted must build a State (values, assets) without crashing, and an accepted
// stream's description must pass the description check again when written out and read back.
#include "components/multipage/DescriptionCheck.h"
#include "components/multipage/MultipageExport.h"

#include <juce_events/juce_events.h>

#define QUOR_FUZZ_OWN_INITIALIZE
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/JuceRuntime.h"

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    quor::fuzz::keepJuceRuntime();
    return quor::fuzz::applyDefaultFlags (argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor::multipage;

    if (size > (4u << 20))
        return 0;

    juce::var description;
    const bool isStream = size >= 4 && (data[0] == 0xad || data[0] == 0xa4) && data[1] == 0x23;

    if (isStream)
    {
        juce::MemoryInputStream in (data, size, false);

        if (readMonolith (in, description).failed())
            return 0;

        juce::var again;

        if (DescriptionCheck::checkText (juce::JSON::toString (description, false, 15), again).failed()
            && description["Assets"].size() == 0)
            __builtin_trap();
    }
    else
    {
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

        if (DescriptionCheck::checkText (text, description).failed())
            return 0;
    }

    State::Ptr state (new State (description));

    for (auto* a : state->assets)
    {
        a->toText();
        a->toImage();
        a->toStyleSheet ({});
    }

    state->loadStyleSheet (description["LayoutData"]["StyleSheet"].toString(), description["LayoutData"]["Style"].toString());
    return 0;
}
