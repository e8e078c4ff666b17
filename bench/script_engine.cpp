// Script engine speed: our interpreter against juce::JavascriptEngine on the same five
// kinds of script (loops, strings, sort, properties, calls), in one run. Both engines are
// built with the same flags (-O3, position-independent, as in the plug-in). Each script
// leaves its result in `r`, which must agree between the two engines. The two engines'
// runs are interleaved, in turns, so that a loaded machine slows both alike; the times are
// the medians of the runs' thread CPU times and the speed is the median over the pairs of
// JUCE's time divided by ours (above 1: ours is faster).
//
// Two more rows time realtime callbacks (a script effect's block, a note callback; see
// scripting/tests/RealtimeScriptWorkloads.h): 10,000 calls per run in each engine, ours on
// its audio-thread path with the allocations of those calls counted (there must be none).
//
// Growth rows time our engine alone at two sizes of the same work (the time ratio must stay
// within its bound: linear work gives the sizes' ratio), and the depth table shows how deep a
// recursion from inside nested statements goes on a script thread; the table per kind of
// nesting (blocks, loops, calls, parentheses, literals ...) holds each cell to the depth
// the engine reached before, on the script thread, the message thread and the audio
// thread's stack (the program fails when a cell is below it).
//
//   bench_script_engine [runs [script name]]   (default 9 runs of every script)

#include "bench/BenchArguments.h"
#include "scripting_base/engine/ScriptObject.h"
#include "scripting_base/engine/ScriptParser.h"
#include "scripting_base/engine/ScriptStackBudget.h"
#include "scripting/tests/RealtimeScriptWorkloads.h"
#include "test_support/quor_test/AllocationCounter.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/platform/OutsideData.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
struct Script
{
    const char* name;
    const char* code;
};

// The language subset both engines read: var, functions, for loops, arrays, objects.
const Script scripts[] = {
    { "loops",
      "var r = 0; for (var i = 0; i < 1500000; ++i) { r = (r + i * 3) % 1000003; }" },
    { "strings", // a 1 MB text built from short pieces
      "var t = ''; for (var i = 0; i < 25000; ++i) { t += 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM' + (i % 10); } var r = t.length;" },
    { "short strings",
      "var t = ''; var r = 0; for (var i = 0; i < 300000; ++i) { t += 'ab' + i; if (t.length > 2000) { r = r + t.length; t = ''; } }" },
    { "sort",
      "var a = []; for (var i = 0; i < 1500; ++i) a.push((i * 7919) % 1009);\n"
      "for (var i = 1; i < a.length; ++i) { var v = a[i]; var j = i - 1;"
      "  while (j >= 0 && a[j] > v) { a[j + 1] = a[j]; j = j - 1; } a[j + 1] = v; }\n"
      "var r = a[0] + a[750] * 1000 + a[1499] * 1000000;" },
    { "properties",
      "var o = { x: 1, y: 2, z: 3 }; for (var i = 0; i < 500000; ++i) { o.x = o.y + o.z; o.y = o.x - o.z; o.z = (o.z + 1) % 100; }\n"
      "var r = o.x + o.y * 1000 + o.z;" },
    { "calls",
      "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } var r = fib(26);" },
    { "long string",
      "var s = ''; for (var i = 0; i < 60000; ++i) { s += 'x' + (i % 10); } var r = s.length;" },
    { "sort 100k",
      "var a = []; for (var i = 0; i < 100000; ++i) a.push((i * 7919) % 100003);\n"
      "function qs(a, lo, hi) { while (lo < hi) { var p = a[(lo + hi) >> 1]; var i = lo; var j = hi;"
      "  while (i <= j) { while (a[i] < p) i = i + 1; while (a[j] > p) j = j - 1;"
      "    if (i <= j) { var t = a[i]; a[i] = a[j]; a[j] = t; i = i + 1; j = j - 1; } }"
      "  if (j - lo < hi - i) { qs(a, lo, j); lo = i; } else { qs(a, i, hi); hi = j; } } }\n"
      "qs(a, 0, a.length - 1); var r = a[0] + a[50000] * 1000 + a[99999] * 1000000;" },
};

double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Timing
{
    double seconds = 0.0;
    juce::String result;
};

