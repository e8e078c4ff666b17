// The first run of a script callback on the audio thread. A script compiled (or a preset with
// a script restored) while the host plays runs its callbacks for the first time in an audio
// block: whatever a statement or an API call sets up lazily, on its first run, it sets up
// there. Each row compiles a MIDI script off the audio thread, then runs one callback twice
// through the synth's MIDI chain on the audio thread, and counts the allocations (malloc too),
// the frees and the blocking lock calls of each run: none, the first run as every later one.
// The script sits in the root chain, as the interface script does.

#include "MidiScriptTestSupport.h"
#include "ScriptModuleTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/processors/JavascriptVoiceStartModulator.h"

#include <iostream>

namespace quor::audio_thread_first_run_tests
{
using F = midi_script_test::MidiScriptFixture;

namespace
{
    enum class Callback { noteOn, noteOff, controller, timer };

    struct RunCounts
    {
        int allocations = -1;
        int frees = -1;
        int locks = -1;
    };

    std::ostream& operator<< (std::ostream& os, const RunCounts& c)
    {
        return os << c.allocations << " allocations, " << c.frees << " frees, " << c.locks << " locks";
    }

    QuorEvent eventFor (Callback c, const F& f, int run)
    {
        switch (c)
        {
            case Callback::noteOn:     return F::noteOn (60 + run, 0, 1000 + run);
            case Callback::noteOff:    return F::noteOff (60 + run, 0, 1000 + run);
            case Callback::controller: return F::controller (1, 64 + run, 0);
            case Callback::timer:      return QuorEvent::createTimerEvent ((uint8_t) f.script->getTimerIndex(), 0);
        }

        return {};
    }

    /** Runs the block on the fixture's audio thread and counts what it did there. */
    RunCounts countOnTheAudioThread (F& f, const std::function<void()>& block)
    {
        RunCounts counts;

        f.audio->run ([&]
        {
            test::ScopedAllocationCounter allocations;
            test::ScopedLockCounter locks;
            block();
            counts = { allocations.getNumAllocations(), allocations.getNumFrees(), locks.getNumLocks() };
        });

        return counts;
    }

    /** One block of the synth's MIDI chain on the audio thread, inside the engine block's
        hold of the audio lock, with the one event of the callback. */
    RunCounts runCallbackOnce (F& f, Callback c, int run)
    {
        QuorEventBuffer events;
        events.addEvent (eventFor (c, f, run));

        return countOnTheAudioThread (f, [&]
        {
            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
            f.synth->getMidiProcessorChain()->renderNextEventBuffer (events, F::blockSize);
        });
    }

    void fillWithOnes (juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, b.getNumSamples());
    }

    const char* const callbackNames[] = { "onNoteOn", "onNoteOff", "onController", "onTimer" };

    /** A MIDI script of the onInit text with the body in the one callback, the others empty. */
    juce::String makeScript (const juce::String& onInit, Callback c, const juce::String& body)
    {
        juce::String s;
        s << onInit << "\nOut.result = -1;\n";

        for (int i = 0; i < 4; ++i)
            s << "function " << callbackNames[i] << "()\n{\n    " << ((int) c == i ? body : juce::String()) << "\n}\n";

        s << "function onControl(number, value)\n{\n}\n";
        return s;
    }

    /** Compiles a script effect of the given callbacks and runs blocks of ones through it on
        the audio thread: no block allocates, frees or locks, and each halves both channels
        (the script's gain of 0.5), which tells that its statements ran. */
    void expectScriptEffectBlocksCleanAndHalved (const juce::String& what, const juce::String& onInit,
                                                 const juce::String& processBlock, int numBlocks)
    {
        F f (makeScript ("", Callback::noteOn, ""));
        script_module_test::WithTestNodes<JavascriptMasterEffect> fx (&f.mc, "fx");
        fx.prepareToPlay (F::rate, F::blockSize);
        ASSERT_TRUE (script_module_test::compileModule (fx, { { "onInit", onInit }, { "processBlock", processBlock } }).r.wasOk());

        for (int run = 0; run < numBlocks; ++run)
        {
            juce::AudioBuffer<float> buffer (2, F::blockSize);
            fillWithOnes (buffer);

            const auto counts = countOnTheAudioThread (f, [&] { fx.processWholeBuffer (buffer); });

            std::cout << "[first run] script effect, " << what << ": run " << run << " " << counts << std::endl;
            EXPECT_EQ (counts.allocations, 0) << "run " << run;
            EXPECT_EQ (counts.frees, 0) << "run " << run;
            EXPECT_EQ (counts.locks, 0) << "run " << run;
            EXPECT_EQ (buffer.getSample (0, 0), 0.5f) << "run " << run;
            EXPECT_EQ (buffer.getSample (1, F::blockSize - 1), 0.5f) << "run " << run;
        }

        EXPECT_TRUE (fx.isLastResultOk()) << fx.getLastErrorMessage().getErrorMessage();
    }

