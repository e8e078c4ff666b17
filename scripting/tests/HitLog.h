#pragma once

#include <juce_core/juce_core.h>

namespace quor::script_processor_test
{

/** The calls a test script made to its native "Test.hit()", in call order. The script
    thread adds while the test thread reads, so every access holds the log's lock. */
template <typename Hit>
class HitLog
{
public:
    void add (Hit h)
    {
        const juce::ScopedLock sl (lock);
        hits.add (std::move (h));
    }

    juce::Array<Hit> all() const
    {
        const juce::ScopedLock sl (lock);
        return hits;
    }

    /** The hits whose name is the given one, in call order. */
    juce::Array<Hit> named (const juce::String& name) const
    {
        const juce::ScopedLock sl (lock);
        juce::Array<Hit> result;

        for (auto& h : hits)
            if (h.name == name)
                result.add (h);

        return result;
    }

    void clear()
    {
        const juce::ScopedLock sl (lock);
        hits.clear();
    }

private:
    juce::CriticalSection lock;
    juce::Array<Hit> hits;
};

} // namespace quor::script_processor_test