Timing runJuce (const char* code)
{
    juce::JavascriptEngine engine;
    engine.maximumExecutionTime = juce::RelativeTime::seconds (60.0);
    const auto start = cpuSeconds();
    auto result = engine.execute (code);
    Timing t { cpuSeconds() - start, {} };
    t.result = result.failed() ? "error: " + result.getErrorMessage() : engine.evaluate ("r").toString();
    return t;
}

Timing runOurs (const char* code)
{
    quor::QuorJavascriptEngine engine;
    engine.maximumExecutionTime = 60.0;
    const auto start = cpuSeconds();
    auto result = engine.execute (code);
    Timing t { cpuSeconds() - start, {} };
    t.result = result.failed() ? "error: " + result.getErrorMessage() : engine.getRootObject()->getProperty ("r").toString();
    return t;
}

//==============================================================================
// Realtime callbacks: the same script text in both engines, called callsPerRun times.
constexpr int callsPerRun = 10000;
constexpr int blockSize = 512;
constexpr double gainForBench = 0.999; // keeps the samples far from denormals over the calls

juce::String withBenchGain (const char* code)
{
    return juce::String (code).replace ("var gain = 0.5;", "var gain = " + juce::String (gainForBench) + ";");
}

float startSample (int channel, int i)
{
    return 0.5f * std::sin (0.05f * (float) (i + 1) * (float) (channel + 1));
}

// The two channels as the engines' hosts hand them over: our buffers, JUCE's arrays of numbers.
juce::var makeOurChannels()
{
    juce::Array<juce::var> channels;

    for (int c = 0; c < 2; ++c)
    {
        auto* b = new quor::VariantBuffer (blockSize);

        for (int i = 0; i < blockSize; ++i)
            (*b)[i] = startSample (c, i);

        channels.add (juce::var (b));
    }

    return channels;
}

juce::var makeJuceChannels()
{
    juce::Array<juce::var> channels;

    for (int c = 0; c < 2; ++c)
    {
        juce::Array<juce::var> samples;

        for (int i = 0; i < blockSize; ++i)
            samples.add ((double) startSample (c, i));

        channels.add (samples);
    }

    return channels;
}

// What the callback left: the last filter state (block) or the last property (note).
juce::String callbackResult (const juce::var& rootValue, bool isBlock)
{
    if (isBlock)
        return juce::String ((double) rootValue, 3);

    return rootValue.toString();
}

Timing runJuceCallback (const quor::test::RealtimeScriptWorkload& w)
{
    juce::JavascriptEngine engine;
    engine.maximumExecutionTime = juce::RelativeTime::seconds (60.0);
    const bool isBlock = w.numParameters == 1;
    auto r = engine.execute (withBenchGain (w.code));

    if (r.failed())
        return { 0.0, "error: " + r.getErrorMessage() };

    const juce::var channels = makeJuceChannels();
    const juce::Identifier callback (w.callbackName);
    const juce::var::NativeFunctionArgs args ({}, &channels, w.numParameters);

    const auto start = cpuSeconds();

    for (int i = 0; i < callsPerRun; ++i)
        engine.callFunction (callback, args, &r);

    Timing t { cpuSeconds() - start, {} };
    t.result = r.failed() ? "error: " + r.getErrorMessage()
                          : callbackResult (engine.evaluate (isBlock ? "stateL" : "voice.m"), isBlock);
    return t;
}

struct OurCallbackTiming : Timing
{
    int allocations = 0;
};

