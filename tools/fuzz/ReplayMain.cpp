// The main() of every fuzz target's replay program: the target's own source, built by any
// compiler without libFuzzer, fed each file named on the command line (a folder: every file
// below it, in name order) once, as libFuzzer runs the files it is given. The test command
// replays each target's seed folder and its saved findings this way, so a target that stops
// building, or a finding that comes back, fails the suite.
//
//   <target>-replay [-timeout=N] [-rss_limit_mb=N] <file or folder>...
//
// The target's default flags (tools/fuzz/FuzzTimeout.h) apply as under libFuzzer; the command
// line wins. An input that takes longer than the time-out in processor time (so a loaded
// machine does not stop a fast input), or a run whose peak memory passes the limit, ends the
// replay with the input's name. Missing paths and an empty replay are failures too.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{
// Sanitizer builds run several times slower than the builds the time-outs were chosen for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long slowBuildFactor = 8;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr long slowBuildFactor = 8;
 #else
constexpr long slowBuildFactor = 1;
 #endif
#else
constexpr long slowBuildFactor = 1;
#endif

char currentInput[4096] = "(none)";

void writeText (const char* text)
{
    auto ignored = ::write (2, text, std::strlen (text));
    (void) ignored;
}

void onTimeOut (int)
{
    writeText ("replay: time-out (processor time) in ");
    writeText (currentInput);
    writeText ("\n");
    std::_Exit (70);
}

struct Flags
{
    long timeoutSeconds = 1200; // libFuzzer's default
    long rssLimitMb = 2048;     // libFuzzer's default
    std::vector<std::string> paths;
};

bool readNumberFlag (const std::string& argument, const char* name, long& value)
{
    const std::string prefix = std::string ("-") + name + "=";

    if (argument.compare (0, prefix.size(), prefix) != 0)
        return false;

    value = std::strtol (argument.c_str() + prefix.size(), nullptr, 10);
    return true;
}

Flags readFlags (int argc, char** argv)
{
    Flags flags;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (readNumberFlag (argument, "timeout", flags.timeoutSeconds) || readNumberFlag (argument, "rss_limit_mb", flags.rssLimitMb))
            continue;

        if (! argument.empty() && argument[0] == '-')
            continue; // another libFuzzer flag: nothing to do for a replay

        flags.paths.push_back (argument);
    }

    return flags;
}

bool collectInputs (const std::string& path, std::vector<std::filesystem::path>& inputs)
{
    namespace fs = std::filesystem;
    std::error_code error;

    if (fs::is_regular_file (path, error))
    {
        inputs.emplace_back (path);
        return true;
    }

    if (! fs::is_directory (path, error))
    {
        std::fprintf (stderr, "replay: %s is neither a file nor a folder\n", path.c_str());
        return false;
    }

    std::vector<fs::path> found;

    for (const auto& entry : fs::recursive_directory_iterator (path, error))
        if (entry.is_regular_file())
            found.push_back (entry.path());

    std::sort (found.begin(), found.end());
    inputs.insert (inputs.end(), found.begin(), found.end());
    return true;
}

void startClock (long seconds)
{
    itimerval timer {};
    timer.it_value.tv_sec = seconds;
    ::setitimer (ITIMER_PROF, &timer, nullptr);
}

long peakMemoryMb()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}
} // namespace

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    const auto flags = readFlags (argc, argv);
    std::vector<std::filesystem::path> inputs;

    for (const auto& path : flags.paths)
        if (! collectInputs (path, inputs))
            return 2;

    if (inputs.empty())
    {
        std::fprintf (stderr, "replay: no inputs given\n");
        return 2;
    }

    const long timeout = flags.timeoutSeconds * slowBuildFactor;
    std::signal (SIGPROF, onTimeOut);

    for (const auto& input : inputs)
    {
        std::ifstream in (input, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        if (in.bad())
        {
            std::fprintf (stderr, "replay: %s can't be read\n", input.c_str());
            return 2;
        }

        std::snprintf (currentInput, sizeof (currentInput), "%s", input.c_str());

        if (timeout > 0)
            startClock (timeout);

        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
        startClock (0);

        if (flags.rssLimitMb > 0 && peakMemoryMb() > flags.rssLimitMb)
        {
            std::fprintf (stderr, "replay: peak memory %ld MB passed the limit of %ld MB in %s\n",
                          peakMemoryMb(), flags.rssLimitMb, currentInput);
            return 71;
        }
    }

    std::printf ("replay: %zu inputs, peak memory %ld MB\n", inputs.size(), peakMemoryMb());
    std::fflush (stdout);

    // As libFuzzer does, the process ends through exit(): what the targets made once for every
    // input (a temporary file, a folder of their own) is removed by its destructor, where an
    // end without destructors left it in the temporary folder after every run.
    std::exit (0);
}
