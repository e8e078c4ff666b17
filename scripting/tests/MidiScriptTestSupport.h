#pragma once

// Fixtures for the MIDI scripting tests: a script MIDI processor in the MIDI chain of a test
// sine synth, a thread that the controller counts as its audio thread, and the console.

#include "ScriptProcessorTestSupport.h"
#include "ScriptTestSupport.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quor::midi_script_test
{

/** A thread that runs jobs as engine blocks: each job runs between the kill-state handler's
    advanceKillState and endOfBlock, so the controller counts the thread as its audio thread
    and the synths handle their events. run() waits for the job to end. */
class AudioThreadRunner
{
public:
    explicit AudioThreadRunner (MainController& c) : mc (c)
    {
        thread = std::thread ([this] { loop(); });
    }

    ~AudioThreadRunner()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            shouldStop = true;
        }

        wake.notify_all();
        thread.join();
    }

    /** Runs f on the audio thread inside one engine block (unless f is the controller's own
        block, which steps the kill state itself: stepKillState false). */
    void run (std::function<void()> f, bool stepKillState = true)
    {
        std::packaged_task<void()> task ([this, stepKillState, f = std::move (f)]
        {
            auto& k = mc.getKillStateHandler();

            if (stepKillState)
                k.advanceKillState();

            f();

            if (stepKillState)
                k.endOfBlock();
        });

        auto done = task.get_future();

        {
            const std::lock_guard<std::mutex> sl (lock);
            jobs.push_back (std::move (task));
        }

        wake.notify_all();
        // The job holds references into the caller's frame, so run() never returns before the
        // job has ended (a job that never ends is caught by the test's own time-out).
        done.get();
    }

    /** What f did on the audio thread that it must not do there. */
    struct RealtimeCounts
    {
        int allocations = -1; // malloc and its kin counted too
        int locks = -1;       // blocking lock calls
    };

    /** Runs f as run() does and counts its allocations and blocking lock calls. */
    RealtimeCounts countWhileRunning (const std::function<void()>& f)
    {
        RealtimeCounts counts;

        run ([&]
        {
            test::ScopedAllocationCounter counter;
            test::ScopedLockCounter lockCounter;
            f();
            counts.allocations = counter.getNumAllocations();
            counts.locks = lockCounter.getNumLocks();
        });

        return counts;
    }

    std::thread::id getId() const { return thread.get_id(); }

private:
    void loop()
    {
        for (;;)
        {
            std::packaged_task<void()> job;

            {
                std::unique_lock<std::mutex> sl (lock);
                wake.wait (sl, [this] { return shouldStop || ! jobs.empty(); });

                if (shouldStop && jobs.empty())
                    return;

                job = std::move (jobs.front());
                jobs.erase (jobs.begin());
            }

            job();
        }
    }

    MainController& mc;
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::packaged_task<void()>> jobs;
    bool shouldStop = false;
    std::thread thread;
};

/** Where the script processor sits: the MIDI chain of a test sine synth "Sine" (16 voices),
    rendered directly (render), or that of the controller's root chain, rendered by the
    controller's engine blocks (renderEngineBlocks: the clock and the timers advance). */
enum class Host
{
    sineSynth,
    rootChain
};

/** A script MIDI processor "Script" compiled from the given text, at 44.1 kHz with blocks of
    512. The script can write results into the native object "Out" (Out.name = value);
    outValue reads them. */
