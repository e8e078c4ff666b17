// quor-script: runs one script file in a bare script engine.
//
//   quor-script [--timeout=<seconds>] <file.js>
//
// The script's print(...) calls write their arguments, separated by blanks, as one line
// to standard output, formatted as JavaScript's String() would (bools as true/false,
// numbers in their shortest form, arrays joined by commas); void prints as null.
// trace(x) writes the JSON text of x as one line. The run has the engine's time-out
// (15 s unless --timeout says otherwise); an endless script stops with the located
// "Execution timed out". The script runs on a thread with the script threads' stack.
// On an error the located message ("Line 3, column 5: message")
// goes to standard error and the exit code is 1; a file that cannot be read, is not
// UTF-8 or holds a NUL byte, or a --timeout that is no number of seconds from 0.001 to
// 1000000, gives exit code 2.

#include "scripting_base/engine/ScriptParser.h"
#include "scripting_base/api/ScriptMethodError.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "tools/helpers/ScriptSizeLimits.h"
#include "tools/text/ArgumentNumber.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/HelpRequest.h"
#include "tools/text/Utf8.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace quor::script_runner
{
// Numbers are written the way JavaScript writes them (Number::toString: the shortest digits
// that read back to the same double, in plain notation from 1e-6 up to below 1e21, else with
// an exponent), so outputs can be compared with another interpreter's. Every double has a
// text: no value passes through an integer type.
static juce::String formatDouble (double d)
{
    if (std::isnan (d))
        return "NaN";

    if (std::isinf (d))
        return d > 0 ? "Infinity" : "-Infinity";

    if (d == 0.0)
        return "0"; // -0 too

    // The shortest digits: "d.ddde[+-]x" with 1 to 17 significant digits.
    char scientific[40] = {};

    for (int precision = 1; precision <= 17; ++precision)
    {
        std::snprintf (scientific, sizeof (scientific), "%.*e", precision - 1, std::abs (d));

        if (std::strtod (scientific, nullptr) == std::abs (d))
            break;
    }

    juce::String digits;
    const char* c = scientific;

    for (; *c != 0 && *c != 'e'; ++c)
        if (*c != '.')
            digits << *c;

    const int numDigits = digits.length();
    const int point = std::atoi (c + 1) + 1; // the digits are 0.ddd times 10^point
    juce::String text (d < 0 ? "-" : "");

    if (numDigits <= point && point <= 21)
        return text + digits + juce::String::repeatedString ("0", point - numDigits);

    if (0 < point && point <= 21)
        return text + digits.substring (0, point) + "." + digits.substring (point);

    if (-6 < point && point <= 0)
        return text + "0." + juce::String::repeatedString ("0", -point) + digits;

    const int exponent = point - 1;
    text << digits.substring (0, 1);

    if (numDigits > 1)
        text << "." << digits.substring (1);

    return text << "e" << (exponent < 0 ? "-" : "+") << std::abs (exponent);
}

/** What one print() has written so far. Arrays that share their parts ([d, d] nested 60
    levels) print 2^60 elements: the text stops at the engine's string limit ("String too
    long") and the print at the run's time-out ("Execution timed out"). */
struct Printing
{
    std::vector<const juce::Array<juce::var>*> arraysBeingPrinted;
    size_t numBytes = 0;
    int elementsUntilRunCheck = elementsBetweenRunChecks;

    static constexpr int elementsBetweenRunChecks = 1024;

    /** Counts an element's text and its comma; a nested array's text was counted as it was
        written. */
    void countElement (const juce::var& element, const juce::String& text)
    {
        numBytes += (element.isArray() ? 0 : text.getNumBytesAsUTF8()) + 1;
        ScriptSizeLimits::checkStringBytes (numBytes);

        if (--elementsUntilRunCheck == 0)
        {
            elementsUntilRunCheck = elementsBetweenRunChecks;
            QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
        }
    }
};

// An array inside itself prints as the empty text, as JavaScript's String() writes it; an
// array nested deeper than the thread's stack can walk stops the script with the engine's
// "Script nesting too deep" (either would otherwise recurse until the stack overflowed).
static juce::String format (const juce::var& v, Printing& printing)
{
    auto& arraysBeingPrinted = printing.arraysBeingPrinted;

    if (v.isBool())
        return (bool) v ? "true" : "false";

    if (v.isDouble())
        return formatDouble ((double) v);

    if (v.isVoid())
        return "null";

    if (auto* a = v.getArray())
    {
        if (std::find (arraysBeingPrinted.begin(), arraysBeingPrinted.end(), a) != arraysBeingPrinted.end())
            return {};

        if ((int) arraysBeingPrinted.size() >= ScriptValueGraph::getMaximumWalkDepth())
        {
            raiseMethodError ("Script nesting too deep");
            return {};
        }

        arraysBeingPrinted.push_back (a);
        juce::StringArray elements;

        for (auto& element : *a)
        {
            elements.add (element.isVoid() || element.isUndefined() ? juce::String() : format (element, printing));
            printing.countElement (element, elements.strings.getReference (elements.size() - 1));
        }

        arraysBeingPrinted.pop_back();
        return elements.joinIntoString (",");
    }

    if (v.isObject())
        return "[object Object]";

    return v.toString();
}

static juce::var print (const juce::var::NativeFunctionArgs& args)
{
    juce::StringArray parts;
    Printing printing;

    for (int i = 0; i < args.numArguments; ++i)
        parts.add (format (args.arguments[i], printing));

    std::cout << parts.joinIntoString (" ") << std::endl;
    return juce::var::undefined();
}

// trace gives what the engine's own trace gives and prints it as one line.
static juce::var::NativeFunction engineTrace;

static juce::var trace (const juce::var::NativeFunctionArgs& args)
{
    // The engine's trace refuses values that refer to themselves before anything is written.
    auto result = engineTrace (args);
    std::cout << juce::JSON::toString (args.numArguments > 0 ? args.arguments[0] : juce::var(), true, 15) << std::endl;
    return result;
}

static bool containsNulByte (const juce::MemoryBlock& bytes)
{
    return std::memchr (bytes.getData(), 0, bytes.getSize()) != nullptr;
}

static int run (const juce::File& file, double timeoutSeconds)
{
    juce::MemoryBlock bytes;

    // Through the door: a FIFO would block the open, /dev/zero never ends.
    if (const auto r = quor::outside_data::readBytes (file, quor::outside_data::defaultMaxTextBytes, bytes); r.failed())
    {
        std::cerr << "Cannot read " << file.getFullPathName() << ": " << r.getErrorMessage() << std::endl;
        return 2;
    }

    // The engine reads text up to its first NUL: the rest would be dropped unseen.
    if (containsNulByte (bytes))
    {
        std::cerr << file.getFullPathName() << " contains a NUL byte and is not script text" << std::endl;
        return 2;
    }

    juce::String code;

    if (quor::utf8::toText (bytes.getData(), bytes.getSize(), code).failed())
    {
        std::cerr << file.getFullPathName() << " is not readable UTF-8 text" << std::endl;
        return 2;
    }

    QuorJavascriptEngine engine;
    engine.registerGlobalStorage (new NameIndexedObject());
    engine.registerNativeObject ("print", juce::var (juce::var::NativeFunction (print)));
    engineTrace = engine.getRootObject()->getProperty ("trace").getNativeFunction();
    engine.registerNativeObject ("trace", juce::var (juce::var::NativeFunction (trace)));

    if (timeoutSeconds > 0.0)
        engine.maximumExecutionTime = timeoutSeconds;

    auto* root = engine.getRootObject();

    try
    {
        QuorJavascriptEngine::RunScope run (engine);
        // The file is the outermost script: an include of its path is an include cycle.
        root->execute (code, true, file.getFullPathName());
        return 0;
    }
    catch (const ScriptRoot::Error& e)
    {
        std::cout.flush();
        std::cerr << ScriptRoot::handleExecutionError (*root, e, "onInit").trimEnd() << std::endl;
    }
    catch (const juce::String& message)
    {
        std::cout.flush();
        std::cerr << message << std::endl;
    }

    return 1;
}
/** Runs the script on a thread with the stack that script threads get. */
struct ScriptThread : public juce::Thread
{
    ScriptThread (const juce::File& f, double timeout)
        : juce::Thread ("quor-script", ScriptStackBudget::scriptThreadStackSize), file (f), timeoutSeconds (timeout) {}

    void run() override { exitCode = script_runner::run (file, timeoutSeconds); }

    juce::File file;
    double timeoutSeconds;
    int exitCode = 1;
};
} // namespace quor::script_runner

