#pragma once

#include <cstddef>
#include <functional>

namespace quor::test
{

/** Runs the work on a juce::Thread with the given stack size and waits for it: how a test
    shows that a reader stays within the stack of a small thread (a plug-in host's worker or
    the script thread) rather than the 8 MB of the test's main thread. gtest assertions
    inside the work are seen as usual. */
void runOnThreadWithStack (size_t stackBytes, std::function<void()> work);

/** How much more stack the same calls take in an address-sanitizer build (its red zones
    around every local): small-stack tests multiply their stack by it. */
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t sanitizerStackFactor = 4;
#else
constexpr size_t sanitizerStackFactor = 1;
#endif

} // namespace quor::test
