// Script callbacks that fail on the audio thread, in every way a script can fail them (an
// index out of range, a call of an undefined function or method, a type error, a runaway
// recursion, an endless loop), for every audio-side
// callback of every script processor: the failing block and the 10,000 after it take no
// allocation and no blocking lock, the failing callback no longer runs, and the console
// gets one located line for it.

#include "ScriptModuleTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/processors/JavascriptVoiceStartModulator.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace quor::script_callback_failure_tests
{
using namespace script_module_test;
using F = midi_script_test::MidiScriptFixture;

constexpr int blockSize = 512;

/** One script processor with one audio-side callback under test. */
struct Subject
{
    virtual ~Subject() = default;

    /** Compiles the processor with the failing body in the callback under test and harmless
        bodies in its other audio-side callbacks; onInit defines "recurse". */
    virtual juce::Result compile (const juce::String& failingBody) = 0;

    /** One block on the audio thread: events that reach every audio-side callback. */
    virtual void block (int index) = 0;

    virtual bool mayRunCallback() const = 0;
    virtual MainController& getMainController() = 0;
    virtual midi_script_test::AudioThreadRunner& getAudio() = 0;
};

const char* const recursion = "function recurse(n) { return recurse(n + 1); }\nconst var emptyList = [];";

struct MidiSubject : Subject
{
    MidiSubject (JavascriptMidiProcessor::Callback c) : callback (c) {}

    juce::Result compile (const juce::String& failingBody) override
    {
        juce::String text = juce::String (recursion) + "\n" + onInitText + "\n";

        for (auto [index, name] : { std::pair { JavascriptMidiProcessor::onNoteOn, "onNoteOn" }, { JavascriptMidiProcessor::onNoteOff, "onNoteOff" },
                                    { JavascriptMidiProcessor::onController, "onController" }, { JavascriptMidiProcessor::onTimer, "onTimer" } })
            text << "function " << name << "()\n{\n" << (index == callback ? failingBody : juce::String ("var ok = 1;")) << "\n}\n";

        text << "function onControl(number, value)\n{\n}\n";
        f = std::make_unique<F> (text);
        f->script->setTimerIndex (1);
        return f->script->isLastResultOk() ? juce::Result::ok() : f->script->getLastErrorMessage();
    }

    void block (int index) override
    {
        auto* p = f->script;
        auto on = F::noteOn (60 + index % 12, 0, 1000 + index % 1000);
        auto off = F::noteOff (60 + index % 12, 100, 1000 + index % 1000);
        auto cc = F::controller (1, index % 128, 200);
        auto tick = QuorEvent::createTimerEvent (1, 300);

        for (auto* e : { &on, &off, &cc, &tick })
            p->processQuorEvent (*e);
    }

    bool mayRunCallback() const override { return f->script->mayRunAudioCallback (callback); }
    MainController& getMainController() override { return f->mc; }
    midi_script_test::AudioThreadRunner& getAudio() override { return *f->audio; }

    const JavascriptMidiProcessor::Callback callback;
    juce::String onInitText; // declarations after "recurse"
    std::unique_ptr<F> f;
};

/** A script module in its own controller. */
template <typename Module>
struct ModuleSubject : Subject
{
    ModuleSubject (const juce::String& callbackName, std::vector<juce::String> otherCallbacks)
        : name (callbackName), others (std::move (otherCallbacks)) {}

    ~ModuleSubject() override
    {
        audio.reset();
        module.reset();
    }

    juce::Result compile (const juce::String& failingBody) override
    {
        std::map<juce::String, juce::String> bodies { { "onInit", recursion }, { name, failingBody } };

        for (const auto& o : others)
            bodies[o] = "var ok = 1;";

        return compileModule (*module, bodies).r;
    }

    bool mayRunCallback() const override
    {
        for (int i = 0; i < module->getNumSnippets(); ++i)
            if (module->getSnippet (i)->getCallbackName().toString() == name)
                return module->mayRunAudioCallback (i);

        return false;
    }

    MainController& getMainController() override { return mc; }
    midi_script_test::AudioThreadRunner& getAudio() override { return *audio; }

    MainController mc;
    test::DeferredDeletionWaiter waiter;
    std::unique_ptr<midi_script_test::AudioThreadRunner> audio { std::make_unique<midi_script_test::AudioThreadRunner> (mc) };
    std::unique_ptr<WithTestNodes<Module>> module;
    const juce::String name;
    std::vector<juce::String> others;
};

QuorEvent noteEventFor (int index)
{
    switch (index % 3)
    {
        case 0: return F::noteOn (60, 0, 10);
        case 1: return F::noteOff (60, 0, 10);
        default: return F::controller (1, index % 128, 0);
    }
}

struct TimeVariantSubject : ModuleSubject<JavascriptTimeVariantModulator>
{
    explicit TimeVariantSubject (const juce::String& callbackName)
        : ModuleSubject (callbackName, { "processBlock", "onNoteOn", "onNoteOff", "onController" })
    {
        others.erase (std::remove (others.begin(), others.end(), callbackName), others.end());
        module = std::make_unique<WithTestNodes<JavascriptTimeVariantModulator>> (&mc, "tv", Modulation::GainMode);
        module->prepareToPlay (44100.0, blockSize);
    }

    void block (int index) override
    {
        for (int i = 0; i < 3; ++i)
            module->handleQuorEvent (noteEventFor (index + i));

        module->render (values.data(), scratch.data(), 0, blockSize);
    }

    std::vector<float> values = std::vector<float> (blockSize, 1.0f), scratch = std::vector<float> (blockSize, 0.0f);
};

struct VoiceStartSubject : ModuleSubject<JavascriptVoiceStartModulator>
{
    explicit VoiceStartSubject (const juce::String& callbackName)
        : ModuleSubject (callbackName, { "onVoiceStart", "onVoiceStop", "onController" })
    {
        others.erase (std::remove (others.begin(), others.end(), callbackName), others.end());
        module = std::make_unique<WithTestNodes<JavascriptVoiceStartModulator>> (&mc, "vs", 16, Modulation::GainMode);
        module->prepareToPlay (44100.0, blockSize);
    }

    void block (int index) override
    {
        const int voice = index % 8;
        module->handleQuorEvent (F::controller (1, index % 128, 0));
        module->handleQuorEvent (F::noteOn (60 + voice, 0, 100 + voice));
        module->startVoice (voice);
        module->stopVoice (voice);
    }
};

struct EffectSubject : ModuleSubject<JavascriptMasterEffect>
{
    EffectSubject() : ModuleSubject ("processBlock", {})
    {
        module = std::make_unique<WithTestNodes<JavascriptMasterEffect>> (&mc, "fx");
        auto& m = module->getMatrix();
        m.setNumSourceChannels (2);
        m.setNumDestinationChannels (2);
        m.addConnection (0, 0);
        m.addConnection (1, 1);
        module->prepareToPlay (44100.0, blockSize);
        fillNoise (buffer, 5);
    }

    void block (int) override { module->processWholeBuffer (buffer); }

    juce::AudioBuffer<float> buffer { 2, blockSize };
};

struct Way
{
    const char* what;
    const char* body;
    const char* text; // in the console line
};

const Way ways[] = {
    { "an index out of range", "var a = 1;\nemptyList[100000000] = 1;", "Array index out of range: 100000000" },
    { "an undefined function", "var a = 1;\nundefinedFunction();", "This expression is not a function!" },
    { "an unknown method", "var a = 1;\na.unknownMethod();", "Unknown function 'unknownMethod'" },
    { "a type error", "var a = 1;\nvar b = \"a\" - 1;", "() - Line " },
    { "a runaway recursion", "var a = 1;\nrecurse(0);", "Stack overflow" },
    { "an endless loop", "var a = 1;\nwhile (true) {}", "Execution timed out" },
};

struct Caller
{
    const char* what;
    const char* callbackName;
    std::function<std::unique_ptr<Subject>()> make;
};

std::vector<Caller> callers()
{
    using M = JavascriptMidiProcessor;
    auto midi = [] (M::Callback c) { return [c] { return std::unique_ptr<Subject> (new MidiSubject (c)); }; };
    auto tv = [] (const char* n) { return [n] { return std::unique_ptr<Subject> (new TimeVariantSubject (n)); }; };
    auto vs = [] (const char* n) { return [n] { return std::unique_ptr<Subject> (new VoiceStartSubject (n)); }; };

    return {
        { "script MIDI processor", "onNoteOn", midi (M::onNoteOn) },
        { "script MIDI processor", "onNoteOff", midi (M::onNoteOff) },
        { "script MIDI processor", "onController", midi (M::onController) },
        { "script MIDI processor", "onTimer", midi (M::onTimer) },
        { "time-variant modulator", "processBlock", tv ("processBlock") },
        { "time-variant modulator", "onNoteOn", tv ("onNoteOn") },
        { "time-variant modulator", "onController", tv ("onController") },
        { "voice-start modulator", "onVoiceStart", vs ("onVoiceStart") },
        { "voice-start modulator", "onVoiceStop", vs ("onVoiceStop") },
        { "voice-start modulator", "onController", vs ("onController") },
        { "script effect", "processBlock", [] { return std::unique_ptr<Subject> (new EffectSubject()); } },
    };
}

juce::StringArray drainConsole (MainController& mc, juce::StringArray& console)
{
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    return console;
}

int countLinesWith (const juce::StringArray& lines, const juce::String& text)
{
    int n = 0;

    for (const auto& l : lines)
        n += l.contains (text) ? 1 : 0;

    return n;
}

TEST (ScriptCallbackFailure, EveryAudioCallbackFailingInEveryWayStopsAllocatesNothingAndIsReportedOnce)
{
    constexpr int numBlocks = 10000;

    for (const auto& caller : callers())
    {
        for (const auto& way : ways)
        {
            const auto label = juce::String (caller.what) + " " + caller.callbackName + ", " + way.what;
            SCOPED_TRACE (label.toStdString());

            auto subject = caller.make();
            ASSERT_TRUE (subject->compile (way.body).wasOk()) << label;

            int firstAllocations = -1, firstLocks = -1, allocations = -1, locks = -1;
            double firstCpuSeconds = -1.0;

            subject->getAudio().run ([&]
            {
                // The block in which the callback fails first: the error is written down in
                // the run's fixed record, nothing is thrown.
                test::ScopedAllocationCounter firstCounter;
                test::ScopedLockCounter firstLockCounter;
                firstCpuSeconds = test::threadSecondsFor ([&] { subject->block (0); });
                firstAllocations = firstCounter.getNumAllocations();
                firstLocks = firstLockCounter.getNumLocks();

                test::ScopedAllocationCounter counter;
                test::ScopedLockCounter lockCounter;

                for (int i = 1; i <= numBlocks; ++i)
                    subject->block (i);

                allocations = counter.getNumAllocations();
                locks = lockCounter.getNumLocks();
            });

            EXPECT_EQ (firstAllocations, 0) << label << ": the failing block";
            EXPECT_EQ (allocations, 0) << label;

            if (test::ScopedLockCounter::isAvailable())
            {
                EXPECT_EQ (firstLocks, 0) << label << ": blocking locks in the failing block";
                EXPECT_EQ (locks, 0) << label << ": blocking locks on the audio thread";
            }

            EXPECT_FALSE (subject->mayRunCallback()) << label << ": the failing callback is stopped";

            // The budget is the audio thread's processor time (50 ms), for the MIDI callbacks too.
            EXPECT_LT (firstCpuSeconds, 1.0) << label;

            std::cout << "[ figures  ] " << label << ": first failing block " << firstAllocations << " allocations, "
                      << juce::String (firstCpuSeconds * 1000.0, 2) << " ms of thread time" << std::endl;

            // One located console line for the callback, however many events came.
            auto& mc = subject->getMainController();
            juce::StringArray console;
            const auto prefix = juce::String (caller.callbackName) + "() - ";

            // Every stop was recorded before the first line came: they are reported together.
            ASSERT_TRUE (test::pumpUntil ([&] { return countLinesWith (drainConsole (mc, console), prefix) > 0; }, 10000))
                << label << ": no console line";

            const auto lines = console.joinIntoString ("\n");
            EXPECT_EQ (countLinesWith (console, prefix), 1) << lines;
            EXPECT_EQ (countLinesWith (console, "() - "), 1) << lines;
            EXPECT_TRUE (lines.contains (way.text)) << lines;
        }
    }
}

// The per-thread state of an inline function (its current call, locals, last return value and
// external call node) and the root's per-thread "this" are made before any audio thread needs
// them: the first call on a new audio thread allocates nothing, succeeding or failing, for every
// way a callback reaches that state.
TEST (ScriptCallbackFailure, AnInlineFunctionsFirstCallOnANewAudioThreadAllocatesNothing)
{
    const juce::String functions = "inline function add(a, b) { local s = a + b; return s; }\n"
                                   "inline function fact(n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
                                   "inline function self() { return this; }\n"
                                   "inline function bad(i) { local l = i; emptyList[100000000] = l; return l; }\n"
                                   "inline function isBig(x) { return x > 2; }\n"
                                   "const var byValue = add;\n"
                                   "const var list = [1, 2, 3];\n";

    struct Case { const char* what; const char* body; bool fails; };

    const Case cases[] = {
        { "a call with parameters and a local", "var r = add(1, 2);", false },
        { "a recursion", "var r = fact(5);", false },
        { "\"this\" inside the function", "var r = self();", false },
        { "a call by value (the external call node)", "var r = byValue(1, 2);", false },
        { "an Array method calling it", "var r = list.some(isBig);", false },
        { "a call that fails inside", "var r = bad(1);", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiSubject subject (JavascriptMidiProcessor::onNoteOn);
        subject.onInitText = functions;
        ASSERT_TRUE (subject.compile (c.body).wasOk()) << c.what;

        int allocations = -1;

        // The runner's thread is new: this is the first call of the functions there.
        subject.getAudio().run ([&]
        {
            test::ScopedAllocationCounter counter;
            subject.block (0);
            allocations = counter.getNumAllocations();
        });

        EXPECT_EQ (allocations, 0) << c.what;
        EXPECT_EQ (subject.mayRunCallback(), ! c.fails) << c.what;
    }
}

// The script methods that can fail from an audio-thread callback, in the two ways a method
// fails: an error that ends the callback (raiseMethodError, and the nodes' own checks of a
// buffer index) and a soft error the script goes on from. The failing block and the blocks
// after it allocate nothing, the error reaches the console once with its place, and only
// the ending errors stop the callback.
TEST (ScriptCallbackFailure, EveryScriptMethodFailingOnTheAudioThreadAllocatesNothingAndIsReportedOnce)
{
    const juce::String onInit = "const var buffer = Buffer.create(4);\n"
                                "const var list = [1, 2, 3];\n"
                                "const var cable = Engine.getGlobalRoutingManager().getCable(\"c\");\n";

    struct Case { const char* what; const char* body; const char* text; bool endsCallback; };

    const Case cases[] = {
        { "a buffer read past its end", "var x = buffer[10];", "Error: Invalid get sample index: 10", true },
        { "a buffer write past its end", "buffer[10] = 1.0;", "Error: Invalid set sample index: 10", true },
        { "an Array method given no function", "list.map(5);", "not a function", true },
        { "String.fromCharCode(0)", "var c = String.fromCharCode(0);", "A string can't hold a NUL character", true },
        { "a global cable given an empty range", "cable.setRange(1, 1);", "the range needs a minimum and a maximum that differ", true },
        { "a Message method for another kind of event", "Message.setPolyAfterTouchNoteNumberAndPressureValue(1, 2);",
          "Call of setPolyAfterTouchNoteNumberAndPressureValue() outside of midi event callback", false },
        { "Synth.addNoteOn with a note number out of range", "Synth.addNoteOn(1, 128, 100, 0);", "Note number must be between 0 and 127", false },
        { "Synth.addNoteOn on channel 0", "Synth.addNoteOn(0, 60, 64, 0);", "Channel must be between 1 and 16.", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiSubject subject (JavascriptMidiProcessor::onNoteOn);
        subject.onInitText = onInit;
        ASSERT_TRUE (subject.compile (c.body).wasOk()) << c.what;

        int firstAllocations = -1, allocations = -1;

        subject.getAudio().run ([&]
        {
            test::ScopedAllocationCounter firstCounter;
            subject.block (0);
            firstAllocations = firstCounter.getNumAllocations();

            test::ScopedAllocationCounter counter;

            for (int i = 1; i <= 200; ++i)
                subject.block (i);

            allocations = counter.getNumAllocations();
        });

        EXPECT_EQ (firstAllocations, 0) << c.what << ": the failing block";
        EXPECT_EQ (allocations, 0) << c.what;
        EXPECT_EQ (subject.mayRunCallback(), ! c.endsCallback) << c.what;

        juce::StringArray console;
        ASSERT_TRUE (test::pumpUntil ([&] { return countLinesWith (drainConsole (subject.f->mc, console), c.text) > 0; }, 10000))
            << c.what << ": no console line\n" << console.joinIntoString ("\n");

        if (c.endsCallback)
        {
            EXPECT_EQ (countLinesWith (console, c.text), 1) << console.joinIntoString ("\n");
            EXPECT_EQ (countLinesWith (console, "onNoteOn() - Line "), 1) << "located: " << console.joinIntoString ("\n");
            EXPECT_EQ (countLinesWith (console, "Line 0"), 0) << "at the call: " << console.joinIntoString ("\n");
        }
    }
}

// A compile starts the callbacks afresh: the callback that failed runs again.
TEST (ScriptCallbackFailure, ACompileStartsAStoppedMidiCallbackAgain)
{
    MidiSubject s (JavascriptMidiProcessor::onNoteOn);
    ASSERT_TRUE (s.compile ("undefinedFunction();").wasOk());
    s.getAudio().run ([&] { s.block (0); });
    EXPECT_FALSE (s.mayRunCallback());

    ASSERT_TRUE (s.f->script->parseSnippetsFromString ("function onNoteOn()\n{\n\tOut.hits = 1;\n}\n"
                                                       "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                                                       "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n"))
        << s.f->script->getLastParseError();
    ASSERT_TRUE (script_processor_test::compileAndWait (*s.f->script).r.wasOk());
    EXPECT_TRUE (s.mayRunCallback());
    s.getAudio().run ([&] { s.block (0); });
    EXPECT_EQ ((int) s.f->outValue ("hits"), 1);
}

// Off the audio thread (the deferred mode's script thread, the message-thread timer) a failing
// MIDI callback writes its located text to the console: once per distinct text.
TEST (ScriptCallbackFailure, MidiCallbackErrorsOffTheAudioThreadReachTheConsoleOncePerText)
{
    F f ("function onNoteOn()\n{\n\tundefinedFunction();\n}\n"
         "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
         "function onTimer()\n{\n\tvar b = \"a\" - 1;\n}\n"
         "function onControl(number, value)\n{\n}\n");

    for (int i = 0; i < 20; ++i)
        f.script->runTimerCallback (false);

    juce::StringArray console;
    ASSERT_TRUE (test::pumpUntil ([&] { return countLinesWith (drainConsole (f.mc, console), "onTimer() - Line ") > 0; }));
    EXPECT_EQ (countLinesWith (drainConsole (f.mc, console), "onTimer() - Line "), 1) << console.joinIntoString ("\n");

    // The deferred callbacks run on the script thread; the hook counts the events they ran.
    std::atomic<int> ran { 0 };
    auto hook = f.script->eventHook;
    f.script->eventHook = [&ran, hook] (QuorEvent* e, bool writable)
    {
        hook (e, writable);

        if (e != nullptr)
            ran.fetch_add (1);
    };

    f.script->deferCallbacks (true);

    for (int i = 0; i < 20; ++i)
    {
        auto e = F::noteOn (60, 0, 100 + i);
        f.audio->run ([&] { f.script->processQuorEvent (e); });
    }

    f.script->drainDeferredEvents();
    ASSERT_TRUE (test::pumpUntil ([&] { return ran.load() == 20; }, 10000)) << ran.load();
    ASSERT_TRUE (test::pumpUntil ([&] { return countLinesWith (drainConsole (f.mc, console), "onNoteOn() - Line ") > 0; }));
    EXPECT_EQ (countLinesWith (drainConsole (f.mc, console), "onNoteOn() - Line "), 1) << console.joinIntoString ("\n");
}

} // namespace quor::script_callback_failure_tests
