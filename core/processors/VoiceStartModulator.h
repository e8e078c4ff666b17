#pragma once

#include "core/processors/Modulator.h"
#include "core/processors/VoiceModulation.h"

#include <vector>

namespace quor
{

/** A modulator with one value per voice, fixed when the voice starts (velocity, key
    number, random...). A note-on computes the pending value; the next voice start takes
    it (and, with resetUnsavedValueAfterUse, consumes it: a later start gets -1). A
    stopped voice reads -1.

    Thread contract: events and voice calls run on the audio thread under the audio lock.
*/
class VoiceStartModulator : public Modulator,
                            public VoiceModulation
{
public:
    VoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    /** The voice's value (-1 for a voice outside the range). */
    virtual float getVoiceStartValue (int voiceIndex) const;

    virtual float calculateVoiceStartValue (const QuorEvent& e) = 0;

    void handleQuorEvent (const QuorEvent& e) override;
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;

    Processor* getProcessor() override { return this; }

    void setResetUnsavedValueAfterUse() noexcept { resetUnsavedValueAfterUse = true; }
    float getUnsavedValue() const noexcept { return unsavedValue; }

    /** The value the next voice start takes (script modulators compute it themselves). */
    void setUnsavedValue (float v) noexcept { unsavedValue = v; }

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    std::vector<float> voiceValues;
    float unsavedValue = 1.0f;
    bool resetUnsavedValueAfterUse = false;
};

} // namespace quor
