#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class Processor;

/** A module whose signal processing can be exchanged at run time by an id (a compiled
    network, a hosted effect). Message thread. */
class HotswappableProcessor
{
public:
    virtual ~HotswappableProcessor() = default;

    /** Loads the effect of the id (the empty id unloads); true when one is loaded after. */
    virtual bool setEffect (const juce::String& effectId, bool synchronously) = 0;

    /** Exchanges the effects of two modules of the same kind; false when they differ. */
    virtual bool swap (HotswappableProcessor* other) = 0;

    virtual void clearEffect() { setEffect ({}, false); }

    /** The ids setEffect accepts, in order. */
    virtual juce::StringArray getNetworkList() const = 0;

    /** The processor that does the work. */
    virtual Processor* getCurrentEffect() = 0;
    virtual const Processor* getCurrentEffect() const = 0;

    virtual juce::String getCurrentEffectId() const = 0;

    /** One object per parameter of the loaded effect (for interfaces and scripts). */
    virtual juce::var getParameterProperties() const = 0;
};

} // namespace quor
