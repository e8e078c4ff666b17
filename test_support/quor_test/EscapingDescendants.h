#pragma once

#include "quor_test/PollUntil.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>

namespace quor::test
{

/** Shell commands whose descendants try to outlive a stop: one in a session of its own, one
    behind a double fork, ones that ignore SIGTERM, and a plain long command. "{m}" stands for a
    unique number of seconds (see uniqueSleepMarker), so every process of a case carries it as an
    argument and can be found in /proc. Each command keeps running until it is stopped; none
    holds a single quote, so it fits in a quoted word of a command line.
    One table for every starter that runs programs through ProcessGroupChild. */
struct EscapingCase
{
    const char* name;
    const char* shellCommand;
    int numMarked; ///< how many processes carry the marker (the shell among them) once it is under way
};

inline constexpr EscapingCase escapingCases[] = {
    { "a new session", "setsid sleep {m} & sleep {m}", 3 },
    { "a double fork", "(sleep {m} &) & sleep {m}", 3 },
    { "a new session that ignores SIGTERM", "trap \"\" TERM; setsid sleep {m} & sleep {m}", 3 },
    { "a child that ignores SIGTERM", "trap \"\" TERM; sleep {m}", 2 },
    { "a plain long command", "sleep {m}", 1 },
};

/** A number of seconds, 300 and a unique fraction: long enough that only a stop ends it. */
inline juce::String uniqueSleepMarker()
{
    return "300." + juce::String (100000 + juce::Random::getSystemRandom().nextInt (800000));
}

inline juce::String withMarker (const EscapingCase& c, const juce::String& marker)
{
    return juce::String (c.shellCommand).replace ("{m}", marker);
}

/** The ids of the running processes (zombies left out) whose command line holds the word. */
inline juce::Array<int> processesWithArgument (const juce::String& word)
{
    juce::Array<int> found;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();

        if (! folder.getFileName().containsOnly ("0123456789"))
            continue;

        juce::MemoryBlock cmdline;
        folder.getChildFile ("cmdline").loadFileAsData (cmdline);
        const auto stat = folder.getChildFile ("stat").loadFileAsString();
        const auto state = stat.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1);

        // The arguments are separated by zero bytes.
        for (size_t i = 0; i < cmdline.getSize(); ++i)
            if (cmdline[i] == 0)
                cmdline[i] = ' ';

        if (state.isNotEmpty() && state != "Z" && juce::StringArray::fromTokens (cmdline.toString(), " ", "").contains (word))
            found.add (folder.getFileName().getIntValue());
    }

    return found;
}

/** A unique marker that, when it goes, kills what a failed case left behind carrying it, so
    nothing outlives the test. */
struct SleepMarker
{
    const juce::String text = uniqueSleepMarker();

    ~SleepMarker()
    {
        for (auto pid : processesWithArgument (text))
            ::kill (pid, SIGKILL);
    }

    /** Whether as many processes carry the marker as the case makes (or more, while a shell forks). */
    bool allUnderWay (const EscapingCase& c) const { return processesWithArgument (text).size() >= c.numMarked; }
    bool anyLeft() const { return ! processesWithArgument (text).isEmpty(); }
};

} // namespace quor::test
