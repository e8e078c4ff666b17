// libFuzzer entry for the host state reader: the bytes are handed to the product's
// setStateInformation as a host would hand a session's chunk, then one block is rendered.
// Anything but a clean restore or a refusal (a crash, a sanitizer report, a hang, or a
// non-finite output sample) is a finding.
//
// The reader and the restore live in the area libraries, so the whole build is instrumented:
//   CC=clang CXX=clang++ cmake -B build-fuzz -G Ninja -DQUOR_BUILD_FUZZERS=ON
//     -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined
//     -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address,undefined
//   cmake --build build-fuzz --target quor-fuzz-hoststate
//   ./build-fuzz/project/quor-fuzz-hoststate -max_total_time=600 -max_len=16384 /tmp/hoststate-inputs
// A saved host state makes the best seed.

#include "project/frontend/PluginCreation.h"
#include "quor_test/TemporaryAppData.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Made once; the runtime and the plug-in are never destroyed (the process ends in its exit
    // handlers), the application data folder is removed then.
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    static quor::test::TemporaryAppData appDataFolder;
    static auto* appData = &appDataFolder;
    static auto* plugin = []
    {
        auto* p = quor::createPluginFilterBody();
        p->prepareToPlay (44100.0, 256);
        return p;
    }();
    juce::ignoreUnused (juceRuntime, appData);

    plugin->setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    juce::AudioBuffer<float> block (2, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            block.setSample (c, i, 0.5f * std::sin (0.05f * (float) i));

    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            if (! std::isfinite (block.getSample (c, i)))
                std::abort();

    return 0;
}
