// Script engine speed: our interpreter against juce::JavascriptEngine on the same five
// kinds of script, in one run. Each script leaves its result in `r`, which must agree
// between the two engines. Prints the CPU seconds of each and the speed ratio
// (JUCE's time over ours: above 1 means ours is faster).

#include "scripting/engine/ScriptParser.h"
#include <ctime>
#include <cstdio>

namespace
{
struct Script
{
    const char* name;
    const char* code;
};

// The language subset both engines read: var, functions, for loops, arrays, objects.
const Script scripts[] = {
    { "loop arithmetic",
      "var r = 0; for (var i = 0; i < 1500000; ++i) { r = (r + i * 3) % 1000003; }" },
    { "string building",
      "var t = ''; var r = 0; for (var i = 0; i < 300000; ++i) { t += 'ab' + i; if (t.length > 2000) { r = r + t.length; t = ''; } }" },
    { "array push and sort",
      "var a = []; for (var i = 0; i < 1500; ++i) a.push((i * 7919) % 1009);\n"
      "for (var i = 1; i < a.length; ++i) { var v = a[i]; var j = i - 1;"
      "  while (j >= 0 && a[j] > v) { a[j + 1] = a[j]; j = j - 1; } a[j + 1] = v; }\n"
      "var r = a[0] + a[750] * 1000 + a[1499] * 1000000;" },
    { "object properties",
      "var o = { x: 1, y: 2, z: 3 }; for (var i = 0; i < 500000; ++i) { o.x = o.y + o.z; o.y = o.x - o.z; o.z = (o.z + 1) % 100; }\n"
      "var r = o.x + o.y * 1000 + o.z;" },
    { "recursive calls",
      "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } var r = fib(26);" },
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

Timing bestOf (Timing (*run) (const char*), const char* code, int runs)
{
    auto best = run (code);

    for (int i = 1; i < runs; ++i)
    {
        auto t = run (code);
        best.seconds = std::min (best.seconds, t.seconds);
    }

    return best;
}
} // namespace

int main()
{
    std::printf ("%-22s %10s %10s %8s\n", "script", "juce s", "ours s", "speed");
    bool agree = true;

    for (const auto& s : scripts)
    {
        const auto juceTime = bestOf (runJuce, s.code, 3);
        const auto ourTime = bestOf (runOurs, s.code, 3);
        std::printf ("%-22s %10.3f %10.3f %7.2fx\n", s.name, juceTime.seconds, ourTime.seconds, juceTime.seconds / ourTime.seconds);

        if (juceTime.result != ourTime.result)
        {
            std::printf ("  results differ: juce %s, ours %s\n", juceTime.result.toRawUTF8(), ourTime.result.toRawUTF8());
            agree = false;
        }
    }

    return agree ? 0 : 1;
}
