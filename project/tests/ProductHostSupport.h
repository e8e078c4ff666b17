#pragma once

// What the product's real-time tests play the host's part with: a transport that plays, and the
// host parameter of a control id.

#include <juce_audio_processors/juce_audio_processors.h>

namespace product_test
{

/** A playing transport at 120 bpm in 4/4 whose position moves on with every block (the test
    adds each block's length to `samples`). */
struct PlayingHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (120.0);
        p.setIsPlaying (true);
        p.setTimeInSamples (samples);
        p.setPpqPosition ((double) samples / 48000.0 * 2.0);
        p.setTimeSignature (TimeSignature { 4, 4 });
        return p;
    }

    int64_t samples = 0;
};

/** The processor's parameter whose id is the control's (nullptr when there is none). */
inline juce::AudioProcessorParameter* parameterWithId (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param); withId != nullptr && withId->paramID == id)
            return param;

    return nullptr;
}

} // namespace product_test