OurCallbackTiming runOurCallback (const quor::test::RealtimeScriptWorkload& w)
{
    quor::QuorJavascriptEngine engine;
    engine.maximumExecutionTime = 60.0;
    const bool isBlock = w.numParameters == 1;
    engine.registerCallbackName ("onInit", 0, 0.0);
    const int index = engine.registerCallbackName (w.callbackName, w.numParameters, 0.0);
    auto r = engine.execute (withBenchGain (w.code));

    OurCallbackTiming t;

    if (r.failed())
    {
        t.result = "error: " + r.getErrorMessage();
        return t;
    }

    // The host hands the channels over before every run (the run lets go of its parameters).
    const juce::var channels = makeOurChannels();
    quor::QuorJavascriptEngine::AudioRunReport report;
    const auto runOnce = [&]
    {
        if (isBlock)
            engine.setCallbackParameter (index, 0, channels);

        engine.executeCallbackOnAudioThread (index, report);
    };

    runOnce(); // the first run declares the callback's vars

    {
        const quor::test::ScopedAllocationCounter counter;
        const auto start = cpuSeconds();

        for (int i = 1; i < callsPerRun && report.kind == quor::QuorJavascriptEngine::AudioRunReport::Kind::none; ++i)
            runOnce();

        t.seconds = cpuSeconds() - start;
        t.allocations = counter.getNumAllocations();
    }

    const auto* root = engine.getRootObject();
    t.result = report.kind != quor::QuorJavascriptEngine::AudioRunReport::Kind::none
                   ? juce::String ("error: ") + juce::String (report.message)
                   : callbackResult (isBlock ? root->getProperty ("stateL") : root->getProperty ("voice").getProperty ("m", {}), isBlock);
    return t;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

//==============================================================================
// Growth: how our engine's time grows with the size of the work (linear: the size's ratio).
struct Growth
{
    const char* name;
    std::function<double (int size)> seconds; // our engine's thread CPU time for the size
    int smallSize, largeSize;
    double maximumRatio;
};

/** The time of a script whose "$n" stands for the size. */
std::function<double (int)> scriptOfSize (const char* code)
{
    return [code] (int size) { return runOurs (juce::String (code).replace ("$n", juce::String (size)).toRawUTF8()).seconds; };
}

/** The time of a script made for the size: one line per name (repeatedLine with "$i" for
    the name's number), then the tail (with "$n" for the size). The text is built in a
    stream, which grows its storage geometrically: appending to a juce::String grows it to the
    exact size each time, and 80,000 lines took more than a minute that way. */
std::function<double (int)> scriptWithLines (const char* repeatedLine, const char* tail)
{
    return [repeatedLine, tail] (int size)
    {
        juce::MemoryOutputStream code;

        for (int i = 0; i < size; ++i)
            code << juce::String (repeatedLine).replace ("$i", juce::String (i)) << "\n";

        code << juce::String (tail).replace ("$n", juce::String (size));
        return runOurs (code.toString().toRawUTF8()).seconds;
    };
}

/** The time to read a JSON file of an object with the size's names as every reader of files
    for scripts reads it (the bounded file reader making script objects), and then to look up
    each name from a script. */
double jsonFileMapSeconds (int size)
{
    // Built in a stream, as scriptWithLines builds its text.
    juce::MemoryOutputStream text;
    text << "{";

    for (int i = 0; i < size; ++i)
        text << (i > 0 ? "," : "") << "\"k" << i << "\":" << i;

    text << "}";
    const juce::TemporaryFile file (".json");
    file.getFile().replaceWithData (text.getData(), text.getDataSize());

    quor::QuorJavascriptEngine engine;
    engine.maximumExecutionTime = 60.0;
    const auto start = cpuSeconds();
    juce::var read;

    if (quor::outside_data::readJson (file.getFile(), 64 * 1024 * 1024, 256, read, &quor::ScriptObject::jsonObjects()).failed())
        return 1.0e9;

    engine.registerNativeObject ("m", read);
    const auto code = "var s = 0; for (var i = 0; i < " + juce::String (size) + "; ++i) s += m['k' + i]; var r = s;";
    const auto result = engine.execute (code);
    const auto seconds = cpuSeconds() - start;
    return result.wasOk() ? seconds : 1.0e9;
}

const Growth growths[] = {
    { "append 400k/50k", scriptOfSize ("var t = ''; for (var i = 0; i < $n; ++i) t += 'abcdefghi' + (i % 10); var r = t.length;"),
      50000, 400000, 10.0 },
    { "two texts 200k/25k", scriptOfSize ("var a = ''; var b = ''; for (var i = 0; i < $n; ++i) { a += 'abcdefghi' + (i % 10); b += 'ABCDEFGHI' + (i % 10); } var r = a.length + b.length;"),
      25000, 200000, 10.0 },
    { "object map 80k/10k", scriptOfSize ("var m = {}; for (var i = 0; i < $n; ++i) m['k' + i] = i; var s = 0; for (var i = 0; i < $n; ++i) s += m['k' + i]; var r = s;"),
      10000, 80000, 10.0 },
    { "JSON.parse object 80k/10k keys",
      scriptOfSize ("var t = '{'; for (var i = 0; i < $n; ++i) t += (i > 0 ? ',' : '') + '\"k' + i + '\":' + i; t += '}';"
                    " var m = t.parseAsJSON(); var s = 0; for (var i = 0; i < $n; ++i) s += m['k' + i]; var r = s;"),
      10000, 80000, 10.0 },
    { "JSON file object 80k/10k keys", jsonFileMapSeconds, 10000, 80000, 10.0 },
    // Each global declared by name, then read by name and through the Globals object.
    { "globals 80k/10k", scriptWithLines ("global g$i = $i;", "var s = 0; for (var i = 0; i < $n; ++i) s += Globals['g' + i]; Globals.late = 1; var r = s + Globals.late;"),
      10000, 80000, 10.0 },
    { "top-level vars 80k/10k", scriptWithLines ("var v$i = $i; v$i = v$i + 1;", "var r = 0;"), 10000, 80000, 10.0 },
};

/** Prints the median time ratio of the large size to the small one, and the first run's;
    false when the median passes the bound. The later runs find the names of the work
    already in JUCE's string pool, so only the first one includes making them. */
bool runGrowth (const Growth& g, int runs)
{
    std::vector<double> ratios;

    for (int i = 0; i < runs; ++i)
        ratios.push_back (g.seconds (g.largeSize) / g.seconds (g.smallSize));

    const auto ratio = median (ratios);
    std::printf ("%-32s %8.2f   (time ratio, linear is %.0f, bound %.0f; first run %.2f, making the names the first time)\n",
                 g.name, ratio, (double) g.largeSize / (double) g.smallSize, g.maximumRatio, ratios.front());
    return ratio <= g.maximumRatio;
}

//==============================================================================
// Recursion depth per nesting level: how deep an unbounded recursion from inside n nested
// ifs goes before "Stack overflow", on a thread with the script threads' stack.
int recursionDepth (int nesting)
{
    struct DepthThread : public juce::Thread
    {
        explicit DepthThread (int n) : juce::Thread ("recursion depth", quor::ScriptStackBudget::scriptThreadStackSize), nesting (n) {}

        void run() override
        {
            quor::QuorJavascriptEngine engine;
            engine.execute ("var depth = 0; function f() { depth = depth + 1; "
                            + juce::String::repeatedString ("if (true) { ", nesting) + "f(); "
                            + juce::String::repeatedString ("} ", nesting) + "} f();");
            depth = (int) engine.getRootObject()->getProperty ("depth");
        }

        int nesting, depth = 0;
    };

    DepthThread thread (nesting);
    thread.startThread();
    thread.waitForThreadToExit (-1);
    return thread.depth;
}

//==============================================================================
// The depth table per kind of nesting: an unbounded recursion from inside n levels of one
// kind, on the three stacks scripts run on. A nested statement's cell has a floor: the
// depth the engine reached before its error texts moved into fixed storage. Those depths
// were 9,981 calls from inside 10 nested ifs and 3,907 from inside 50, on the script
// thread's stack less its reserve; they give what one call and one nested if took then,
// and the floor of a cell is the room its thread has at the start over that cost (capped
// by the call count): no statement may take more per level than a nested if took then.
// A for-in loop (whose node keeps its collection) is held to the same floor. Nested
// expressions have no depth from then to hold them to: their cells show the depth alone
// ("-"), and 200 levels of them may meet the parser's limit on the audio thread's stack
// first (depth 0, "Script nesting too deep").
struct NestingKind
{
    const char* name;
    const char* open;
    const char* close;
    bool isExpression; // nests inside "var o = ...;" rather than as statements
    bool hasFloor = ! isExpression;
};

const NestingKind nestingKinds[] = {
    { "block",       "{ ",                                "} ",     false },
    { "if",          "if (true) { ",                      "} ",     false },
    { "for loop",    "for (var k = 0; k < 1; k++) { ",   "} ",     false },
    { "while loop",  "while (depth > 0) { ",              "break; } ", false },
    { "do loop",     "do { ",                             "break; } while (true); ", false },
    { "for-in loop", "for (x in one) { ",                 "break; } ", false },
    { "call",        "same(",                             ")",      true },
    { "parentheses", "(",                                 ")",      true },
    { "object",      "{ a: ",                             " }",     true },
    { "array",       "[",                                 "]",      true },
    { "condition",   "depth > 0 ? ",                      " : 0",   true },
};

juce::String recursionInside (const NestingKind& kind, int nesting)
{
    const auto wrapped = juce::String::repeatedString (kind.open, nesting) + (kind.isExpression ? "f()" : "f(); ")
                       + juce::String::repeatedString (kind.close, nesting);
    return "var depth = 0; var one = [1]; function same(x) { return x; } function f() { depth = depth + 1; "
           + (kind.isExpression ? "var o = " + wrapped + ";" : wrapped) + " } f();";
}

struct DepthCell
{
    int depth = 0;
    size_t roomAtStart = 0;
};

DepthCell measureDepth (const juce::String& code)
{
    DepthCell cell;
    cell.roomAtStart = quor::ScriptStackBudget::getRemainingBytes();
    quor::QuorJavascriptEngine engine;
    engine.maximumExecutionTime = 60.0;
    engine.execute (code);
    cell.depth = (int) engine.getRootObject()->getProperty ("depth");
    return cell;
}

/** Runs the measurement on a thread of the given stack; assumedBounds: the thread takes its
    stack as the audio thread does (assumeBoundsWithoutAllocating before its first check). */
DepthCell depthOnThread (const juce::String& code, size_t stackBytes, bool assumedBounds)
{
    struct DepthThread : public juce::Thread
    {
        DepthThread (const juce::String& c, size_t bytes, bool assumed)
            : juce::Thread ("recursion depth", bytes), code (c), assumedBounds (assumed) {}

        void run() override
        {
            if (assumedBounds)
                quor::ScriptStackBudget::assumeBoundsWithoutAllocating();

            cell = measureDepth (code);
        }

        juce::String code;
        bool assumedBounds;
        DepthCell cell;
    };

    DepthThread thread (code, stackBytes, assumedBounds);
    thread.startThread();
    thread.waitForThreadToExit (-1);
    return thread.cell;
}

/** The depth the engine reached from inside n nested statements with the given room before
    its error texts moved into fixed storage (see nestingKinds). */
int oldDepthFloor (int nesting, size_t room)
{
    const double oldRoom = (double) (quor::ScriptStackBudget::scriptThreadStackSize - quor::ScriptStackBudget::maximumReserve);
    const double perCallAt10 = oldRoom / 9981.0, perCallAt50 = oldRoom / 3907.0;
    const double perLevel = (perCallAt50 - perCallAt10) / 40.0;
    const double perCall = perCallAt10 - 10.0 * perLevel;
    const double floor = std::floor ((double) room / (perCall + perLevel * (double) nesting));
    return (int) std::min ((double) quor::ScriptStackBudget::maxCallDepth, floor);
}

/** Prints the table; false when a cell is below its floor. */
bool runDepthTable()
{
    struct Column { const char* name; std::function<DepthCell (const juce::String&)> measure; };
    const Column columns[] = {
        { "script thread", [] (const juce::String& c) { return depthOnThread (c, quor::ScriptStackBudget::scriptThreadStackSize, false); } },
        { "message thread", [] (const juce::String& c) { return measureDepth (c); } },
        { "audio thread", [] (const juce::String& c) { return depthOnThread (c, 8 * 1024 * 1024, true); } },
    };

    std::printf ("recursion depth from inside n nested levels: calls before \"Stack overflow\" / floor\n");
    std::printf ("%-12s %5s", "kind", "n");

    for (const auto& column : columns)
        std::printf (" %19s", column.name);

    std::printf ("\n");
    bool holds = true;

    for (const auto& kind : nestingKinds)
    {
        for (const int nesting : { 1, 10, 50, 200 })
        {
            std::printf ("%-12s %5d", kind.name, nesting);
            const auto code = recursionInside (kind, nesting);
            bool rowHolds = true;

            for (const auto& column : columns)
            {
                const auto cell = column.measure (code);
                if (! kind.hasFloor)
                {
                    std::printf ("   %7d / %7s", cell.depth, "-");
                    continue;
                }

                const int floor = oldDepthFloor (nesting, cell.roomAtStart);
                std::printf ("   %7d / %7d", cell.depth, floor);
                rowHolds = rowHolds && cell.depth >= floor;
            }

            std::printf ("%s\n", rowHolds ? "" : "   BELOW THE OLD DEPTH");
            holds = holds && rowHolds;
        }
    }

    return holds;
}
} // namespace

