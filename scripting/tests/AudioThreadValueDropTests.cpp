// Nested script values dropped on the audio thread: the release that takes a container apart
// level by level (so that a million-deep value frees without overflowing the stack) keeps its
// work list on the stack for ordinary values, so a callback that drops a value allocates
// nothing. The value's own memory is given back there by JUCE's destructors (frees, which the
// tests count as a sign that the value really went on the audio thread). Values wider than
// the inline room go to the heap and are still freed whole.

#include "MidiScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "scripting_base/builtins/ScriptValueGraph.h"

namespace quor::audio_thread_value_drop_tests
{
using F = midi_script_test::MidiScriptFixture;

/** The number of levels of the values the scripts drop: nestedObject(n) is an object
    { inner, list } whose inner array nests n levels, each level an array
    [previous, {x: [i], y: {z: [i]}}], and whose list holds 20 arrays. */
constexpr int levels = 8;

/** onInit fills `held` with values nothing else holds (and `r` with one more, and Out.reference
    with one for the test to free itself); onNoteOn runs the case's text, which drops one of
    them. */
juce::String scriptDropping (const juce::String& onNoteOn)
{
    return "function nested(n) { var d = [n]; for (var i = 0; i < n; i++) d = [d, {x: [i], y: {z: [i]}}]; return d; }\n"
           "function nestedObject(n) { var l = []; for (var i = 0; i < 20; i++) l.push([i]); return {inner: nested(n), list: l}; }\n"
           "const var held = [];\n"
           "for (i = 0; i < 4; i++) held.push(nestedObject(" + juce::String (levels) + "));\n"
           "reg r = nestedObject(" + juce::String (levels) + ");\n"
           "reg n = 0;\n"
           "Out.reference = nestedObject(" + juce::String (levels) + ");\n"
           // The functions hold the value in a parameter: the only holder once held[k] is cleared.
           "function take(k, t) { held[k] = 0; return t; }\n"
           "function useArgument(k, a) { held[k] = 0; return 1; }\n"
           "inline function keepInlineLocal(k) { local l = held[k]; held[k] = 0; return 3; }\n"
           "function onNoteOn()\n{\n    " + onNoteOn + "\n    Out.dropped = held[0] == 0 && r == 0 ? 1 : (held[0] == 0 ? 2 : 0);\n}\n"
           "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
           "function onControl(number, value)\n{\n}\n";
}

TEST (AudioThreadValueDrop, EveryWayACallbackDropsANestedValueAllocatesNothingOnTheAudioThread)
{
    // what the callback drops: Out.dropped reads 1 when r went too, 2 when only held[0] went
    struct Case { const char* site; const char* onNoteOn; int dropped; };

    const Case cases[] = {
        { "a register assigned", "held[0] = 0; r = 0;", 1 },
        { "an element assigned", "held[0] = 0;", 2 },
        { "a callback's variable given a new value", "var v = held[0]; held[0] = 0; v = 0;", 2 },
        { "a value returned and not kept", "take(0, held[0]);", 2 },
        { "a member read from a returned value", "n = take(0, held[0]).list.length;", 2 },
        { "an element read from a returned value", "n = take(0, held[0]).list[19][0];", 2 },
        { "a method called on a returned value", "n = take(0, held[0]).list.indexOf(0);", 2 },
        { "a parameter when the call ends", "n = useArgument(0, held[0]);", 2 },
        { "an inline function's local when the call ends", "n = keepInlineLocal(0);", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.site);
        F f (scriptDropping (c.onNoteOn));
        ASSERT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

        // What freeing such a value costs, measured on a value of the same shape.
        auto reference = f.outValue ("reference");
        f.out->removeProperty ("reference");
        int freesOfAValue = -1;

        {
            const test::ScopedAllocationCounter counter;
            ScriptValueGraph::release (reference);
            freesOfAValue = counter.getNumFrees();
        }

        ASSERT_GT (freesOfAValue, levels) << "the reference value was not freed";
        int allocations = -1, frees = -1;

        f.audio->run ([&]
        {
            auto e = F::noteOn (60, 0, 1000);
            const test::ScopedAllocationCounter counter;
            f.script->processQuorEvent (e);
            allocations = counter.getNumAllocations();
            frees = counter.getNumFrees();
        });

        EXPECT_EQ (allocations, 0) << c.site;
        EXPECT_GE (frees, freesOfAValue) << c.site << ": the value was not freed on the audio thread";
        EXPECT_EQ ((int) f.outValue ("dropped"), c.dropped) << c.site;
        EXPECT_TRUE (f.script->mayRunAudioCallback (JavascriptMidiProcessor::onNoteOn)) << c.site << ": " << f.takeConsole().joinIntoString ("\n");
    }
}

/** A value nothing else holds: an array of `width` arrays, each holding an array and an object
    with an array. */
juce::var wideValue (int width)
{
    juce::Array<juce::var> outer;

    for (int i = 0; i < width; ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("list", juce::Array<juce::var> { juce::var (i) });
        outer.add (juce::Array<juce::var> { juce::Array<juce::var> { juce::var (i) }, juce::var (o) });
    }

    return outer;
}

TEST (AudioThreadValueDrop, TheReleaseAllocatesOnlyPastItsInlineRoomAndFreesEverythingEitherWay)
{
    struct Case { int width; bool allocates; };

    // The work list holds the containers found and not yet taken apart: a few per level for a
    // narrow value, all the outer array's children at once for a wide one.
    const Case cases[] = { { 1, false }, { 10, false }, { 2000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto slot = wideValue (c.width);

        // One element is held from outside as well: it and what it holds stay whole.
        const auto keptFromOutside = slot[c.width / 2];
        int allocations = -1, frees = -1;

        {
            const test::ScopedAllocationCounter counter;
            ScriptValueGraph::release (slot);
            allocations = counter.getNumAllocations();
            frees = counter.getNumFrees();
        }

        EXPECT_TRUE (slot.isVoid());
        EXPECT_EQ (allocations > 0, c.allocates) << allocations << " allocations";
        EXPECT_GE (frees, 4 * (c.width - 1)) << "every container not held from outside is freed";
        ASSERT_EQ (keptFromOutside.size(), 2);
        EXPECT_EQ ((int) keptFromOutside[0][0], c.width / 2);
        EXPECT_EQ ((int) keptFromOutside[1]["list"][0], c.width / 2);
    }
}

} // namespace quor::audio_thread_value_drop_tests
