#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Collects the lines written to juce::Logger (from any thread) while it exists, and
    restores the previous logger afterwards. */
class CapturedLog : public juce::Logger
{
public:
    CapturedLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& m) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (m);
    }

    /** True when a line contains the text. */
    bool contains (const juce::String& text) const
    {
        const juce::ScopedLock sl (lock);

        for (const auto& l : lines)
            if (l.contains (text))
                return true;

        return false;
    }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

private:
    juce::Logger* const previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

} // namespace quor::test
