#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quor
{

/** The bytes JUCE 7's plug-in wrapper of the given type reserves in the MIDI buffer it hands
    to every block: each calls ensureSize on it right after preparing the processor, and only
    clears it (which keeps the memory) between blocks. The VST3, VST and AAX wrappers reserve
    2048 bytes, the LV2 wrapper 8192. The other wrappers, JUCE's processor player and a caller
    that is no wrapper reserve nothing the processor can rely on: 0, so only the bytes their
    buffer holds count (getKnownMidiRoom). */
constexpr int getMidiRoomReservedByWrapper (juce::AudioProcessor::WrapperType type) noexcept
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST3:
        case juce::AudioProcessor::wrapperType_VST:
        case juce::AudioProcessor::wrapperType_AAX:
            return 2048;
        case juce::AudioProcessor::wrapperType_LV2:
            return 8192;
        default:
            return 0;
    }
}

} // namespace quor