    struct Row
    {
        const char* what;
        const char* onInit;
        Callback callback;
        const char* body;
        double expected; // Out.result after the second run
    };

    // The note of the first run is 60 (velocity 100, channel 1, event id 1000), of the second 61.
    const Row rows[] = {
        { "reg", "reg r = 0;", Callback::noteOn, "r += 2; Out.result = r;", 4 },
        { "local", "", Callback::noteOn, "local a = Message.getNoteNumber(); local b = a * 2; Out.result = b;", 122 },
        { "const and const var", "const c = 7; const var cv = 3;", Callback::noteOn, "Out.result = c * cv;", 21 },
        { "var at top level", "var v = 1;", Callback::noteOn, "v = v + 1; Out.result = v;", 3 },
        { "for loop", "reg i = 0;", Callback::noteOn, "local s = 0; for (i = 0; i < 10; i++) s += i; Out.result = s;", 45 },
        { "while loop", "", Callback::noteOn, "local n = 0; while (n < 5) n++; Out.result = n;", 5 },
        { "if / else", "reg r = 0;", Callback::noteOn,
          "if (Message.getNoteNumber() > 60) r = 1; else if (Message.getNoteNumber() == 60) r = 2; else r = 3; Out.result = r;", 1 },
        { "ternary", "", Callback::noteOn, "Out.result = Message.getNoteNumber() > 60 ? 7 : 8;", 7 },
        // % takes both sides rounded to integers, ties to even: 3.5 % 2 is 4 % 2.
        { "arithmetic", "reg x = 3.5;", Callback::noteOn,
          "Out.result = (Message.getNoteNumber() * 3 + 4) / 2 - x % 2 + (-x) * 2;", 86.5 },
        { "string == literal", "reg mode = \"poly\";", Callback::noteOn,
          "Out.result = (mode == \"poly\" ? 1 : 0) + (mode != \"mono\" ? 10 : 0);", 11 },
        { "inline function", "inline function twice(x) { return x * 2; }", Callback::noteOn, "Out.result = twice(21);", 42 },
        { "inline function with locals", "inline function sum3(a, b, c) { local t = a + b; local u = t + c; return u; }",
          Callback::noteOn, "Out.result = sum3(1, 2, Message.getNoteNumber());", 64 },
        { "function call", "function addOne(x) { return x + 1; }", Callback::noteOn, "Out.result = addOne(Message.getVelocity());", 101 },
        { "Math", "", Callback::noteOn,
          "Out.result = Math.floor(2.5) + Math.max(1, 2) + Math.pow(2, 3) + Math.abs(-1) + Math.round(Math.sin(0)) "
          "+ Math.min(Math.random(), 0) + Math.range(12, 0, 10) + Math.sqrt(16);", 27 },
        { "Buffer read and write", "const var buf = Buffer.create(16);", Callback::noteOn,
          "buf[3] = Message.getNoteNumber(); Out.result = buf[3] * 2;", 122 },
        { "Buffer.referTo view", "const var big = Buffer.create(16);", Callback::noteOn,
          "local v = Buffer.referTo(big, 2, 4); v[0] = Message.getNoteNumber(); Out.result = big[2] + v.length;", 65 },
        { "reserved Array push and clear", "const var arr = []; arr.reserve(16);", Callback::noteOn,
          "arr.push(Message.getNoteNumber()); arr.push(2); arr[1] = 3; Out.result = arr[0] + arr[1] + arr.length; arr.clear();", 66 },
        { "reserved Array insert, indexOf and contains", "const var ins = [1, 2, 3]; ins.reserve(16);", Callback::noteOn,
          "ins.insert(0, Message.getNoteNumber()); Out.result = ins.indexOf(2) * 10 + (ins.contains(61) ? 1 : 0);", 31 },
        { "number literal array read and write", "const var lit = [1, 2, 3, 4];", Callback::noteOn,
          "lit[1] = lit[2] + 1; Out.result = lit[1] + lit.length;", 8 },
        { "for in over an array", "const var lit = [1, 2, 3, 4];", Callback::noteOn,
          "local s = 0; for (x in lit) s += x; Out.result = s;", 10 },
        { "Message getters", "", Callback::noteOn,
          "Out.result = Message.getNoteNumber() + Message.getVelocity() + Message.getChannel() + Message.getEventId();", 1163 },
        { "Message.setVelocity", "", Callback::noteOn, "Message.setVelocity(90); Out.result = Message.getVelocity();", 90 },
        { "Message.ignoreEvent", "", Callback::noteOn, "Message.ignoreEvent(true); Out.result = 1;", 1 },
        { "Message.delayEvent", "", Callback::noteOn, "Message.delayEvent(100); Out.result = 1;", 1 },
        { "Message.makeArtificial", "", Callback::noteOn, "Message.makeArtificial(); Out.result = 1;", 1 },
        { "Synth.playNote and noteOffByEventId", "", Callback::noteOn,
          "local id = Synth.playNote(Message.getNoteNumber() + 12, 100); Synth.noteOffByEventId(id); Out.result = id > 0 ? 1 : 0;", 1 },
        { "Synth.addNoteOn and addNoteOff", "", Callback::noteOn,
          "Synth.addNoteOn(1, Message.getNoteNumber() + 7, 100, 0); Synth.addNoteOff(1, Message.getNoteNumber() + 7, 10); Out.result = 1;", 1 },
        { "Synth key state", "", Callback::noteOn,
          "Out.result = Synth.getNumPressedKeys() * 10 + (Synth.isKeyDown(Message.getNoteNumber()) ? 1 : 0);", 21 },
        { "Synth.startTimer", "", Callback::noteOn, "Synth.startTimer(0.05); Out.result = 1;", 1 },
        { "Engine getters", "", Callback::noteOn,
          "Out.result = (Engine.getSampleRate() == 44100 ? 1 : 0) + (Engine.getHostBpm() > 0 ? 10 : 0) + (Engine.getUptime() >= 0 ? 100 : 0);", 111 },
        // An expression that begins with Console has no effect (the parser drops it), so the
        // text is never built.
        { "Console.print", "", Callback::noteOn, "Console.print(\"note \" + Message.getNoteNumber()); Out.result = 1;", 1 },
        { "component setValue and getValue", "const var knob = Content.addKnob(\"Knob\", 0, 0);", Callback::noteOn,
          "knob.setValue(Message.getVelocity() / 200); Out.result = knob.getValue() * 10;", 5 },
        { "onNoteOff statements", "reg n = 0;", Callback::noteOff,
          "local a = Message.getNoteNumber(); n += a; Synth.addNoteOff(1, a + 12, 0); Out.result = n;", 121 },
        { "onController statements", "reg last = 0;", Callback::controller,
          "if (Message.getControllerNumber() == 1) last = Message.getControllerValue(); Out.result = last;", 65 },
        { "onTimer statements", "reg ticks = 0; inline function tick() { local t = ticks + 1; ticks = t; } Synth.startTimer(0.1);", Callback::timer,
          "tick(); Out.result = ticks + Math.round(Engine.getUptime() * 0);", 2 },
    };
}

