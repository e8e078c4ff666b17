#pragma once

#include "node_network/core/DspNetwork.h"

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

    static juce::ScopedJuceInitialiser_GUI juceInit;
    static Quiet quiet;
    juce::Logger::setCurrentLogger (&quiet);
    DspNetwork::setCreationErrorFunction ([] (const juce::String&) {});
}

/** Delivers what a run posted to the message thread (deferred clean-ups, listener
    registrations), so that messages do not pile up across runs. */
inline void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

} // namespace nodeflow::fuzz
