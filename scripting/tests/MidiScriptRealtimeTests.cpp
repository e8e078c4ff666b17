// MIDI scripting on the audio thread: a script that injects, fades, times and raises soft
// errors allocates nothing and waits on no lock there; injected octaves sound (checked with
// numpy's FFT); and injection from another thread while the audio renders (a stress test
// for the thread sanitizer).

#include "MidiScriptTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/LockCounter.h"

#include <atomic>
#include <thread>

namespace
{
using namespace quor;
using namespace quor::midi_script_test;
using T = QuorEvent::Type;
using F = MidiScriptFixture;

// The note-on callback asks for channel 17 on purpose, which raises a soft error on each run, and
// still goes on to makeArtificial. The realtime test expects that error at an exact line and
// column, so adding or moving lines before that call changes the expected text.
const char* const busyScript =
    "var id = 0;\n"
    "function onNoteOn()\n{\n"
    "\tid = Synth.addNoteOn(1, Message.getNoteNumber() + 12, 100, 0);\n"
    "\tSynth.noteOffDelayedByEventId(id, 300);\n"
    "\tSynth.addVolumeFade(id, 20, -6);\n"
    "\tSynth.addPitchFade(id, 20, 1, 0);\n"
    "\tSynth.startTimer(0.01);\n"
    "\tSynth.addNoteOn(17, 60, 100, 0);\n"
    "\tMessage.makeArtificial();\n"
    "}\n"
    "function onNoteOff()\n{\n\tSynth.noteOff(Message.getNoteNumber() + 12);\n\tMessage.makeArtificial();\n}\n"
    "function onController()\n{\n"
    "\tMessage.setNoteNumber(61);\n"
    "\tSynth.sendController(74, Message.getControllerValue());\n"
    "\tSynth.addController(1, 7, 200, 0);\n"
    "}\n"
    "function onTimer()\n{\n\tSynth.stopTimer();\n}\n"
    "function onControl(number, value)\n{\n}\n";

/** Block b of the stream: note-ons, note-offs and controllers, ten events per block. */
QuorEventBuffer makeBlock (int b)
{
    QuorEventBuffer events;

    for (int i = 0; i < 10; ++i)
    {
        // Keys run from 36 to 83, so the octave that the script adds stays at 95 or below, inside
        // the MIDI range.
        const int key = 36 + (b * 7 + i) % 48;
        const int t = i * 50;

        // The pattern gives four note-ons, three note-offs and three controllers per block. A
        // note-off takes the id of the note-on one step before it: in block 1, i = 0 and i = 1
        // both give 10010.
        if (i % 3 == 0)
            events.addEvent (F::noteOn (key, t, 10000 + (b * 10 + i) % 20000));
        else if (i % 3 == 1)
            events.addEvent (F::noteOff (key, t, 10000 + (b * 10 + i - 1) % 20000));
        else
            events.addEvent (F::controller (1 + i, (b + i) % 128, t));
    }

    return events;
}

TEST (MidiScriptRealtime, TenThousandEventsThroughInjectingCallbacksAllocateNothing)
{
    F f (busyScript);
    f.render (makeBlock (0)); // the first block may fill caches

    constexpr int numBlocks = 1000;
    // All blocks are built before counting starts, as filling the event buffers here may allocate
    // and would spoil the zero expected below.
    std::vector<QuorEventBuffer> blocks;

    for (int b = 1; b <= numBlocks; ++b)
        blocks.push_back (makeBlock (b));

    juce::AudioBuffer<float> out (2, F::blockSize);

    const auto [allocations, locks] = f.audio->countWhileRunning ([&]
    {
        for (const auto& events : blocks)
        {
            // A try lock never waits, so holding the audio lock this way does not add to the count
            // of blocking locks.
            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
            f.synth->renderNextBlock (out, events);
        }
    });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0) << "blocking lock calls on the audio thread";
    // Soft errors must not turn into a failed result: the callbacks ran to their end although each
    // note-on raised one.
    EXPECT_TRUE (f.script->isLastResultOk()) << f.script->getLastErrorMessage().getErrorMessage();

    // The soft errors arrive, and the overflow of the bounded queue is counted.
    const auto lines = f.flushSoftErrors();
    // The position counts from the callback's own function line, not from the top of the script:
    // the call with channel 17 is the eighth line from there, and column 17 is its opening
    // parenthesis after the tab.
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("onNoteOn() - Line 8, column 17: Channel must be between 1 and 16."));
    EXPECT_TRUE (lines[lines.size() - 1].contains ("script error reports were dropped")) << lines[lines.size() - 1];
    // Four note-ons in each of 1,000 blocks raise at least 4,000 errors with no flush in between,
    // which is more than the queue takes.
    EXPECT_GT (f.script->getSoftErrorQueue().getNumDropped(), 0);
}