struct MidiScriptFixture
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    explicit MidiScriptFixture (const juce::String& scriptText, Host where = Host::sineSynth)
    {
        if (where == Host::sineSynth)
        {
            sine = std::make_unique<test::TestSineSynth> (&mc, "Sine", 16);
            synth = sine.get();
            synth->prepareToPlay (rate, blockSize);
        }
        else
        {
            synth = mc.getMainSynthChain();
            mc.prepareToPlay (rate, blockSize);
        }

        script = addScript ("Script", scriptText);
    }

    ~MidiScriptFixture()
    {
        audio.reset();
        sine.reset();
    }

    /** Engine blocks of the controller (root-chain host); returns the last block's MIDI output. */
    juce::MidiBuffer renderEngineBlocks (int numBlocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        constexpr int midiRoomBytes = 4096; // room for the whole output queue
        midi.ensureSize (midiRoomBytes);

        audio->run ([&]
        {
            for (int i = 0; i < numBlocks; ++i)
            {
                buffer.clear();
                midi.clear();
                mc.processBlockChunked (buffer, midi, midiRoomBytes);
            }
        }, false);

        return midi;
    }

    JavascriptMidiProcessor* addScript (const juce::String& id, const juce::String& text)
    {
        auto* p = new JavascriptMidiProcessor (&mc, id);
        auto outObject = out;
        p->apiObjectRegistration = [outObject] (JavascriptMidiProcessor& jp, QuorJavascriptEngine& engine)
        {
            jp.registerInterfaceObjects (engine);
            engine.registerNativeObject ("Out", juce::var (outObject.get()));
        };

        synth->getMidiProcessorChain()->getHandler()->add (p, nullptr);
        p->prepareToPlay (rate, blockSize);
        EXPECT_TRUE (p->parseSnippetsFromString (text)) << p->getLastParseError();
        const auto r = script_processor_test::compileAndWait (*p);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        return p;
    }

    /** One block of n samples with the events, rendered on the audio thread. */
    juce::AudioBuffer<float> render (const QuorEventBuffer& events, int n = blockSize)
    {
        juce::AudioBuffer<float> output (2, n);
        output.clear();

        audio->run ([&]
        {
            const juce::ScopedTryLock sl (mc.getAudioLockSection());
            synth->renderNextBlock (output, events);
        });

        return output;
    }

    juce::AudioBuffer<float> render (std::initializer_list<QuorEvent> events, int n = blockSize)
    {
        QuorEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        return render (b, n);
    }

    /** The events the synth handled in the last block (after its MIDI chain). */
    std::vector<QuorEvent> handledEvents() const
    {
        std::vector<QuorEvent> result;
        auto& b = synth->getEventBuffer();

        for (int i = 0; i < b.getNumUsed(); ++i)
            result.push_back (b.getEvent (i));

        return result;
    }

    std::vector<QuorEvent> pendingEvents() const
    {
        std::vector<QuorEvent> result;
        const auto& b = synth->getMidiProcessorChain()->getFutureEventBuffer();

        for (int i = 0; i < b.getNumUsed(); ++i)
            result.push_back (b.getEvent (i));

        return result;
    }

    /** Runs script text outside any callback on the calling (test) thread, under the script
        lock, which the script thread holds while it runs a callback: text that reads what a
        callback writes (a report list) never shares the script's objects with it unguarded. */
    juce::Result execute (const juce::String& code) { return execute (*script, code); }

    static juce::Result execute (JavascriptMidiProcessor& p, const juce::String& code)
    {
        const LockHelpers::ScopedTypeLock sl (p.getMainController(), LockHelpers::ScriptLock);
        const auto r = p.getScriptEngine()->execute (code, false);
        EXPECT_TRUE (r.wasOk() || ! r.getErrorMessage().contains ("Found ")) << "a parse error in the test: " << r.getErrorMessage();
        return r;
    }

    juce::var outValue (const juce::String& name) const { return out->getProperty (juce::Identifier (name)); }

    /** Everything written to the console so far (taken out of it). */
    juce::StringArray takeConsole()
    {
        mc.getConsoleHandler().drainConsole ([this] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
        auto lines = console;
        console.clear();
        return lines;
    }

    /** Writes the soft errors waiting in the script's queue and returns the console lines
        (message thread). */
    juce::StringArray flushSoftErrors()
    {
        script->getSoftErrorQueue().drain();
        return takeConsole();
    }

    /** Pumps the message loop until a console line contains the text. */
    bool waitForConsoleLine (const juce::String& text, int timeoutMs = 5000)
    {
        return test::pumpUntil ([&]
        {
            mc.getConsoleHandler().drainConsole ([this] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });

            for (const auto& l : console)
                if (l.contains (text))
                    return true;

            return false;
        }, timeoutMs);
    }

    static QuorEvent noteOn (int note, int timestamp, int eventId = 0, int channel = 1, int velocity = 100)
    {
        QuorEvent e (QuorEvent::Type::NoteOn, (uint8_t) note, (uint8_t) velocity, (uint8_t) channel);
        e.setEventId (eventId);
        e.setTimestamp (timestamp);
        return e;
    }

    static QuorEvent noteOff (int note, int timestamp, int eventId = 0, int channel = 1)
    {
        QuorEvent e (QuorEvent::Type::NoteOff, (uint8_t) note, 0, (uint8_t) channel);
        e.setEventId (eventId);
        e.setTimestamp (timestamp);
        return e;
    }

    static QuorEvent controller (int number, int value, int timestamp)
    {
        QuorEvent e (QuorEvent::Type::Controller, (uint8_t) number, (uint8_t) value, 1);
        e.setTimestamp (timestamp);
        return e;
    }

    MainController mc;
    test::DeferredDeletionWaiter waiter;
    juce::DynamicObject::Ptr out { new juce::DynamicObject() };
    std::unique_ptr<test::TestSineSynth> sine;
    ModulatorSynth* synth = nullptr; // the host of the script's MIDI chain
    JavascriptMidiProcessor* script = nullptr;
    std::unique_ptr<AudioThreadRunner> audio { std::make_unique<AudioThreadRunner> (mc) };
    juce::StringArray console;
};

/** A MIDI script whose onNoteOn, onNoteOff, onController and onTimer call the functions held
    by the variables noteOnAction, noteOffAction, controllerAction and timerAction (empty at
    first), after the given onInit text. Tests set the actions with execute(). */
inline juce::String makeActionScript (const juce::String& onInitText = {})
{
    juce::String s;
    s << "var noteOnAction = function() {};\n"
         "var noteOffAction = function() {};\n"
         "var controllerAction = function() {};\n"
         "var timerAction = function() {};\n"
      << onInitText << "\n"
      << "function onNoteOn()\n{\n\tnoteOnAction();\n}\n"
         "function onNoteOff()\n{\n\tnoteOffAction();\n}\n"
         "function onController()\n{\n\tcontrollerAction();\n}\n"
         "function onTimer()\n{\n\ttimerAction();\n}\n"
         "function onControl(number, value)\n{\n}\n";
    return s;
}

/** The events of one type, in order. */
inline std::vector<QuorEvent> ofType (const std::vector<QuorEvent>& events, QuorEvent::Type type)
{
    std::vector<QuorEvent> result;

    for (const auto& e : events)
        if (e.getType() == type)
            result.push_back (e);

    return result;
}

} // namespace quor::midi_script_test
