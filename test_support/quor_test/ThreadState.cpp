/*
 * Reads a thread's state from /proc and offers a wait that keeps its caller runnable, so one
 * thread can tell that another has blocked.
 */
#include "quor_test/ThreadState.h"

#include "quor_test/HangGuard.h"

#include <chrono>
#include <thread>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace quor::test
{

int currentKernelThreadId() noexcept
{
    return (int) ::syscall (SYS_gettid);
}

bool isThreadAsleep (int kernelThreadId)
{
    std::ifstream in ("/proc/self/task/" + std::to_string (kernelThreadId) + "/stat");
    const std::string stat ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    // "tid (name) S ...": the name may hold spaces and brackets, the state follows the last ')'.
    const auto close = stat.rfind (')');

    // A thread that has ended has no stat file, so the text is empty and the answer false. In "7
    // (a) b) S" the last ')' is at 7 and the state at 9.
    if (close == std::string::npos || close + 2 >= stat.size())
        return false;

    const char state = stat[close + 2];
    return state == 'S' || state == 'D';
}

bool waitWhileOthersRun (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (hangTimeoutMs);

    // Tested before the deadline, so a condition that already holds gives true.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::yield();
    }

    return true;
}

} // namespace quor::test
