#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace quor
{

/** An outside program started under a small launcher of its own, so that ending it also ends
    every process it started (a shell's children, their children, also those that left the
    group for a session of their own): juce::ChildProcess ends only the program itself and
    leaves the rest running, and a kill of the process group misses a new session.

    The launcher is the forked child itself: it leads a new process group, makes itself the
    child subreaper (so every orphan of the program is handed to it, not to init), and runs the
    program as its own child. It ends every process whose parent chain leads to it (SIGTERM,
    SIGKILL to what is left after the grace time, both bounded) when it is asked to stop, when
    the program exits (what the program left running ends with it, unless the caller wants it
    to outlive the program) and when its owner is gone;
    then it exits with the program's status and reports how many processes it ended.

    The program's standard output and error arrive through one pipe (readOutput), or only
    one of them with the other sent to /dev/null; its standard input is /dev/null. endGroup asks
    the launcher to stop with the grace time and waits until no process of the group is left.
    The destructor ends the group the same way, so a program never outlives its owner.

    Threads: start, getExitCode and the destructor on the owner's thread; readOutput on one
    reading thread; endGroup and hasExited on any thread, also while another thread reads
    (the read then ends at once). The launcher is reaped under a mutex, by whichever thread sees
    it exit first.
*/
class ProcessGroupChild
{
public:
    /** How long the group gets to end after SIGTERM before it is killed. */
    static constexpr int defaultGraceMs = 1000;

    /** Which of the program's streams the pipe carries; what it does not carry goes to /dev/null. */
    enum class Streams
    {
        outputAndErrors,
        outputOnly,
        errorsOnly
    };

    ProcessGroupChild() = default;
    ~ProcessGroupChild();

    /** What the launcher does with the processes the program left running when it exits. */
    enum class Leftovers
    {
        endWithTheProgram, ///< they end before the program's exit is seen
        outliveTheProgram  ///< the launcher exits with the program and leaves them (a daemon the caller wants); endGroup then ends only those still in the group
    };

    /** Starts the program (the first entry, looked up on the PATH when it holds no "/")
        with the other entries as its arguments. False when it could not be started. */
    bool start (const juce::StringArray& commandLine, Streams streams = Streams::outputAndErrors,
                Leftovers leftovers = Leftovers::endWithTheProgram);

    /** Blocks until output arrives or the program's output ends; the number of bytes read,
        0 at the end. Once the group is ended it no longer waits: what is left in the pipe is
        still handed out, then 0. */
    int readOutput (void* destination, int maxBytes);

    /** Like readOutput, but waits at most timeoutMs: -1 when nothing arrived in that time (the
        caller can then ask whether the program exited: a program that leaves a child behind
        which holds the pipe open never ends the output). */
    int readOutputFor (void* destination, int maxBytes, int timeoutMs);

    /** Waits up to the time (-1: without a limit) for the program to exit (and with it what it
        left running). */
    bool waitForExit (int timeoutMs);

    /** The program's exit status once it exited (a signal gives 128 + its number), else 0. */
    int getExitCode() const noexcept { return exitCode.load(); }

    /** Ends the whole group (see the class comment); true when no process of it is left.
        Nothing to do before a start or after the group ended. */
    bool endGroup (int graceMs = defaultGraceMs);

    bool hasExited();

    /** How many processes the launcher ended (the program included when it still ran, and
        whatever it left running), known once the launcher exited; 0 before. */
    int getEndedCount() const noexcept { return endedCount.load(); }

    /** The launcher's process id, which is also the id of the group; 0 before a start. */
    int getProcessId() const noexcept { return pid.load(); }

    /** The program's own process id (a child of the launcher), for questions about the program
        itself such as its processor time; 0 before a start. */
    int getProgramId() const noexcept { return programPid.load(); }

    /** Whether any process of the group is still running (a zombie counts as ended). */
    static bool isGroupRunning (int groupId);

private:
    /** Reaps the launcher when it has exited (blocking: waits for it). */
    bool reap (bool block);
    bool waitUntilGroupEnds (int timeoutMs);

    std::atomic<int> pid { 0 };
    std::atomic<int> programPid { 0 };
    std::atomic<int> exitCode { 0 };
    std::atomic<int> endedCount { 0 };
    std::atomic<bool> reaped { false };
    std::atomic<bool> ended { false };
    int outputFd = -1;
    int reportFd = -1; // the launcher writes the number of processes it ended here
    std::mutex reapMutex;

    JUCE_DECLARE_NON_COPYABLE (ProcessGroupChild)
};

} // namespace quor
