#pragma once

// An outside program that runs beside a test (a local server, a clipboard reader, an input
// tool) and is read while it runs.

#include "tools/platform/ProcessGroupChild.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quor::test
{

/** Starts a program in a process group of its own (ProcessGroupChild: only async-signal-safe
    calls between its fork and exec) and collects its output on a thread of its own, so the
    program never blocks on a full pipe and the test can wait for a line, such as the port a
    server listens on. Every wait is bounded.

    The destructor (or end) ends the program's whole group, what it started included, and
    waits for the reading thread.

    Threads: start, end and the destructor on the owner's thread; the waits and queries on
    any thread. */
class BackgroundProgram
{
public:
    using Streams = ProcessGroupChild::Streams;

    BackgroundProgram() = default;
    ~BackgroundProgram();

    /** Starts the program (see ProcessGroupChild::start); empty arguments are left out. What it
        leaves running when it exits (a daemon such as xclip's server of a selection) outlives it,
        and what of that is still in its group ends with end(). False when it could not be
        started, or when this object already started one. */
    bool start (const juce::StringArray& commandLine, Streams streams = Streams::outputAndErrors);

    /** Waits until a whole line of the output passes the test and returns it (without its line
        end); an empty string when no such line came within the time or the output ended. */
    juce::String waitForLine (const std::function<bool (const juce::String&)>& matches, int timeoutMs);

    /** The port a local server says it listens on: the number after "port " in the first line
        that has it, or a first line that is only a number. 0 when none came within the time. */
    int waitForPort (int timeoutMs = 10000);

    /** What the program has written so far. */
    juce::String getOutput() const;

    /** True while the program runs or its output is still open (a process it left behind can
        hold it): once false, getOutput has everything. */
    bool isRunning();

    /** Waits up to the time for the program to exit and its output to end. */
    bool waitForExit (int timeoutMs);

    /** The exit status once the program exited (a signal gives 128 + its number). */
    int getExitCode() const noexcept { return child.getExitCode(); }

    /** The id of the program and of its group; 0 before a start. */
    int getProcessId() const noexcept { return child.getProcessId(); }

    /** Ends the program's whole group and waits for the reading thread; nothing to do when
        nothing runs. */
    void end();

private:
    void readToTheEnd();
    bool hasOutputEnded() const;

    ProcessGroupChild child;
    std::thread reader;
    std::atomic<bool> started { false };
    mutable std::mutex lock;
    std::condition_variable changed;
    std::string output;
    bool outputEnded = false;

    JUCE_DECLARE_NON_COPYABLE (BackgroundProgram)
};

} // namespace quor::test
