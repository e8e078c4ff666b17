#include "components/multipage/factory/BoundedChildProcess.h"

#include "scripting/api_objects/HttpTransfer.h"
#include "tools/platform/ProcessGroupChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quor::multipage
{

juce::StringArray BoundedChildProcess::splitCommandLine (const juce::String& commandLine)
{
    juce::StringArray words;
    juce::String current;
    bool inWord = false;
    juce::juce_wchar quote = 0;

    for (auto p = commandLine.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
            else if (c == '\\' && quote == '"' && ! p.isEmpty() && (*p == '"' || *p == '\\'))
                current << p.getAndAdvance();
            else
                current << c;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
            inWord = true;
        }
        else if (c == '\\' && ! p.isEmpty())
        {
            current << p.getAndAdvance();
            inWord = true;
        }
        else if (juce::CharacterFunctions::isWhitespace (c))
        {
            if (inWord)
                words.add (current);

            current.clear();
            inWord = false;
        }
        else
        {
            current << c;
            inWord = true;
        }
    }

    if (inWord)
        words.add (current);

    return words;
}

namespace
{
struct Argv
{
    explicit Argv (const juce::StringArray& arguments)
    {
        for (const auto& a : arguments)
            texts.push_back (a.toStdString());

        for (auto& t : texts)
            pointers.push_back (t.data());

        pointers.push_back (nullptr);
    }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

} // namespace

BoundedChildProcess::Outcome BoundedChildProcess::run (const juce::StringArray& arguments, size_t maxOutputBytes,
                                                       const std::function<bool()>& shouldStop)
{
    Outcome outcome;

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return outcome;

    // Its own process group: a stop ends the program and everything it started.
    ProcessGroupChild child;

    if (! child.start (arguments))
        return outcome;

    juce::MemoryOutputStream kept;
    char buffer[4096];
    bool outputOpen = true;

    auto keep = [&] (int n)
    {
        // Everything is read so the program never blocks on a full pipe; only the first bytes are kept.
        const auto room = maxOutputBytes > kept.getDataSize() ? maxOutputBytes - kept.getDataSize() : 0;
        kept.write (buffer, juce::jmin (room, (size_t) n));

        if ((size_t) n > room)
            outcome.truncated = true;
    };

    for (;;)
    {
        if (shouldStop != nullptr && shouldStop())
        {
            child.endGroup();
            outcome.stopped = true;
            break;
        }

        const auto n = outputOpen ? child.readOutputFor (buffer, (int) sizeof (buffer), 50) : -1;

        if (n > 0)
        {
            keep (n);
            continue;
        }

        if (n == 0)
            outputOpen = false;

        // The task ends when the program ends, not when its output does: a program that leaves a
        // child behind (a daemon) may hold the pipe open for ever.
        if (child.hasExited())
        {
            for (int drained = 0; outputOpen && drained < 64; ++drained)
            {
                const auto rest = child.readOutputFor (buffer, (int) sizeof (buffer), 0);

                if (rest <= 0)
                    break;

                keep (rest);
            }

            break;
        }

        if (! outputOpen)
            child.waitForExit (50);
    }

    // The program is gone (or was stopped); whatever it left in its group ends with it.
    child.endGroup (200);
    outcome.started = true;
    outcome.endedProcesses = child.getEndedCount();
    outcome.exitCode = outcome.stopped ? 128 + SIGTERM : child.getExitCode();

    if (outcome.stopped && child.hasExited())
        outcome.exitCode = child.getExitCode();

    // The program's bytes may be anything: invalid UTF-8 becomes U+FFFD, never an over-read.
    outcome.output = HttpTransfer::toText (kept.getData(), kept.getDataSize());
    return outcome;
}

bool BoundedChildProcess::launchDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    Argv argv (arguments);
    pid_t pid = -1;
    const auto error = posix_spawnp (&pid, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        return false;

    // Reap the program when it ends, so it leaves no zombie behind.
    std::thread ([pid] {
        int status = 0;
        while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();

    return true;
}

} // namespace quor::multipage
