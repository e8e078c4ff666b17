#include "tools/platform/ProcessGroupChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quor
{

namespace
{
constexpr int pollIntervalMs = 50;
constexpr int killWaitMs = 1000;

void sleepBriefly()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

/** The state letter and the group id of a /proc/<pid>/stat line; false when unreadable. */
bool readStat (const juce::File& statFile, char& state, int& groupId)
{
    const auto text = statFile.loadFileAsString();
    const auto afterName = text.lastIndexOfChar (')');

    if (afterName < 0)
        return false;

    // After the name: state, parent id, group id.
    const auto fields = juce::StringArray::fromTokens (text.substring (afterName + 1).trim(), " ", {});

    if (fields.size() < 3 || fields[0].isEmpty())
        return false;

    state = (char) fields[0][0];
    groupId = fields[2].getIntValue();
    return true;
}
} // namespace

ProcessGroupChild::~ProcessGroupChild()
{
    endGroup();

    if (outputFd >= 0)
        ::close (outputFd);
}

bool ProcessGroupChild::start (const juce::StringArray& commandLine, Streams streams)
{
    if (commandLine.isEmpty() || pid.load() != 0)
        return false;

    std::vector<std::string> arguments;

    for (const auto& a : commandLine)
        arguments.push_back (a.toStdString());

    std::vector<char*> argv;

    for (auto& a : arguments)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    int fds[2], execFds[2];

    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    // Closed by a successful exec; a failed one writes its errno here, so a program that is
    // not there is a failed start, not a program that exits with 127.
    if (::pipe2 (execFds, O_CLOEXEC) != 0)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return false;
    }

    // Read and write: it is the standard input, and the stream the pipe does not carry.
    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    const int outputTarget = streams == Streams::errorsOnly ? devNull : fds[1];
    const int errorTarget = streams == Streams::outputOnly ? devNull : fds[1];

    if (devNull < 0 && streams != Streams::outputAndErrors)
    {
        for (auto fd : { fds[0], fds[1], execFds[0], execFds[1] })
            ::close (fd);

        return false;
    }

    const auto child = ::fork();

    if (child == 0)
    {
        // Only async-signal-safe calls from here on: the parent has other threads.
        ::setpgid (0, 0);

        if (devNull >= 0)
            ::dup2 (devNull, STDIN_FILENO);

        ::dup2 (outputTarget, STDOUT_FILENO);
        ::dup2 (errorTarget, STDERR_FILENO);

        sigset_t all;
        sigemptyset (&all);
        ::sigprocmask (SIG_SETMASK, &all, nullptr);
        ::signal (SIGPIPE, SIG_DFL);
        ::signal (SIGTERM, SIG_DFL);

        ::execvp (argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write (execFds[1], &error, sizeof (error));
        ::_exit (127);
    }

    ::close (fds[1]);
    ::close (execFds[1]);

    if (devNull >= 0)
        ::close (devNull);

    if (child < 0)
    {
        ::close (fds[0]);
        ::close (execFds[0]);
        return false;
    }

    int execError = 0;
    ssize_t got = 0;

    do
        got = ::read (execFds[0], &execError, sizeof (execError));
    while (got < 0 && errno == EINTR);

    ::close (execFds[0]);

    if (got > 0)
    {
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        ::close (fds[0]);
        return false;
    }

    // Also here, so the group exists before anyone signals it (the child may not have run yet).
    ::setpgid (child, child);
    outputFd = fds[0];
    pid.store ((int) child);
    return true;
}

int ProcessGroupChild::readOutput (void* destination, int maxBytes)
{
    if (outputFd < 0 || maxBytes <= 0)
        return 0;

    for (;;)
    {
        // Once the group is ended, what is left in the pipe is still handed out, without waiting.
        const bool groupEnded = ended.load();
        pollfd p { outputFd, POLLIN, 0 };
        const auto ready = ::poll (&p, 1, groupEnded ? 0 : pollIntervalMs);

        if (ready < 0)
        {
            if (errno == EINTR)
                continue;

            return 0;
        }

        if (ready == 0)
        {
            if (groupEnded)
                return 0;

            continue;
        }

        const auto n = ::read (outputFd, destination, (size_t) maxBytes);

        if (n > 0)
            return (int) n;

        if (n < 0 && errno == EINTR)
            continue;

        return 0;
    }
}

int ProcessGroupChild::readOutputFor (void* destination, int maxBytes, int timeoutMs)
{
    if (outputFd < 0 || maxBytes <= 0)
        return 0;

    for (;;)
    {
        pollfd p { outputFd, POLLIN, 0 };
        const auto ready = ::poll (&p, 1, ended.load() ? 0 : juce::jmax (0, timeoutMs));

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready < 0)
            return 0;

        if (ready == 0)
            return ended.load() ? 0 : -1;

        const auto n = ::read (outputFd, destination, (size_t) maxBytes);

        if (n < 0 && errno == EINTR)
            continue;

        return n > 0 ? (int) n : 0;
    }
}

bool ProcessGroupChild::reap (bool block)
{
    const std::lock_guard<std::mutex> sl (reapMutex);

    if (reaped.load() || pid.load() == 0)
        return true;

    int status = 0;
    const auto r = ::waitpid ((pid_t) pid.load(), &status, block ? 0 : WNOHANG);

    if (r == 0)
        return false;

    if (r > 0)
        exitCode.store (WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status));

    reaped.store (true);
    return true;
}

bool ProcessGroupChild::hasExited()
{
    return reap (false);
}

bool ProcessGroupChild::waitForExit (int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! reap (false))
    {
        if (timeoutMs >= 0 && (int) (juce::Time::getMillisecondCounter() - start) >= timeoutMs)
            return false;

        sleepBriefly();
    }

    return true;
}

bool ProcessGroupChild::waitUntilGroupEnds (int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        const bool programGone = reap (false);

        if (programGone && ! isGroupRunning (pid.load()))
            return true;

        if ((int) (juce::Time::getMillisecondCounter() - start) >= timeoutMs)
            return false;

        sleepBriefly();
    }
}

bool ProcessGroupChild::endGroup (int graceMs)
{
    const auto groupId = pid.load();

    if (groupId == 0)
        return true;

    ended.store (true);

    if (reap (false) && ! isGroupRunning (groupId))
        return true;

    ::kill (-groupId, SIGTERM);

    if (waitUntilGroupEnds (juce::jmax (0, graceMs)))
        return true;

    ::kill (-groupId, SIGKILL);
    return waitUntilGroupEnds (killWaitMs);
}

bool ProcessGroupChild::isGroupRunning (int groupId)
{
    if (groupId <= 0)
        return false;

    if (::kill (-groupId, 0) != 0 && errno == ESRCH)
        return false;

    // The group still has members; those that only wait to be reaped do not count.
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();

        if (! name.containsOnly ("0123456789"))
            continue;

        char state = 0;
        int group = 0;

        if (readStat (entry.getFile().getChildFile ("stat"), state, group) && group == groupId && state != 'Z' && state != 'X')
            return true;
    }

    return false;
}

} // namespace quor
