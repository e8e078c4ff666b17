#pragma once

#include <cstddef>
#include <functional>

namespace quor::test
{

/** Runs the work on a juce::Thread with the given stack size and waits for it: how a test
    shows that a reader stays within the stack of a small thread (a plug-in host's worker or
    the script thread) rather than the 8 MB of the test's main thread. gtest assertions
    inside the work are seen as usual. Called on the message thread, it runs the message
    loop while it waits, so work that hands a result to the message thread ends. */
void runOnThreadWithStack (size_t stackBytes, std::function<void()> work);

/** The stack size to start a thread with so that its frames get stackBytes. Under the thread
    sanitizer that is more: its runtime keeps each thread's state (some 800 KB) in static TLS,
    which glibc places at the top of the thread's stack block, below which the frames start;
    the runtime enlarges only a stack smaller than that state and 128 KB, to exactly that, so a
    thread asked for 512 KB would have 128 KB for its frames (less than a script stack budget's
    smallest reserve). The TLS block's size is measured once, on a thread of the default size.
    Elsewhere the TLS block is a few KB and the size is returned as it is. */
size_t stackSizeFor (size_t stackBytes);

/** How much more stack the same calls take in a sanitizer build (the address sanitizer's red
    zones around every local, the thread sanitizer's larger frames: a script processor's
    compile there ran out of 256 KB before its script's first include): small-stack tests
    multiply their stack by it. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t sanitizerStackFactor = 4;
#else
constexpr size_t sanitizerStackFactor = 1;
#endif

} // namespace quor::test
