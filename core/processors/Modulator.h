#pragma once

#include "core/processors/Processor.h"
#include "tools/events/QuorEvent.h"

namespace quor
{

/** The base of every modulator: a processor with a colour (transparent black: unset)
    that a modulator chain tells of every event of the block before rendering. The
    modulation itself comes from the family classes (voice start, time variant, envelope).

    Thread contract: handleQuorEvent runs on the audio thread under the audio lock;
    setColour on the message thread.
*/
class Modulator : public Processor
{
public:
    Modulator (MainController* mc, const juce::String& id, int numVoices) : Processor (mc, id, numVoices) {}
    ~Modulator() override { masterReference.clear(); }

    virtual void handleQuorEvent (const QuorEvent& e) = 0;

    /** Stores the colour; modulator children get it at 80 % of its alpha. */
    virtual void setColour (juce::Colour newColour);

    juce::Colour getColour() const override { return colour; }
    int getNumChildProcessors() const override { return 0; }
    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }

private:
    juce::Colour colour { 0x00000000 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Modulator)
};

} // namespace quor
