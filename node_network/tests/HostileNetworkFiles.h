#pragma once

// The stored network files of the hostile-input tests (fixtures/hostile_networks) and what
// the tests do with them: read one, and run a network on a thread with a small stack.

#include "NetworkTestFixture.h"

#include "node_network/core/NetworkFileReader.h"

#include <functional>

namespace nodeflow::testfamily
{

inline juce::File hostileNetworkFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
        .getChildFile ("node_network/tests/fixtures/hostile_networks");
}

/** The "Network" tree of a stored file; invalid when it cannot be read. */
inline juce::ValueTree readNetworkFile (const juce::File& file)
{
    juce::ValueTree tree;
    return NetworkFileReader::readFile (file, tree).wasOk() ? tree : juce::ValueTree();
}

/** Runs the function on a thread of the given stack size and waits until it returned. */
inline void runWithStack (size_t stackBytes, std::function<void()> f)
{
    struct Runner : public juce::Thread
    {
        Runner (size_t bytes, std::function<void()> fn) : juce::Thread ("small stack", bytes), function (std::move (fn)) {}
        void run() override { function(); }
        std::function<void()> function;
    };

    Runner runner (stackBytes, std::move (f));
    runner.startThread();

    while (! runner.waitForThreadToExit (-1))
    {
    }
}

/** Deterministic noise of the block: the same for the same seed. */
inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, int seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    return b;
}

/** The network's output for the block (processed in place on a copy). */
inline juce::AudioBuffer<float> processCopy (DspNetwork& network, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> out (input);
    network.process (const_cast<float**> (out.getArrayOfWritePointers()), out.getNumChannels(), out.getNumSamples());
    return out;
}

} // namespace nodeflow::testfamily