TEST (AudioThreadFirstRun, EveryCommonStatementAndCallAllocatesNothingInItsFirstRun)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        F f (makeScript (row.onInit, row.callback, row.body), midi_script_test::Host::rootChain);
        ASSERT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

        const auto first = runCallbackOnce (f, row.callback, 0);
        const auto second = runCallbackOnce (f, row.callback, 1);
        std::cout << "[first run] " << row.what << ": first run " << first << "; second run " << second << std::endl;

        EXPECT_EQ (first.allocations, 0) << "first run";
        EXPECT_EQ (first.frees, 0) << "first run";
        EXPECT_EQ (first.locks, 0) << "first run";
        EXPECT_EQ (second.allocations, 0) << "second run";
        EXPECT_EQ (second.frees, 0) << "second run";
        EXPECT_EQ (second.locks, 0) << "second run";
        EXPECT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();
        EXPECT_EQ ((double) f.outValue ("result"), row.expected);
    }
}

// Every method that appends to an array (push, pushIfNotAlreadyThere, concat) used to copy its
// values into a list of its own first, so that a value from the array's own storage stayed
// readable when the array grew: an allocation and a free on every call, also into room the
// script had reserved. Into reserved room they now append in place, the array's own elements
// (a push of arr[0], a concat of the array with itself) included.
TEST (AudioThreadFirstRun, AppendingIntoReservedRoomAllocatesNothing)
{
    struct Case { const char* append; double expected; };

    // length * 1000 + the sum of the elements after the second run
    const Case cases[] = {
        { "arr.push(Message.getNoteNumber());", 3064 },
        { "arr.push(3, 4, 5);", 5015 },
        { "arr.push(arr[0]);", 3004 },
        { "arr.pushIfNotAlreadyThere(2); arr.pushIfNotAlreadyThere(9);", 3012 },
        { "arr.concat(other);", 4018 },
        { "arr.concat(arr);", 4006 },
        { "arr.concat(arr, other, 5);", 6021 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.append);
        F f (makeScript ("const var arr = []; arr.reserve(16); const var other = [7, 8];\n"
                         "inline function sumOf(a) { local s = 0; for (x in a) s += x; return s; }",
                         Callback::noteOn,
                         juce::String ("arr.clear(); arr.push(1); arr.push(2); ") + c.append + " Out.result = arr.length * 1000 + sumOf(arr);"),
             midi_script_test::Host::rootChain);
        ASSERT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

        for (int run = 0; run < 2; ++run)
        {
            const auto counts = runCallbackOnce (f, Callback::noteOn, run);
            EXPECT_EQ (counts.allocations, 0) << "run " << run;
            EXPECT_EQ (counts.frees, 0) << "run " << run;
        }

        EXPECT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();
        EXPECT_EQ ((double) f.outValue ("result"), c.expected);
    }
}

