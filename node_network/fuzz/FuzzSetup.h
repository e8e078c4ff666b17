#pragma once

#include "node_network/core/DspNetwork.h"
#include "tools/fuzz/JuceRuntime.h"

namespace nodeflow::fuzz
{

/** What every network fuzz run needs once: JUCE with its message manager, and no log
    lines or creation-error windows (the fuzzer reads failures from the results). */
inline void setUpOnce()
{
    struct Quiet : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    quor::fuzz::keepJuceRuntime();
    static Quiet quiet;
    juce::Logger::setCurrentLogger (&quiet);
    DspNetwork::setCreationErrorFunction ([] (const juce::String&) {});
}

/** The monophonic network a run's tree builds, with two channels, prepared for blocks of 32
    at 48 kHz. A node that refuses to prepare is one of the input's allowed outcomes. */
inline DspNetwork::Ptr buildPreparedNetwork (NetworkHolder& holder, const juce::ValueTree& tree)
{
    DspNetwork::Ptr network = new DspNetwork (holder, tree, false);
    network->setNumChannels (2);

    try
    {
        network->prepareToPlay (48000.0, 32.0);
    }
    catch (const Error&)
    {
    }

    return network;
}

/** Delivers what a run posted to the message thread (deferred clean-ups, listener
    registrations), so that messages do not pile up across runs. */
inline void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

} // namespace nodeflow::fuzz
