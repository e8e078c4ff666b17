// Array comparisons a script makes in an audio-thread callback (==, !=, switch, and the array
// methods that look for an equal element): the walk that refuses a value holding itself or
// nesting too deep before the comparison keeps its lists in room of its own for ordinary
// values, so the comparison allocates nothing there and gives the answer it gives off the
// audio thread. Comparing two arrays of three numbers used to allocate six times.

#include "MidiScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"

namespace quor::audio_thread_comparison_tests
{
using F = midi_script_test::MidiScriptFixture;

namespace
{
    struct NoteOnOutcome
    {
        int allocations = -1;
        bool mayRunAgain = false;
        int result = -1;
    };

    /** A MIDI script of the onInit text and the onNoteOn body, and one note through it on the
        audio thread: the allocations there, whether onNoteOn may run again, and what it left
        in Out.result (-1 before). */
    NoteOnOutcome noteOnOnTheAudioThread (const juce::String& onInit, const juce::String& onNoteOnBody)
    {
        F f (onInit + "\nOut.result = -1;\n"
             "function onNoteOn()\n{\n    " + onNoteOnBody + "\n}\n"
             "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
             "function onControl(number, value)\n{\n}\n");
        EXPECT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

        const auto counts = f.audio->countWhileRunning ([&]
        {
            auto e = F::noteOn (60, 0, 1000);
            f.script->processQuorEvent (e);
        });

        return { counts.allocations, f.script->mayRunAudioCallback (JavascriptMidiProcessor::onNoteOn), (int) f.outValue ("result") };
    }
}

TEST (AudioThreadComparison, EveryArrayComparisonAllocatesNothingOnTheAudioThread)
{
    // what onNoteOn stores in Out.result, and the answer
    struct Case { const char* comparison; int expected; };

    const Case cases[] = {
        { "a == b ? 1 : 0", 1 },
        { "a != c ? 1 : 0", 1 },
        { "nested == nestedToo ? 1 : 0", 1 },
        { "nested == a ? 1 : 0", 0 },
        { "list.indexOf(b)", 2 },
        { "list.contains(nestedToo) ? 1 : 0", 1 },
        { "list.contains(c) ? 1 : 0", 0 },
        { "chooseByCase(b)", 2 },
        { "list.pushIfNotAlreadyThere(b)", 4 },
        { "objects == objectsToo ? 1 : 0", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.comparison);
        const auto outcome = noteOnOnTheAudioThread (
            "const var a = [1, 2, 3]; const var b = [1, 2, 3]; const var c = [1, 2, 4];\n"
            "const var nested = [[1, [2]], {\"k\": [3]}, [[[4]]]]; const var nestedToo = [[1, [2]], nested[1], [[[4]]]];\n"
            "const var list = [[5], nested, a, [1, 2]];\n"
            "const var shared = {\"x\": 1}; const var objects = [shared, [shared]]; const var objectsToo = [shared, [shared]];\n"
            "function chooseByCase(v) { switch (v) { case c: return 1; case a: return 2; } return 0; }",
            juce::String ("Out.result = ") + c.comparison + ";");

        EXPECT_EQ (outcome.allocations, 0);
        EXPECT_TRUE (outcome.mayRunAgain);
        EXPECT_EQ (outcome.result, c.expected);
    }
}

// A switch reads its labels once and keeps them: where it read them all on its first run,
// which may be an audio-thread callback's, keeping them allocated their list, and an array or
// object literal label allocated its value there (case [1, 2]: four allocations, a nested one
// sixteen). Every kind of literal label, and labels that are no literals, allocate nothing.
TEST (AudioThreadComparison, ASwitchFirstRunOnTheAudioThreadAllocatesNothing)
{
    struct Case { const char* labels; const char* value; int expected; };

    const Case cases[] = {
        { "case 1: r = 1; break; case 2: r = 2; break;", "2", 2 },
        { "case \"a\": r = 1; break; case \"b\": r = 2; break; default: r = 3;", "\"c\"", 3 },
        { "case first: case second: r = 5; break;", "second", 5 },
        { "case list: r = 6; break;", "[1, 2]", 6 },
        { "case false: r = 1; break; case true: r = 11; break;", "true", 11 },
        { "case 2.5: r = 1; break; case undefined: r = 12; break;", "undefined", 12 },
        { "case [1, 3]: r = 1; break; case [1, 2]: r = 7; break;", "[1, 2]", 7 },
        { "case {\"a\": 1}: r = 1; break; default: r = 8;", "{\"a\": 1}", 8 },
        { "case [[1, \"x\"], [{\"k\": [2]}]]: case [[1, \"x\"], [2.5, true]]: r = 9; break;", "[[1, \"x\"], [2.5, true]]", 9 },
        { "case []: r = 1; break; case {}: r = 2; break; case [1, [2, [3]]]: r = 10;", "[1, [2, [3]]]", 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.labels);
        const auto outcome = noteOnOnTheAudioThread (
            juce::String ("const var first = 10; const var second = 20; const var list = [1, 2]; const var probe = ") + c.value + ";\nreg r = 0;",
            juce::String ("switch (probe) { ") + c.labels + " }\n    Out.result = r;");

        EXPECT_EQ (outcome.allocations, 0);
        EXPECT_EQ (outcome.result, c.expected);
    }
}

} // namespace quor::audio_thread_comparison_tests