int main (int argc, char** argv)
{
    double timeoutSeconds = 0.0;
    juce::String fileName;

    juce::StringArray args;

    if (const auto r = quor::utf8::readArguments (argc, argv, args); r.failed())
    {
        std::cerr << r.getErrorMessage() << std::endl;
        return 2;
    }

    const char* const usageText = "usage: quor-script [--timeout=<seconds>] <script file>";

    if (quor::asksForHelp (args))
    {
        std::cout << usageText << std::endl;
        return 0;
    }

    // A mistake on the line is named before the file is opened.
    const auto refuse = [usageText] (const juce::String& mistake) {
        std::cerr << "quor-script: " << mistake << "\n" << usageText << std::endl;
        return 2;
    };

    for (const auto& arg : args)
    {
        if (arg.startsWith ("--timeout="))
        {
            // The engine counts the time-out in whole milliseconds of a 64-bit count.
            if (const auto r = quor::argument_number::read ("--timeout", arg.fromFirstOccurrenceOf ("=", false, false), 0.001, 1.0e6, timeoutSeconds);
                r.failed())
                return refuse (r.getErrorMessage());
        }
        else if (arg == "--timeout")
            return refuse ("--timeout needs its seconds after '=' (--timeout=<seconds>)");
        else if (arg.startsWith ("--"))
            return refuse ("unknown option " + arg);
        else if (fileName.isNotEmpty())
            return refuse ("one script file only, not " + fileName + " and " + arg);
        else
            fileName = arg;
    }

    if (fileName.isEmpty())
    {
        std::cerr << usageText << std::endl;
        return 2;
    }

    quor::script_runner::ScriptThread thread (juce::File::getCurrentWorkingDirectory().getChildFile (fileName), timeoutSeconds);

    if (! thread.startThread())
        return 2;

    thread.waitForThreadToExit (-1);
    return thread.exitCode;
}
