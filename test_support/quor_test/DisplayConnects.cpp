/*
 * Checks that strace exists and may trace here, then runs the program under it and picks the lines
 * that name an X display out of the trace file.
 */
#include "quor_test/DisplayConnects.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace quor::test
{

DisplayConnects DisplayConnects::run (const juce::StringArray& arguments, int timeoutMs)
{
    DisplayConnects result;

    if (! isProgramAvailable ({ "strace", "-V" }))
        return result;

    const auto folder = createUniqueTemporaryFolder ("quor-display-connects");
    const auto trace = folder.getChildFile ("connects.txt");

    // A container without the capability refuses ptrace: a traced `true` shows it.
    if (runProgram ({ "strace", "-qq", "-o", trace.getFullPathName(), "true" }) == 0)
    {
        // With -f the processes the program starts are traced too, so their connects are failed
        // and recorded as well; -o keeps the trace out of the program's own output.
        juce::StringArray args { "strace", "-f", "-qq", "-o", trace.getFullPathName(), "-e", "trace=connect",
                                 "-e", "inject=connect:error=ECONNREFUSED" };
        args.addArray (arguments);
        result.traced = true;
        // A timeout gives -1 and leaves output empty, yet the trace written up to then is still
        // searched.
        result.exitCode = runProgram (args, &result.output, timeoutMs);

        for (const auto& line : juce::StringArray::fromLines (trace.loadFileAsString()))
            if (line.contains (".X11-unix/") || line.contains ("htons(6000)"))
                result.attempts.add (line);
    }

    folder.deleteRecursively();
    return result;
}

juce::Array<juce::StringArray> DisplayConnects::startsWithoutADisplay()
{
    return { juce::StringArray { "env", "-u", "DISPLAY" }, juce::StringArray { "env", "DISPLAY=" } };
}

} // namespace quor::test