/** Writes the samples as text and asks numpy for the two strongest frequencies of the first
    toneSamples and the peak from tailStart on. */
juce::var analyseWithNumpy (const juce::AudioBuffer<float>& audio, int toneSamples, int tailStart)
{
    // The file is deleted when this object goes out of scope, so the program has to finish before
    // the function returns.
    juce::TemporaryFile file (".txt");
    juce::String text;
    // A sample such as -0.1234567 with its newline takes 11 characters, so 12 per sample avoids
    // regrowing the string.
    text.preallocateBytes ((size_t) audio.getNumSamples() * 12);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        text << juce::String (audio.getSample (0, i), 7) << "\n";

    // Each failure path returns a void var, which the caller detects with isObject.
    if (! file.getFile().replaceWithText (text))
        return {};

    // The window keeps leakage from posing as peaks. Peaks are ranked by strength, but the two
    // frequencies are printed in ascending order, and the ratio is the weaker over the stronger. A
    // silent recording has no peaks, so the lookup raises an error before anything is printed. The
    // sample rate is fixed at 44100 here and must match the fixture's.
    const char* const program = R"PY(
import json, sys
import numpy as np
x = np.loadtxt(sys.argv[1])
n, tailStart, rate = int(sys.argv[2]), int(sys.argv[3]), 44100.0
tone = x[:n] * np.hanning(n)
spectrum = np.abs(np.fft.rfft(tone))
freqs = np.fft.rfftfreq(n, 1.0 / rate)
peaks = [i for i in range(1, len(spectrum) - 1) if spectrum[i] > spectrum[i - 1] and spectrum[i] >= spectrum[i + 1]]
peaks.sort(key=lambda i: -spectrum[i])
print(json.dumps({"f": sorted(float(freqs[i]) for i in peaks[:2]),
                  "ratio": float(spectrum[peaks[1]] / spectrum[peaks[0]]),
                  "tail": float(np.max(np.abs(x[tailStart:])))}))
)PY";

    const auto python = juce::File ("/usr/bin/python3").existsAsFile() ? juce::String ("/usr/bin/python3") : juce::String ("python3");
    juce::String out;

    if (test::runProgram ({ python, "-c", program, file.getFile().getFullPathName(), juce::String (toneSamples), juce::String (tailStart) }, &out, 120000) < 0)
        return {};

    return juce::JSON::parse (out);
}

TEST (MidiScriptRealtime, AScriptAddingAnOctaveRendersBothFundamentalsAndThenSilence)
{
    F f ("function onNoteOn()\n{\n\tSynth.addNoteOn(Message.getChannel(), Message.getNoteNumber() + 12, Message.getVelocity(), 0);\n}\n"
         "function onNoteOff()\n{\n\tSynth.addNoteOff(Message.getChannel(), Message.getNoteNumber() + 12, 0);\n}\n"
         "function onController()\n{\n}\nfunction onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n");

    // The note-on goes into block 0 and the note-off into block 32, which leaves blocks 32 to 39
    // for the release and the silence.
    constexpr int toneBlocks = 32, silentBlocks = 8;
    juce::AudioBuffer<float> all (1, (toneBlocks + silentBlocks) * F::blockSize);

    for (int b = 0; b < toneBlocks + silentBlocks; ++b)
    {
        QuorEventBuffer events;

        if (b == 0)
            events.addEvent (F::noteOn (57, 0, 900)); // 220 Hz

        if (b == toneBlocks)
            events.addEvent (F::noteOff (57, 0, 900));

        const auto block = f.render (events);
        all.copyFrom (0, b * F::blockSize, block, 0, 0, F::blockSize);
    }

    EXPECT_EQ (f.synth->getNumActiveVoices(), 0) << "both notes ended";

    // The voices end within the block of the note-offs.
    const auto result = analyseWithNumpy (all, toneBlocks * F::blockSize, (toneBlocks + 1) * F::blockSize);
    ASSERT_TRUE (result.isObject()) << "python3 with numpy gave no answer";
    const auto freqs = result["f"];
    ASSERT_EQ (freqs.size(), 2);
    // The spectrum cannot place a peak more finely than the rate divided by the number of samples,
    // so one such step is the tolerance.
    const double binWidth = F::rate / (toneBlocks * F::blockSize);
    EXPECT_NEAR ((double) freqs[0], 220.0, binWidth);
    EXPECT_NEAR ((double) freqs[1], 440.0, binWidth);
    // Both notes are played with the same velocity, so the weaker peak should come close to the
    // stronger one. A stray side peak would be far below half.
    EXPECT_GT ((double) result["ratio"], 0.5) << "two equal notes";
    EXPECT_EQ ((double) result["tail"], 0.0) << "silence after the release";
}

