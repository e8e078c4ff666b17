#include "components/multipage/factory/BoundedChildProcess.h"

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

int decodeStatus (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status);

    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);

    return -1;
}
} // namespace

BoundedChildProcess::Outcome BoundedChildProcess::run (const juce::StringArray& arguments, size_t maxOutputBytes,
                                                       const std::function<bool()>& shouldStop)
{
    Outcome outcome;

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return outcome;

    int fds[2];

    if (pipe2 (fds, O_CLOEXEC) != 0)
        return outcome;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    Argv argv (arguments);
    pid_t pid = -1;
    const auto error = posix_spawnp (&pid, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (fds[1]);

    if (error != 0)
    {
        close (fds[0]);
        return outcome;
    }

    outcome.started = true;
    juce::MemoryOutputStream kept;
    char buffer[4096];
    bool open = true;

    while (open)
    {
        if (shouldStop != nullptr && shouldStop())
        {
            kill (pid, SIGKILL);
            outcome.stopped = true;
            break;
        }

        pollfd pfd { fds[0], POLLIN, 0 };
        const auto ready = poll (&pfd, 1, 50);

        if (ready < 0 && errno != EINTR)
            break;

        if (ready <= 0)
            continue;

        const auto n = read (fds[0], buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            open = false;
            break;
        }

        // Everything is read so the program never blocks on a full pipe; only the first bytes are kept.
        const auto room = maxOutputBytes > kept.getDataSize() ? maxOutputBytes - kept.getDataSize() : 0;
        kept.write (buffer, juce::jmin (room, (size_t) n));

        if ((size_t) n > room)
            outcome.truncated = true;
    }

    close (fds[0]);

    // The output is closed; the program may still run (it closed its streams or forked).
    int status = 0;

    for (;;)
    {
        const auto r = waitpid (pid, &status, WNOHANG);

        if (r == pid)
        {
            outcome.exitCode = decodeStatus (status);
            break;
        }

        if (r < 0 && errno != EINTR)
            break;

        if (! outcome.stopped && shouldStop != nullptr && shouldStop())
        {
            kill (pid, SIGKILL);
            outcome.stopped = true;
        }

        if (outcome.stopped)
        {
            waitpid (pid, &status, 0);
            outcome.exitCode = decodeStatus (status);
            break;
        }

        juce::Thread::sleep (2);
    }

    outcome.output = juce::String::fromUTF8 ((const char*) kept.getData(), (int) kept.getDataSize());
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
