#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Bytes a seeded juce::Random makes, for tests that hand a reader noise: the same seed gives
    the same bytes on every machine. */
inline juce::MemoryBlock randomBytes (size_t numBytes, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock bytes (numBytes);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);

    return bytes;
}

} // namespace quor::test