/** Renders engine blocks on its own thread (the controller's audio thread) and counts the
    artificial note-ons and note-offs that reach the root synth in each block. */
class CountingAudioThread
{
public:
    // The controller is prepared before the thread starts, so no block can be processed with
    // unprepared buffers.
    explicit CountingAudioThread (MainController& c) : mc (c)
    {
        mc.prepareToPlay (44100.0, 128);
        thread = std::thread ([this] { run(); });
    }

    // A std::thread that is destroyed while joinable terminates the program, so the destructor
    // also has to stop it when a test leaves early.
    ~CountingAudioThread() { stop(); }

    // May be called more than once: the test stops the thread itself and the destructor does so
    // again, when joinable is already false.
    void stop()
    {
        shouldStop = true;

        if (thread.joinable())
            thread.join();
    }

    // Written by the audio thread and read by the test while it runs, hence atomic.
    std::atomic<int> noteOns { 0 }, noteOffs { 0 }, blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        while (! shouldStop.load())
        {
            buffer.clear();
            mc.processBlockChunked (buffer, midi);
            // The buffer is read on the thread that has just filled it, between two blocks, so
            // reading it needs no lock.
            const auto& events = mc.getMainSynthChain()->getEventBuffer();

            for (int i = 0; i < events.getNumUsed(); ++i)
            {
                const auto e = events.getEvent (i);

                if (e.isArtificial() && e.isNoteOn())
                    noteOns.fetch_add (1);
                else if (e.isArtificial() && e.isNoteOff())
                    noteOffs.fetch_add (1);
            }

            blocks.fetch_add (1);
            // Blocks are rendered as fast as possible instead of in real time. Yielding gives the
            // message thread a chance to run its timer.
            std::this_thread::yield();
        }
    }

    MainController& mc;
    std::atomic<bool> shouldStop { false };
    std::thread thread;
};

// A deferred script injects from its message-thread timer while the audio thread renders:
// the ids, the Message object's table and the request queue are shared without a lock.
TEST (MidiScriptRealtime, InjectionFromADeferredTimerWhileTheAudioRenders)
{
    MainController mc;
    test::DeferredDeletionWaiter waiter;
    auto* chain = mc.getMainSynthChain()->getMidiProcessorChain();
    auto* script = new JavascriptMidiProcessor (&mc, "Deferred");
    chain->getHandler()->add (script, nullptr);
    ASSERT_TRUE (script->parseSnippetsFromString (
        "var id = 0;\nvar ticks = 0;\nSynth.deferCallbacks(true);\nSynth.startTimer(0.004);\n"
        "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
        "function onTimer()\n{\n\tticks++;\n\tid = Synth.addNoteOn(1, 60, 100, 0);\n\tSynth.noteOffByEventId(id);\n"
        "\tSynth.addController(1, 7, 64, 10);\n\tSynth.isArtificialEventActive(id);\n}\n"
        "function onControl(number, value)\n{\n}\n"));
    ASSERT_TRUE (script_processor_test::compileAndWait (*script).r.wasOk());

    {
        // The inner scope ends the audio thread before the controller it refers to is destroyed.
        CountingAudioThread audio (mc);
        // The deferred timer runs on the message thread, which is this one, so the wait has to
        // pump messages. A plain sleep would keep the script from ever injecting.
        EXPECT_TRUE (test::pumpUntil ([&] { return audio.noteOffs.load() >= 50; }, 30000))
            << audio.noteOns.load() << " note-ons, " << audio.noteOffs.load() << " note-offs in "
            << audio.blocks.load() << " blocks";
        // The thread is stopped before the totals are compared, so that neither counter moves
        // between the two reads.
        audio.stop();
        // The script adds each note-on before its note-off, so the note-offs can't outnumber the
        // note-ons.
        EXPECT_GE (audio.noteOns.load(), audio.noteOffs.load());
    }

    script->deferCallbacks (false);
    EXPECT_EQ (chain->getNumDroppedEvents(), 0);
    EXPECT_TRUE (script->isLastResultOk()) << script->getLastErrorMessage().getErrorMessage();
}

} // namespace
