#pragma once

// For fuzz programs whose readers report refusals to juce::Logger: the lines of millions of
// inputs would slow the run and bury its findings.

#include <juce_core/juce_core.h>

namespace quor::fuzz
{
/** Makes a logger that drops every line the current one (once per process is enough). */
inline void silenceLog()
{
    struct SilentLogger : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    static SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
}
} // namespace quor::fuzz