// A removal from a script array (pop, removeElement, remove) went through juce::Array's own
// removals, which give room back once the array is less than half full: a note stack that
// pushed 8 notes into reserve(16) and popped them reallocated and freed twice in the callback,
// and pushed into the smaller room again on the next run. Each removal now keeps the room, in
// every MIDI callback, in the first run as in the second, for room the script reserved and
// for the room an array literal made alike. Each run first refills the array with 1 to 8;
// Out.result is the array's elements as the digits of one number, Out.returned what the
// removal calls returned (as digits too).
TEST (AudioThreadFirstRun, RemovingFromAnArrayGivesNoRoomBack)
{
    struct Removal { const char* what; const char* body; double expectedElements, expectedReturned; };

    const Removal removals[] = {
        { "pop every element", "while (arr.length > 0) r = r * 10 + arr.pop();", 0, 87654321 },
        { "pop half", "for (i = 0; i < 4; i++) r = r * 10 + arr.pop();", 1234, 8765 },
        { "pop and push in turn", "r = arr.pop(); arr.push(9); r = r * 10 + arr.pop(); r = r * 10 + arr.pop();", 123456, 897 },
        { "removeElement of the first until empty", "while (arr.length > 0) { r = r * 10 + arr[0]; arr.removeElement(0); }", 0, 12345678 },
        { "removeElement of the last, a middle and the first", "arr.removeElement(7); arr.removeElement(3); arr.removeElement(0);", 23567, 0 },
        { "remove of every value", "for (i = 1; i <= 8; i++) arr.remove(i);", 0, 0 },
        { "remove of a value held twice", "arr[7] = 3; arr.remove(3);", 124567, 0 },
        { "remove of three values", "arr.remove(2); arr.remove(5); arr.remove(8);", 13467, 0 },
        { "clear", "arr.clear();", 0, 0 },
    };

    struct Room { const char* what; const char* onInit; };

    const Room rooms[] = {
        { "reserved", "const var arr = []; arr.reserve(16);" },
        { "an array literal's", "const var arr = [0, 0, 0, 0, 0, 0, 0, 0];" },
    };

    const Callback callbacks[] = { Callback::noteOn, Callback::noteOff, Callback::controller, Callback::timer };

    for (const auto& room : rooms)
    {
        for (const auto callback : callbacks)
        {
            for (const auto& removal : removals)
            {
                SCOPED_TRACE (juce::String (removal.what) + ", " + room.what + " room, in " + callbackNames[(int) callback]);
                juce::String onInit;
                onInit << room.onInit << " reg i = 0; reg r = 0; Out.returned = -1;\n"
                       << "inline function digitsOf(a) { local h = 0; for (x in a) h = h * 10 + x; return h; }\n"
                       << (callback == Callback::timer ? "Synth.startTimer(0.1);" : "");

                F f (makeScript (onInit, callback,
                                 juce::String ("arr.clear(); for (i = 1; i <= 8; i++) arr.push(i); r = 0; ")
                                     + removal.body + " Out.result = digitsOf(arr); Out.returned = r;"),
                     midi_script_test::Host::rootChain);
                ASSERT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

                for (int run = 0; run < 2; ++run)
                {
                    const auto counts = runCallbackOnce (f, callback, run);
                    EXPECT_EQ (counts.allocations, 0) << "run " << run;
                    EXPECT_EQ (counts.frees, 0) << "run " << run;
                    EXPECT_EQ (counts.locks, 0) << "run " << run;
                }

                EXPECT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();
                EXPECT_EQ ((double) f.outValue ("result"), removal.expectedElements);
                EXPECT_EQ ((double) f.outValue ("returned"), removal.expectedReturned);
            }
        }
    }
}

