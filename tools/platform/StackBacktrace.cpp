/*
 * Collects the calling thread's return addresses with glibc, has glibc describe each one, and
 * rewrites each description with its C++ name demangled where that works.
 */
#include "tools/platform/StackBacktrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <vector>

namespace quor
{

namespace
{
/** "module(mangled+0x12) [0xaddr]" becomes "name [module]" when the name demangles. */
juce::String describeFrame (const char* symbol)
{
    const juce::String text (symbol);
    const auto open = text.indexOfChar ('(');
    // The search starts at the bracket, so a plus sign in the module's path is not taken for the
    // offset's.
    const auto plus = text.indexOfChar (open, '+');
    const auto module = text.substring (0, juce::jmax (0, open));

    // An empty name, as in "lib.so(+0x1f)", keeps the whole text, since the offset is then the
    // useful part.
    if (open < 0 || plus <= open + 1)
        return text;

    const auto mangled = text.substring (open + 1, plus);
    int status = 0;
    // A plain C name does not demangle: the status is then not 0 and the name is shown as it
    // stands.
    char* demangled = abi::__cxa_demangle (mangled.toRawUTF8(), nullptr, nullptr, &status);
    const juce::String name (status == 0 && demangled != nullptr ? juce::String (demangled) : mangled);
    std::free (demangled);
    return name + " [" + module + "]";
}
} // namespace

juce::String getStackBacktrace (int maxFrames)
{
    std::vector<void*> frames ((size_t) juce::jlimit (1, 256, maxFrames) + 1);
    const int numFrames = backtrace (frames.data(), (int) frames.size());
    char** symbols = backtrace_symbols (frames.data(), numFrames);

    if (symbols == nullptr)
        return {};

    juce::String trace;

    // Frame 0 is this function.
    for (int i = 1; i < numFrames; ++i)
        trace << juce::String (i - 1) << ": " << describeFrame (symbols[i]) << "\n";

    // One free is enough: the strings lie in the same block as the array.
    std::free (symbols);
    return trace;
}

} // namespace quor
