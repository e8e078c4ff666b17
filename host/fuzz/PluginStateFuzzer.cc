// Fuzzes the host's check of a state file: any bytes are either refused with a reason or
// accepted, and what is accepted is read by JUCE's own reader, which the host's restore runs
// next (AudioProcessor::getXmlFromBinary inside JUCE's VST3 hosting): it must end, and give
// the same container with the parts the check saw, from bytes that end where its text does.

#include "host/src/PluginStateCheck.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/SilentLog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();

    if ((juce::int64) size > quor::host::maxPluginStateBytes)
        return 0;

    const juce::MemoryBlock state (data, size);

    if (quor::host::whyNotAState (state).isNotEmpty())
        return 0;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState") || xml->getChildByName ("IComponent") == nullptr)
        __builtin_trap();

    // What is accepted is what JUCE's writer makes: the header, the claimed text with no NUL in
    // it, one NUL, and nothing after, so JUCE's reader sees every byte of it.
    const auto claimed = (size_t) juce::ByteOrder::littleEndianInt (data + 4);

    if (size != claimed + 9 || data[size - 1] != 0 || std::memchr (data + 8, 0, claimed) != nullptr)
        __builtin_trap();

    return 0;
}
