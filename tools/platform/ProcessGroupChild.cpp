#include "tools/platform/ProcessGroupChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <dirent.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quor
{

namespace
{
constexpr int pollIntervalMs = 50;
constexpr int killWaitMs = 1000;
constexpr int launcherMarginMs = 2000; // for the launcher's own walks of /proc on a loaded machine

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

/** The launcher's work, in the forked child: only async-signal-safe calls (raw system calls,
    no allocation, no locks), since the owner has other threads. Its tables are static: after the
    fork they are the launcher's own copies. */
namespace launcher
{
constexpr int maxProcesses = 16384;
constexpr int leftoverGraceMs = 200; // for what the program left running when it exited
constexpr int reportFdNumber = 3;

struct ProcessTable
{
    int pid[maxProcesses];
    int parent[maxProcesses];
    int parentIndex[maxProcesses];
    bool isDescendant[maxProcesses];
    int count;
};

ProcessTable table;
int ended[maxProcesses];
int numEnded = 0;
pid_t programPid = 0;
int programStatus = 0;
bool programDone = false;

long long nowMs()
{
    timespec t {};
    ::clock_gettime (CLOCK_MONOTONIC, &t);
    return (long long) t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void sleepMs (int ms)
{
    timespec t { 0, (long) ms * 1000000L };
    ::nanosleep (&t, nullptr);
}

void reapChildren()
{
    for (;;)
    {
        int status = 0;
        const auto r = ::waitpid (-1, &status, WNOHANG);

        if (r <= 0)
            return;

        if (r == programPid)
        {
            programStatus = status;
            programDone = true;
        }
    }
}

/** The parent id of a live process from /proc/<pid>/stat; false for zombies and unreadable ones. */
bool readParent (const char* pidText, int& parent)
{
    char path[64] = "/proc/";
    size_t n = 6;

    for (const char* p = pidText; *p != 0 && n < sizeof (path) - 8; ++p)
        path[n++] = *p;

    for (const char* p = "/stat"; *p != 0; ++p)
        path[n++] = *p;

    path[n] = 0;
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    char text[1024];
    const auto got = ::read (fd, text, sizeof (text) - 1);
    ::close (fd);

    if (got <= 0)
        return false;

    text[got] = 0;
    const char* nameEnd = nullptr;

    for (const char* p = text; *p != 0; ++p)
        if (*p == ')')
            nameEnd = p;

    // After the name: " state parent ..."
    if (nameEnd == nullptr || nameEnd[1] != ' ' || nameEnd[2] == 0 || nameEnd[3] != ' ')
        return false;

    if (nameEnd[2] == 'Z' || nameEnd[2] == 'X')
        return false;

    parent = 0;

    for (const char* p = nameEnd + 4; *p >= '0' && *p <= '9'; ++p)
        parent = parent * 10 + (*p - '0');

    return true;
}

/** Fills the table with the live processes whose parent chain leads to this one. */
void listDescendants()
{
    table.count = 0;
    const int dir = ::open ("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (dir < 0)
        return;

    alignas (8) char buffer[8192];

    for (;;)
    {
        const auto got = ::syscall (SYS_getdents64, dir, buffer, sizeof (buffer));

        if (got <= 0)
            break;

        for (long offset = 0; offset < got;)
        {
            struct Entry { unsigned long long ino; long long off; unsigned short reclen; unsigned char type; char name[1]; };
            const auto* e = reinterpret_cast<const Entry*> (buffer + offset);
            offset += e->reclen;

            if (e->name[0] < '1' || e->name[0] > '9' || table.count >= maxProcesses)
                continue;

            int pid = 0;
            bool numeric = true;

            for (const char* p = e->name; *p != 0; ++p)
            {
                numeric = numeric && *p >= '0' && *p <= '9';
                pid = pid * 10 + (*p - '0');
            }

            int parent = 0;

            if (numeric && readParent (e->name, parent))
            {
                table.pid[table.count] = pid;
                table.parent[table.count] = parent;
                ++table.count;
            }
        }
    }

    ::close (dir);
    const int self = (int) ::getpid();

    for (int i = 0; i < table.count; ++i)
    {
        table.parentIndex[i] = -1;
        table.isDescendant[i] = table.parent[i] == self;

        for (int j = 0; j < table.count && table.parentIndex[i] < 0; ++j)
            if (table.pid[j] == table.parent[i])
                table.parentIndex[i] = j;
    }

    for (bool grew = true; grew;)
    {
        grew = false;

        for (int i = 0; i < table.count; ++i)
        {
            if (! table.isDescendant[i] && table.parentIndex[i] >= 0 && table.isDescendant[table.parentIndex[i]])
                grew = table.isDescendant[i] = true;
        }
    }
}

bool wasEnded (int pid)
{
    for (int i = 0; i < numEnded; ++i)
        if (ended[i] == pid)
            return true;

    return false;
}

/** Signals every live descendant (with SIGTERM only those not asked before); how many are left. */
int signalDescendants (int sig)
{
    reapChildren();
    listDescendants();
    int live = 0;

    for (int i = 0; i < table.count; ++i)
    {
        if (! table.isDescendant[i])
            continue;

        ++live;
        const auto pid = table.pid[i];
        const bool first = ! wasEnded (pid);

        if (first && numEnded < maxProcesses)
            ended[numEnded++] = pid;

        if (sig != SIGTERM || first)
        {
            ::kill (pid, sig);

            if (sig == SIGTERM)
                ::kill (pid, SIGCONT); // a stopped process sees its SIGTERM only when it goes on
        }
    }

    return live;
}

/** SIGTERM to every descendant, SIGKILL to what is left after the grace time, until none is left. */
void endDescendants (int graceMs)
{
    const auto termDeadline = nowMs() + graceMs;

    while (signalDescendants (SIGTERM) > 0 && nowMs() < termDeadline)
        sleepMs (5);

    const auto killDeadline = nowMs() + killWaitMs;

    while (signalDescendants (SIGKILL) > 0 && nowMs() < killDeadline)
        sleepMs (2);

    reapChildren();
}

/** Leads the group, runs the program as its child, and ends all it started before it exits. */
[[noreturn]] void run (char* const* argv, int ownerPid, bool endLeftovers, int inputFd, int outputTarget, int errorTarget, int execErrorFd, int reportFd)
{
    ::setpgid (0, 0);
    ::prctl (PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

    sigset_t waited;
    sigemptyset (&waited);

    for (auto s : { SIGTERM, SIGINT, SIGHUP, SIGCHLD })
        sigaddset (&waited, s);

    ::sigprocmask (SIG_SETMASK, &waited, nullptr);
    ::signal (SIGCHLD, SIG_DFL);
    ::signal (SIGPIPE, SIG_IGN);

    programPid = ::fork();

    if (programPid == 0)
    {
        if (inputFd >= 0)
            ::dup2 (inputFd, STDIN_FILENO);

        ::dup2 (outputTarget, STDOUT_FILENO);
        ::dup2 (errorTarget, STDERR_FILENO);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        ::signal (SIGPIPE, SIG_DFL);
        ::signal (SIGTERM, SIG_DFL);

        ::execvp (argv[0], argv);
        const int error = errno;
        [[maybe_unused]] const auto written = ::write (execErrorFd, &error, sizeof (error));
        ::_exit (127);
    }

    if (programPid < 0)
    {
        const int error = errno;
        [[maybe_unused]] const auto written = ::write (execErrorFd, &error, sizeof (error));
        ::_exit (127);
    }

    // The owner reads the program's id once the start is known to have worked (the exec pipe
    // closes only after this write).
    const int programId = (int) programPid;
    [[maybe_unused]] const auto sent = ::write (reportFd, &programId, sizeof (programId));

    // Keep only the report pipe: the launcher must not hold the program's output open, nor
    // anything else of its owner's.
    if (inputFd >= 0)
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2 (inputFd, fd);

    if (reportFd != reportFdNumber)
    {
        ::dup2 (reportFd, reportFdNumber);
        reportFd = reportFdNumber;
    }

    if (::syscall (SYS_close_range, reportFdNumber + 1, ~0U, 0) != 0)
        for (int fd = reportFdNumber + 1; fd < 65536; ++fd)
            ::close (fd);

    int graceMs = ProcessGroupChild::defaultGraceMs;

    for (;;)
    {
        siginfo_t info {};
        const timespec tick { 0, 100 * 1000000L }; // how often it looks whether its owner is still there
        const auto received = ::sigtimedwait (&waited, &info, &tick);
        reapChildren();

        if (received == SIGTERM || received == SIGINT || received == SIGHUP)
        {
            // The owner's stop carries its grace time.
            if (info.si_code == SI_QUEUE && info.si_value.sival_int >= 0)
                graceMs = info.si_value.sival_int;

            break;
        }

        if (programDone)
        {
            graceMs = endLeftovers ? leftoverGraceMs : -1;
            break;
        }

        if ((int) ::getppid() != ownerPid)
            break; // the owner is gone: nothing would end the program
    }

    if (graceMs >= 0)
        endDescendants (graceMs);

    const int count = numEnded;
    [[maybe_unused]] const auto written = ::write (reportFd, &count, sizeof (count));

    if (! programDone)
        ::_exit (128 + SIGTERM);

    ::_exit (WIFEXITED (programStatus) ? WEXITSTATUS (programStatus) : 128 + WTERMSIG (programStatus));
}
} // namespace launcher
} // namespace

ProcessGroupChild::~ProcessGroupChild()
{
    endGroup();

    if (outputFd >= 0)
        ::close (outputFd);

    if (reportFd >= 0)
        ::close (reportFd);
}

bool ProcessGroupChild::start (const juce::StringArray& commandLine, Streams streams, Leftovers leftovers)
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

    int fds[2], execFds[2], reportFds[2];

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

    if (::pipe2 (reportFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        for (auto fd : { fds[0], fds[1], execFds[0], execFds[1] })
            ::close (fd);

        return false;
    }

    // Read and write: it is the standard input, and the stream the pipe does not carry.
    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    const int outputTarget = streams == Streams::errorsOnly ? devNull : fds[1];
    const int errorTarget = streams == Streams::outputOnly ? devNull : fds[1];

    if (devNull < 0 && streams != Streams::outputAndErrors)
    {
        for (auto fd : { fds[0], fds[1], execFds[0], execFds[1], reportFds[0], reportFds[1] })
            ::close (fd);

        return false;
    }

    const int owner = (int) ::getpid();
    const auto child = ::fork();

    // Only async-signal-safe calls in the launcher: the parent has other threads.
    if (child == 0)
        launcher::run (argv.data(), owner, leftovers == Leftovers::endWithTheProgram, devNull, outputTarget, errorTarget, execFds[1], reportFds[1]);

    ::close (fds[1]);
    ::close (execFds[1]);
    ::close (reportFds[1]);

    if (devNull >= 0)
        ::close (devNull);

    if (child < 0)
    {
        ::close (fds[0]);
        ::close (execFds[0]);
        ::close (reportFds[0]);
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
        ::close (reportFds[0]);
        return false;
    }

    // Also here, so the group exists before anyone signals it (the child may not have run yet).
    ::setpgid (child, child);
    int programId = 0;

    if (::read (reportFds[0], &programId, sizeof (programId)) == (ssize_t) sizeof (programId))
        programPid.store (programId);

    outputFd = fds[0];
    reportFd = reportFds[0];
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

    // Written by the launcher before it exited; nothing there when it was killed.
    int count = 0;

    if (reportFd >= 0 && ::read (reportFd, &count, sizeof (count)) == (ssize_t) sizeof (count))
        endedCount.store (count);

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
    graceMs = juce::jmax (0, graceMs);

    if (reap (false))
    {
        if (! isGroupRunning (groupId))
            return true;

        // The launcher is gone (killed from outside): end what is left of its group directly.
        ::kill (-groupId, SIGTERM);

        if (waitUntilGroupEnds (graceMs))
            return true;

        ::kill (-groupId, SIGKILL);
        return waitUntilGroupEnds (killWaitMs);
    }

    // The launcher ends every descendant, also those in sessions of their own, and then itself.
    sigval grace {};
    grace.sival_int = graceMs;
    ::sigqueue ((pid_t) groupId, SIGTERM, grace);

    if (waitUntilGroupEnds (graceMs + killWaitMs + launcherMarginMs))
        return true;

    // A launcher that does not end (stopped by a debugger) is killed with its group.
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
