// The sorts a script calls from an audio-thread callback (Array.sort with and without a
// comparator, Engine.sortWithFunction) and a failing Buffer.detectPitch: no allocation on the
// audio thread, with a working comparator, one that fails and one that is not a function, and
// the sorted arrays equal to what the same sort gives off the audio thread.

#include "MidiScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"

namespace quor::audio_thread_sort_tests
{
using F = midi_script_test::MidiScriptFixture;

/** onInit makes the arrays to sort (for a comparator pairs [key, index]: the index shows
    whether equal keys keep their order; for the natural order the keys, which it compares
    without a comparator), sorts copies of them off the audio thread with `offAudio` (nothing
    when empty: the sort fails there and leaves the array as it was) and hands both to "Out";
    onNoteOn sorts the arrays in place with `onAudio`. */
juce::String scriptFor (const juce::String& onAudio, const juce::String& offAudio, bool pairs)
{
    return juce::String (pairs ? "function item(key, index) { return [key, index]; }\n"
                                 "function cmp(a, b) { return a[0] - b[0]; }\n"
                               : "function item(key, index) { return key; }\n"
                                 "function cmp(a, b) { return a - b; }\n")
           + "function makeCases()\n{\n"
           "    var c = [[], [item(7, 0)]];\n"
           "    var e = []; for (i = 0; i < 60; i++) e.push(item(i % 3, i)); c.push(e);\n"
           "    var r = []; for (i = 0; i < 1000; i++) r.push(item(Math.floor(Math.random() * 300), i)); c.push(r);\n"
           "    var s = []; for (i = 0; i < 1000; i++) s.push(item(i, i)); c.push(s);\n"
           "    var v = []; for (i = 0; i < 1000; i++) v.push(item(1000 - i, i)); c.push(v);\n"
           "    return c;\n}\n"
           "function bad(a, b) { nothingHere(); return 0; }\n"
           "const var notAFunction = 5;\n"
           "const var work = makeCases();\n"
           "const var expected = [];\n"
           "for (i = 0; i < work.length; i++) { var list = work[i].clone(); " + offAudio + "; expected.push(list); }\n"
           "reg k = 0;\n"
           "Out.work = work;\nOut.expected = expected;\n"
           "function onNoteOn()\n{\n    for (k = 0; k < work.length; k++) { var list = work[k]; " + onAudio + "; }\n}\n"
           "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
           "function onControl(number, value)\n{\n}\n";
}

/** One note-on through the script on the audio thread: what its onNoteOn did there. */
midi_script_test::AudioThreadRunner::RealtimeCounts noteOnOnTheAudioThread (F& f)
{
    return f.audio->countWhileRunning ([&]
    {
        auto e = F::noteOn (60, 0, 1000);
        f.script->processQuorEvent (e);
    });
}

TEST (AudioThreadSort, EverySortAllocatesNothingOnTheAudioThreadAndGivesTheOffThreadResult)
{
    struct Case { const char* what; const char* sort; const char* offAudio; bool fails; bool pairs = true; };

    const Case cases[] = {
        { "Array.sort()", "list.sort()", "list.sort()", false, false },
        { "Array.sort(cmp)", "list.sort(cmp)", "list.sort(cmp)", false },
        { "Array.sort with a failing comparator", "list.sort(bad)", "", true },
        { "Array.sort with a comparator that is not a function", "list.sort(notAFunction)", "list.sort(notAFunction)", false, false },
        { "Engine.sortWithFunction", "Engine.sortWithFunction(list, cmp)", "Engine.sortWithFunction(list, cmp)", false },
        { "Engine.sortWithFunction with a failing comparator", "Engine.sortWithFunction(list, bad)", "", true },
        { "Engine.sortWithFunction with a comparator that is not a function", "Engine.sortWithFunction(list, notAFunction)", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        F f (scriptFor (c.sort, c.offAudio, c.pairs));
        ASSERT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

        const auto counts = noteOnOnTheAudioThread (f);

        EXPECT_EQ (counts.allocations, 0) << c.what;
        EXPECT_EQ (f.script->mayRunAudioCallback (JavascriptMidiProcessor::onNoteOn), ! c.fails) << c.what;

        // The arrays the audio thread sorted are those the same sort gave off it (a failing sort
        // leaves its array as it was, off the audio thread too).
        const auto work = f.outValue ("work"), expected = f.outValue ("expected");
        ASSERT_TRUE (work.isArray() && expected.isArray()) << c.what;
        ASSERT_EQ (work.size(), 6) << c.what;

        for (int i = 0; i < work.size(); ++i)
            EXPECT_EQ (juce::JSON::toString (work[i], true), juce::JSON::toString (expected[i], true)) << c.what << ", array " << i;

        if (c.fails)
        {
            EXPECT_TRUE (f.waitForConsoleLine ("onNoteOn() - Line ")) << c.what << ": a located error";
        }
    }
}

// A sort on the audio thread takes its room from the engine's scratch made with the engine; an
// array larger than that room is refused with a located error, not sorted with new memory.
TEST (AudioThreadSort, AnArrayTooLargeForTheScratchIsALocatedErrorWithoutAllocation)
{
    for (const char* sort : { "big.sort()", "big.sort(cmp)", "Engine.sortWithFunction(big, cmp)" })
    {
        SCOPED_TRACE (sort);
        const juce::String text = juce::String ("function cmp(a, b) { return a - b; }\n"
                                                "const var big = [];\nfor (i = 0; i < 10000; i++) big.push(10000 - i);\n"
                                                "function onNoteOn()\n{\n    ") + sort + ";\n}\n"
                                  "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
                                  "function onControl(number, value)\n{\n}\n";
        F f (text);
        ASSERT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

        const auto counts = noteOnOnTheAudioThread (f);

        EXPECT_EQ (counts.allocations, 0) << sort;
        EXPECT_FALSE (f.script->mayRunAudioCallback (JavascriptMidiProcessor::onNoteOn)) << sort;
        EXPECT_TRUE (f.waitForConsoleLine ("too large to sort on the audio thread")) << sort;
        EXPECT_TRUE (f.takeConsole().joinIntoString ("\n").contains ("onNoteOn() - Line 3")) << sort;
    }
}

TEST (AudioThreadSort, AFailingDetectPitchAllocatesNothingOnTheAudioThread)
{
    F f ("const var b = Buffer.create(1024);\n"
         "function onNoteOn()\n{\n    var p = b.detectPitch();\n}\n"
         "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
         "function onControl(number, value)\n{\n}\n");
    ASSERT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

    const auto counts = noteOnOnTheAudioThread (f);

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_FALSE (f.script->mayRunAudioCallback (JavascriptMidiProcessor::onNoteOn));
    EXPECT_TRUE (f.waitForConsoleLine ("samplerate expected as first argument"));
    EXPECT_TRUE (f.takeConsole().joinIntoString ("\n").contains ("onNoteOn() - Line 3"));
}

} // namespace quor::audio_thread_sort_tests
