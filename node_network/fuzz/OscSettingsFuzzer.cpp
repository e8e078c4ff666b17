// libFuzzer entry: OSC settings from a JSON text of outside bytes. Ports always end up in
// 0..65535 (the target also -1), the domain starts with "/" unless empty, the parameter
// count stays bounded, and two readings of the same text are equal.
// Build with -DQUOR_BUILD_FUZZERS=ON and clang.

#include "nodeflow/routing/OSCConnectionData.h"
#include "node_network/fuzz/FuzzSetup.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/text/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nodeflow::fuzz::setUpOnce();

    // JUCE's JSON reader recurses per nesting level: the texts scripts hand over are small.
    if (size > 65536 || ! quor::utf8::isValid (data, size))
        return 0;

    int depth = 0;

    for (size_t i = 0; i < size; ++i)
        if ((data[i] == '[' || data[i] == '{') && ++depth > 200)
            return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto settings = juce::JSON::parse (text);

    const nodeflow::OSCConnectionData a (settings), b (settings);

    if (! (a == b))
        std::abort();

    if (a.sourcePort < 0 || a.sourcePort > 65535 || a.targetPort < -1 || a.targetPort > 65535
        || a.receiveOnly != (a.targetPort == -1) || a.parameters.size() > nodeflow::OSCConnectionData::maxNumParameters
        || (a.domain.isNotEmpty() && ! a.domain.startsWithChar ('/')))
        std::abort();

    for (const auto& p : a.parameters)
        if (! std::isfinite (p.second.rng.start) || ! std::isfinite (p.second.rng.end))
            std::abort();

    return 0;
}