int main (int argc, char* argv[])
{
    const quor::bench::BenchArguments arguments (argc, argv);
    const int runs = arguments.wholeNumber (1, 9, 1);
    const juce::String only = juce::String (arguments.word (2));
    std::printf ("medians of %d interleaved runs, thread CPU seconds\n", runs);
    std::printf ("%-14s %10s %10s %8s\n", "script", "juce s", "ours s", "speed");
    bool agree = true;

    for (const auto& s : scripts)
    {
        if (only.isNotEmpty() && only != s.name)
            continue;

        std::vector<double> juceTimes, ourTimes;
        juce::String juceResult, ourResult;

        std::vector<double> ratios;

        for (int i = 0; i < runs; ++i)
        {
            const bool juceFirst = i % 2 == 0;
            const auto first = juceFirst ? runJuce (s.code) : runOurs (s.code);
            const auto second = juceFirst ? runOurs (s.code) : runJuce (s.code);
            const auto& j = juceFirst ? first : second;
            const auto& o = juceFirst ? second : first;
            juceTimes.push_back (j.seconds);
            ourTimes.push_back (o.seconds);
            ratios.push_back (j.seconds / o.seconds);
            juceResult = j.result;
            ourResult = o.result;
        }

        std::printf ("%-14s %10.3f %10.3f %7.2fx\n", s.name, median (juceTimes), median (ourTimes), median (ratios));

        if (juceResult != ourResult)
        {
            std::printf ("  results differ: juce %s, ours %s\n", juceResult.toRawUTF8(), ourResult.toRawUTF8());
            agree = false;
        }
    }

    for (const auto* w : { &quor::test::processBlockWorkload, &quor::test::noteOnWorkload })
    {
        if (only.isNotEmpty() && only != w->name)
            continue;

        std::vector<double> juceTimes, ourTimes, ratios;
        juce::String juceResult, ourResult;
        int allocations = 0;

        for (int i = 0; i < runs; ++i)
        {
            const bool juceFirst = i % 2 == 0;
            Timing j;
            OurCallbackTiming o;

            if (juceFirst)
            {
                j = runJuceCallback (*w);
                o = runOurCallback (*w);
            }
            else
            {
                o = runOurCallback (*w);
                j = runJuceCallback (*w);
            }

            juceTimes.push_back (j.seconds);
            ourTimes.push_back (o.seconds);
            ratios.push_back (j.seconds / o.seconds);
            juceResult = j.result;
            ourResult = o.result;
            allocations = std::max (allocations, o.allocations);
        }

        std::printf ("%-14s %10.3f %10.3f %7.2fx   (%d calls, %d allocations in ours)\n", w->name, median (juceTimes),
                     median (ourTimes), median (ratios), callsPerRun, allocations);

        // The block's samples are floats in our buffers and doubles in JUCE's arrays: the
        // states agree to the printed decimals.
        if (juceResult != ourResult || allocations != 0)
        {
            std::printf ("  results differ or ours allocated: juce %s, ours %s\n", juceResult.toRawUTF8(), ourResult.toRawUTF8());
            agree = false;
        }
    }

    for (const auto& g : growths)
        if (only.isEmpty() || only == g.name)
            agree = runGrowth (g, runs) && agree;

    if (only.isEmpty() || only == "depth")
    {
        std::printf ("nested ifs  calls before \"Stack overflow\" (at most %d)\n", quor::ScriptStackBudget::maxCallDepth);

        for (const int nesting : { 0, 10, 50, 100, 200, 400 })
            std::printf ("%10d  %6d\n", nesting, recursionDepth (nesting));

        agree = runDepthTable() && agree;
    }

    return agree ? 0 : 1;
}