// A sort off the audio thread (in onInit here) sorted a copy and swapped it in: the array took
// the copy's room, sized for its elements, and the room the script had reserved went with the
// copy, so the audio thread's first pushes past the copy's room allocated and freed. Each row
// sorts [3, 1, 2] in reserve(16) in onInit, with every sort a script has; onNoteOn fills the
// array with 16 values.
TEST (AudioThreadFirstRun, SortingOffTheAudioThreadKeepsTheReservedRoom)
{
    const char* const sorts[] = {
        "arr.sort();",
        "arr.sort(function(a, b) { return a - b; });",
        "arr.sortNatural();",
        "Engine.sortWithFunction(arr, function(a, b) { return a - b; });",
    };

    for (const auto* sort : sorts)
    {
        SCOPED_TRACE (sort);
        F f (makeScript (juce::String ("const var arr = []; arr.reserve(16); arr.push(3, 1, 2); reg i = 0;\n") + sort
                             + " Out.sorted = arr[0] * 100 + arr[1] * 10 + arr[2];",
                         Callback::noteOn,
                         "arr.clear(); for (i = 0; i < 16; i++) arr.push(i); Out.result = arr.length;"),
             midi_script_test::Host::rootChain);
        ASSERT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();
        EXPECT_EQ ((int) f.outValue ("sorted"), 123);

        for (int run = 0; run < 2; ++run)
        {
            const auto counts = runCallbackOnce (f, Callback::noteOn, run);
            EXPECT_EQ (counts.allocations, 0) << "run " << run;
            EXPECT_EQ (counts.frees, 0) << "run " << run;
        }

        EXPECT_EQ ((int) f.outValue ("result"), 16);
    }
}

