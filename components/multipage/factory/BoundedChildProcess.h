#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor::multipage
{

/** Runs a program with an argument list (never through a shell) and collects what it prints on
    standard output and standard error, with a cap on the kept bytes, and kills it when the caller
    asks to stop. The program runs under ProcessGroupChild's launcher: a stop, and the program's
    end, end everything it started, also processes that left for a session of their own. Used by the dialog's command-line task on its job thread.

    Thread contract: run() blocks the calling thread until the program has ended or was killed;
    shouldStop is polled on that thread at least every 50 ms. */
struct BoundedChildProcess
{
    struct Outcome
    {
        bool started = false;     ///< false when the program could not be started (not found, not executable)
        bool stopped = false;     ///< the caller asked to stop and the program was killed
        int exitCode = -1;        ///< the exit status, or 128 + the signal number
        juce::String output;      ///< the first maxOutputBytes bytes printed, as UTF-8
        bool truncated = false;   ///< more was printed than was kept
        int endedProcesses = 0;   ///< how many processes the stop (or the program's end) ended: the program when it still ran, and all it started
    };

    /** Splits a command line into words at white space; double and single quotes group words
        and are removed, a backslash escapes the next character outside single quotes. No
        variables, globs or other shell syntax are interpreted. */
    static juce::StringArray splitCommandLine (const juce::String& commandLine);

    static Outcome run (const juce::StringArray& arguments, size_t maxOutputBytes, const std::function<bool()>& shouldStop);

    /** Starts a program without waiting for it or reading its output (output goes nowhere); the
        ended program is reaped by a small background thread. Returns whether it started. */
    static bool launchDetached (const juce::StringArray& arguments);

    static constexpr size_t defaultMaxOutputBytes = 1u << 20;
};

} // namespace quor::multipage
