#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class Processor;

/** A synth whose modulators other modulators of the tree may follow (a global modulator
    container). Recognised by this base; it adds nothing yet. */
class GlobalModulatorContainer
{
public:
    virtual ~GlobalModulatorContainer() = default;
};

/** A modulator that follows one modulator of a global modulator container (a receiver).

    Threads: connections change on the message or scripting thread. */
class GlobalModulator
{
public:
    virtual ~GlobalModulator() = default;

    /** Looks up "<container id>:<modulator id>" and follows that modulator; true when both
        were found. */
    virtual bool connectToGlobalModulator (const juce::String& containerAndModulatorId) = 0;

    virtual bool isConnected() const = 0;

    /** The container and the followed modulator, null when not connected or gone. */
    virtual Processor* getConnectedContainer() const = 0;
    virtual Processor* getOriginalModulator() const = 0;
};

} // namespace quor