// The same statements in the processBlock callback of a script effect, whose first block after
// a compile is its first run: each row scales every channel of a block of ones by a gain it
// works out (0.5), so the block's first sample tells that the statements ran.
TEST (AudioThreadFirstRun, EveryCommonStatementInAScriptEffectsFirstBlockAllocatesNothing)
{
    struct Case { const char* what; const char* onInit; const char* processBlock; };

    const Case cases[] = {
        { "reg, local and const", "reg r = 0.25; const c = 2;", "local g = r * c; for (ch in channels) ch *= g;" },
        { "var at top level", "var v = 0.25;", "v = 0.5; for (ch in channels) ch *= v;" },
        { "sample loop with for and Math", "reg i = 0;",
          "for (ch in channels) for (i = 0; i < ch.length; i++) ch[i] = Math.abs(ch[i]) * Math.pow(0.5, 1) + Math.min(0, Math.sin(0));" },
        { "while, if / else and ternary", "",
          "local n = 0; while (n < 4) n++; local g = n == 4 ? 0.5 : 1; if (g > 1) g = 1; else g = g * 1; for (ch in channels) ch *= g;" },
        { "inline function with locals", "inline function gainOf(x) { local h = x / 2; return h; }",
          "local g = gainOf(1); for (ch in channels) ch *= g;" },
        { "function call", "function half(x) { return x / 2; }", "for (ch in channels) ch *= half(1);" },
        { "string == literal", "reg mode = \"half\";", "local g = mode == \"half\" ? 0.5 : 1; for (ch in channels) ch *= g;" },
        { "Buffer read and write", "const var scratch = Buffer.create(512); reg i = 0;",
          "for (ch in channels) { for (i = 0; i < ch.length; i++) scratch[i] = ch[i] * 0.5; for (i = 0; i < ch.length; i++) ch[i] = scratch[i]; }" },
        { "reserved Array push and clear", "const var gains = []; gains.reserve(4);",
          "gains.clear(); gains.push(0.5); for (ch in channels) ch *= gains[0];" },
        { "Engine getters", "",
          "local g = Engine.getSampleRate() >= 0 && Engine.getHostBpm() > 0 && Engine.getUptime() >= 0 ? 0.5 : 1; for (ch in channels) ch *= g;" },
        { "Console.print", "", "Console.print(channels.length); for (ch in channels) ch *= 0.5;" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectScriptEffectBlocksCleanAndHalved (c.what, c.onInit, c.processBlock, 2);
    }
}

// The channel array a script effect hands its processBlock is the script's to change: the
// block after a change puts it back to its channels. Popping from it gave room back there, and
// so did the engine's own repair after a push (it cut the array back with juce::Array's
// resize): 2 allocations and 2 frees in every block of a script that pushed 3 values. Both keep
// the room now; each row's first three blocks after a compile allocate and free nothing, and
// every block still sees its two channels (the script halves them).
TEST (AudioThreadFirstRun, ChangingAScriptEffectsChannelArrayGivesNoRoomBack)
{
    struct Case { const char* what; const char* processBlock; };

    const Case cases[] = {
        { "pop both channels", "for (ch in channels) ch *= 0.5; channels.pop(); channels.pop();" },
        { "removeElement of the first channel", "for (ch in channels) ch *= 0.5; channels.removeElement(0);" },
        { "remove of a channel", "for (ch in channels) ch *= 0.5; channels.remove(channels[1]);" },
        { "push three values", "for (ch in channels) ch *= 0.5; channels.push(1, 2, 3);" },
        { "clear", "for (ch in channels) ch *= 0.5; channels.clear();" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectScriptEffectBlocksCleanAndHalved (c.what, "", c.processBlock, 3);
    }
}

// The buffers a script module hands its processBlock (the channels of a script effect, the
// values of a time-variant modulator) refer to the block's samples during the call. They were
// made owning a heap block for no samples, which their first referral, in the first block
// after a compile, freed on the audio thread (2 frees for a script effect's channel pair, 1
// for a modulator). Each module runs its audio callback for the first time after a compile
// (the voice-start modulator, which hands no buffer, as the other kind of module callback):
// nothing is allocated, freed or locked.
TEST (AudioThreadFirstRun, AScriptModulesFirstBlockFreesNothing)
{
    F f (makeScript ("", Callback::noteOn, ""));
    juce::AudioBuffer<float> buffer (2, F::blockSize);
    std::vector<float> values ((size_t) F::blockSize, 1.0f), scratch ((size_t) F::blockSize, 0.0f);

    script_module_test::WithTestNodes<JavascriptMasterEffect> fx (&f.mc, "fx");
    script_module_test::WithTestNodes<JavascriptTimeVariantModulator> tv (&f.mc, "tv", Modulation::GainMode);
    script_module_test::WithTestNodes<JavascriptVoiceStartModulator> vs (&f.mc, "vs", 16, Modulation::GainMode);

    struct Case
    {
        const char* what;
        JavascriptProcessor& module;
        const char* callback;
        const char* body;
        std::function<void()> renderBlock;
        std::function<float()> firstValue;
    };

    float voiceStartValue = 1.0f;

    const Case cases[] = {
        { "script effect", fx, "processBlock", "for (ch in channels) ch *= 0.5;",
          [&] { fillWithOnes (buffer); fx.processWholeBuffer (buffer); },
          [&] { return buffer.getSample (1, 0); } },
        { "time-variant modulator", tv, "processBlock", "for (i = 0; i < buffer.length; i++) buffer[i] = 0.5 * buffer[i];",
          [&] { std::fill (values.begin(), values.end(), 1.0f); tv.render (values.data(), scratch.data(), 0, F::blockSize); },
          [&] { return values[0]; } },
        { "voice-start modulator", vs, "onVoiceStart", "local v = voiceIndex * 0.1 + 0.25; return Math.min(v, 1);",
          [&] { vs.handleQuorEvent (F::noteOn (60, 0, 1000)); voiceStartValue = vs.startVoice (2); },
          [&] { return voiceStartValue; } },
    };

    fx.prepareToPlay (F::rate, F::blockSize);
    tv.prepareToPlay (F::rate, F::blockSize);
    vs.prepareToPlay (F::rate, F::blockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (script_module_test::compileModule (c.module, { { c.callback, c.body } }).r.wasOk());
        const auto counts = countOnTheAudioThread (f, c.renderBlock);

        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.frees, 0);
        EXPECT_EQ (counts.locks, 0);
        EXPECT_NE (c.firstValue(), 1.0f) << "processBlock ran";
    }
}

} // namespace quor::audio_thread_first_run_tests
