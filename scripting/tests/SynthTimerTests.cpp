// The Synth object's timers (the owner synth's four slots and the deferred message-thread
// timer), the key state and the callback options.

#include "MidiScriptTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "scripting/api_objects/ScriptingApiSynth.h"

namespace
{
using namespace quor;
using namespace quor::midi_script_test;
using T = QuorEvent::Type;
using F = MidiScriptFixture;

/** onInit text; onTimer counts its calls in timerCount. */
juce::String timerScript (const juce::String& onInitText)
{
    return "var timerCount = 0;\n" + onInitText + "\n"
           "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
           "function onTimer()\n{\n\ttimerCount++;\n}\nfunction onControl(number, value)\n{\n}\n";
}

// Copies the script's variable into the Out object and reads it back through the fixture, so p may
// also be a processor added with addScript. A failed execution is recorded as a test failure, but
// the function still returns what Out holds.
int timerCountOf (F& f, JavascriptMidiProcessor& p)
{
    EXPECT_TRUE (F::execute (p, "Out.count = timerCount;").wasOk());
    return (int) f.outValue ("count");
}

/** Renders engine blocks and gives the absolute sample positions of the timer events of a slot. */
std::vector<int> renderAndCollectTimerEvents (F& f, int numBlocks, int slot, std::vector<int>* perBlock = nullptr)
{
    std::vector<int> positions;

    for (int b = 0; b < numBlocks; ++b)
    {
        // One block at a time, because the events are read after each block and their timestamps
        // count from that block's start.
        f.renderEngineBlocks (1);
        int inBlock = 0;

        for (const auto& e : f.handledEvents())
        {
            // A timer event carries its slot index as its channel, which keeps the events of other
            // processors' timers out.
            if (e.getType() == T::TimerEvent && e.getChannel() == slot)
            {
                // Positions count from the first block of this call. With 512-sample blocks, a
                // timestamp of 314 in block 8 gives 8 * 512 + 314 = 4410, the first tick of a 0.1
                // s timer at 44.1 kHz.
                positions.push_back (b * F::blockSize + e.getTimestamp());
                ++inBlock;
            }
        }

        // Blocks without a tick add a 0, so the index in perBlock is the block number.
        if (perBlock != nullptr)
            perBlock->push_back (inBlock);
    }

    return positions;
}

// Hands the input to the program as one line of JSON in sys.argv[1] and parses what it prints. If
// the program can't be run or prints no valid JSON, the result is a void var, so callers check
// isArray() before they use it.
juce::var runPython (const juce::String& program, const juce::var& input)
{
    const auto python = juce::File ("/usr/bin/python3").existsAsFile() ? juce::String ("/usr/bin/python3") : juce::String ("python3");
    juce::String out;

    if (test::runProgram ({ python, "-c", program, juce::JSON::toString (input, true) }, &out, 120000) < 0)
        return {};

    return juce::JSON::parse (out);
}

// The positions a timer of 0.1 s started at sample 0 must have: every 4410 samples at
// 44.1 kHz, worked out by Python from the rate and the interval alone.
const char* const timerPositionsProgram = R"PY(
import json, sys
a = json.loads(sys.argv[1])
rate, interval, total = a["rate"], a["interval"], a["total"]
ticks, k = [], 1
while round(k * interval * rate) < total:
    ticks.append(round(k * interval * rate))
    k += 1
print(json.dumps(ticks))
)PY";

TEST (SynthTimers, TicksEveryIntervalAtTheirOwnSampleOffsetsOverTenSeconds)
{
    F f (timerScript ("Synth.startTimer(0.1);"), Host::rootChain);
    const auto slot = f.script->getTimerIndex();
    ASSERT_EQ (slot, 0);

    // Rounded up so that the last tick falls inside the run: 441000 / 512 = 861.3 gives 862 blocks
    // or 441344 samples, which hold the tick at 441000.
    const int numBlocks = (int) std::ceil (10.0 * F::rate / F::blockSize);
    const auto positions = renderAndCollectTimerEvents (f, numBlocks, slot);

    auto* input = new juce::DynamicObject();
    input->setProperty ("rate", F::rate);
    input->setProperty ("interval", 0.1);
    // The samples really rendered, not ten seconds' worth, so that the model stops at the same end
    // as the render and both lists have the same length.
    input->setProperty ("total", numBlocks * F::blockSize);
    const auto expected = runPython (timerPositionsProgram, juce::var (input));
    ASSERT_TRUE (expected.isArray()) << "python3 gave no answer";
    ASSERT_EQ ((int) positions.size(), expected.size());

    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_NEAR (positions[i], (int) expected[(int) i], 1) << "tick " << i;

    EXPECT_EQ (timerCountOf (f, *f.script), (int) positions.size()) << "onTimer ran once per timer event";
}

TEST (SynthTimers, AnIntervalShorterThanABlockGivesSeveralEventsPerBlock)
{
    // The shortest interval that runs: 0.004 s, 176.4 samples at 44.1 kHz.
    F f (timerScript ("Synth.startTimer(0.004);"), Host::rootChain);
    ASSERT_EQ (f.script->getTimerIndex(), 0);
    constexpr int numBlocks = 40;
    std::vector<int> perBlock;
    const auto positions = renderAndCollectTimerEvents (f, numBlocks, f.script->getTimerIndex(), &perBlock);

    // 512 samples / 176.4 samples per tick: 2 or 3 per block once running.
    for (size_t b = 1; b < perBlock.size(); ++b)
        EXPECT_TRUE (perBlock[b] == 2 || perBlock[b] == 3) << "block " << b << ": " << perBlock[b];

    // 40 * 512 / 176.4 = 116.1 ticks. Positions are whole samples, so neighbouring ticks lie 176
    // or 177 samples apart, which the tolerance of 1 below allows for.
    const double ticksInRange = numBlocks * F::blockSize / (0.004 * F::rate);
    EXPECT_NEAR ((double) positions.size(), ticksInRange, 1.0);

    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_NEAR (positions[i] - positions[i - 1], 176.4, 1.0) << "tick " << i;
}

TEST (SynthTimers, TooShortAnIntervalTakesNoSlot)
{
    // Below 0.004 s a timer does not run (0.001 s included: it would flood the block).
    for (const char* interval : { "0.003", "0.001", "0.0039999", "0", "-1" })
    {
        // A new fixture for each interval, so that no slot or timer state carries over from the
        // one before.
        F g (timerScript (juce::String ("Synth.startTimer(") + interval + ");"), Host::rootChain);
        EXPECT_EQ (g.script->getTimerIndex(), -1) << interval;
        ASSERT_TRUE (g.execute ("Out.running = Synth.isTimerRunning(); Out.interval = Synth.getTimerInterval();").wasOk());
        EXPECT_FALSE ((bool) g.outValue ("running")) << interval;
        EXPECT_EQ ((double) g.outValue ("interval"), 0.0) << interval;
    }

    // Starts with a refused interval, so the start below also shows that a refusal doesn't keep
    // the processor from taking a slot later.
    F f (timerScript ("Synth.startTimer(0.003);"), Host::rootChain);

    // A running timer stops when it is given a too short interval, and gives its slot back.
    ASSERT_TRUE (f.execute ("Synth.startTimer(0.2);").wasOk());
    EXPECT_EQ (f.script->getTimerIndex(), 0);
    ASSERT_TRUE (f.execute ("Synth.startTimer(0.001 * 3);").wasOk());
    EXPECT_EQ (f.script->getTimerIndex(), -1);
    // The slot in the owner synth has to be reset as well as the processor's index, or the synth
    // would still hold an interval for a slot nobody owns.
    EXPECT_EQ (f.synth->getTimerInterval (0), 0.0);

    auto* other = f.addScript ("Other", timerScript ("Synth.startTimer(0.05);"));
    EXPECT_EQ (other->getTimerIndex(), 0) << "the first slot is free for the next processor";
}

TEST (SynthTimers, EachProcessorHearsOnlyItsOwnTimer)
{
    F f (timerScript ("Synth.startTimer(0.01);"), Host::rootChain);
    auto* other = f.addScript ("Other", timerScript ("Synth.startTimer(0.025);"));
    ASSERT_NE (f.script->getTimerIndex(), other->getTimerIndex());

    const auto mine = renderAndCollectTimerEvents (f, 200, f.script->getTimerIndex());
    // 200 * 512 / 1102.5 = 92.9, so 92 ticks for the slower timer. The faster one ticks every 441
    // samples, 232 times in the same run.
    const int theirs = (int) std::floor (200 * F::blockSize / (0.025 * F::rate));

    // Compared with the events of its own slot only: a processor that also heard the other timer
    // would count about 92 calls more.
    EXPECT_EQ (timerCountOf (f, *f.script), (int) mine.size());
    EXPECT_NEAR (timerCountOf (f, *other), theirs, 1);
    EXPECT_GT ((int) mine.size(), 2 * theirs) << "each at its own rate";
}

TEST (SynthTimers, AFifthProcessorFindsNoSlot)
{
    // The fixture's own script takes the first of the four slots, and the loop below fills the
    // other three.
    F f (timerScript ("Synth.startTimer(0.1);"), Host::rootChain);

    for (int i = 2; i <= 4; ++i)
        EXPECT_GE (f.addScript ("Timer" + juce::String (i), timerScript ("Synth.startTimer(0.1);"))->getTimerIndex(), 0);

    auto* fifth = f.addScript ("Timer5", timerScript ("Synth.startTimer(0.1);"));
    EXPECT_EQ (fifth->getTimerIndex(), -1);
    EXPECT_TRUE (f.waitForConsoleLine ("Timer5: onInit() - Line 2, column ")) << f.console.joinIntoString ("\n");
    EXPECT_TRUE (f.console.joinIntoString ("\n").contains ("All 4 timers are used"));

    // Stopping one frees its slot for the fifth.
    ASSERT_TRUE (f.execute ("Synth.stopTimer();").wasOk());
    EXPECT_EQ (f.script->getTimerIndex(), -1);
    ASSERT_TRUE (F::execute (*fifth, "Synth.startTimer(0.1);").wasOk());
    // Slot 0 is the one the first processor gave back; the other three are still taken.
    EXPECT_EQ (fifth->getTimerIndex(), 0);
}

TEST (SynthTimers, DeferredModeUsesTheMessageThreadTimer)
{
    F f (timerScript ("Synth.startTimer(0.1);"), Host::rootChain);
    ASSERT_EQ (f.script->getTimerIndex(), 0);

    // All in one execution, so the state right after deferCallbacks is read before the next
    // startTimer changes it.
    ASSERT_TRUE (f.execute ("Synth.deferCallbacks(true); Out.runningAfterDefer = Synth.isTimerRunning();"
                            " Synth.startTimer(0.5); Out.interval = Synth.getTimerInterval();"
                            " Out.running = Synth.isTimerRunning();").wasOk());
    EXPECT_FALSE ((bool) f.outValue ("runningAfterDefer")) << "the slot timer stops and is not carried over";
    EXPECT_EQ (f.synth->getTimerInterval (0), 0.0);
    EXPECT_DOUBLE_EQ ((double) f.outValue ("interval"), 0.5);
    EXPECT_TRUE ((bool) f.outValue ("running"));
    // In deferred mode a timer runs without a slot, so isTimerRunning() is true while the index
    // stays -1.
    EXPECT_EQ (f.script->getTimerIndex(), -1);

    // The deferred timer calls onTimer on the message thread.
    ASSERT_TRUE (f.execute ("Synth.startTimer(0.02);").wasOk());
    // No engine block is rendered here, so the count can rise only through the message loop that
    // pumpUntil runs.
    EXPECT_TRUE (test::pumpUntil ([&] { return timerCountOf (f, *f.script) >= 3; }, 5000));

    ASSERT_TRUE (f.execute ("Synth.stopTimer(); Out.running = Synth.isTimerRunning(); Out.interval = Synth.getTimerInterval();").wasOk());
    EXPECT_FALSE ((bool) f.outValue ("running"));
    EXPECT_EQ ((double) f.outValue ("interval"), 0.0);

    ASSERT_TRUE (f.execute ("Synth.deferCallbacks(false); Synth.startTimer(0.1);").wasOk());
    EXPECT_EQ (f.script->getTimerIndex(), 0) << "back to a slot";
}

TEST (SynthTimers, BadIntervalsStartNothing)
{
    F f (timerScript (""), Host::rootChain);

    // Not-a-number, both infinities, a negative number, a string and an object.
    for (const char* bad : { "Math.sqrt(-1)", "1.0 / 0.0", "-1.0 / 0.0", "-5", "\"abc\"", "{}" })
    {
        SCOPED_TRACE (bad);
        // A refused interval isn't a script error: the call succeeds, the script goes on, and the
        // message goes to the console.
        ASSERT_TRUE (f.execute ("Synth.startTimer(" + juce::String (bad) + ");").wasOk());
        EXPECT_EQ (f.script->getTimerIndex(), -1);
    }

    EXPECT_TRUE (f.waitForConsoleLine ("The timer interval must be a finite number of seconds"));

    // A huge interval is a timer that never ticks within the run.
    ASSERT_TRUE (f.execute ("Synth.startTimer(1e12);").wasOk());
    // 1e12 s is finite and so accepted, but at 44.1 kHz it is 4.41e16 samples, far beyond a 32-bit
    // int. An interval that wrapped round could tick within these ten blocks.
    EXPECT_EQ (renderAndCollectTimerEvents (f, 10, f.script->getTimerIndex()).size(), 0u);
}

TEST (SynthKeys, PressedKeysLegatoAndSustainFollowThePlayedEvents)
{
    F f (makeActionScript());
    auto& synth = *f.script->getApiObjects().synth;

    // An artificial note must not count as a pressed key: its row in the table leaves every value
    // as it was.
    auto artificial = F::noteOn (62, 0, 901);
    artificial.setArtificial();
    QuorEvent allOff (T::AllNotesOff, 0, 0, 1);

    // The state expected after the event. In this table legato is false exactly when one key is
    // down, so it is true with two keys and also with none.
    struct Step { QuorEvent event; int pressed; bool legato, down60, down64, sustain; };
    // The rows build on each other, so their order matters. Pedal value 64 still counts as up and
    // 65 as down, a second note-off for key 64 leaves the count at 0, and AllNotesOff releases a
    // key that had no note-off.
    const Step steps[] = {
        { F::noteOn (60, 0, 900), 1, false, true, false, false },
        { F::noteOn (64, 0, 902), 2, true, true, true, false },
        { artificial, 2, true, true, true, false },
        { F::controller (64, 64, 0), 2, true, true, true, false },
        { F::controller (64, 65, 0), 2, true, true, true, true },
        { F::noteOff (60, 0, 900), 1, false, false, true, true },
        { F::noteOff (64, 0, 902), 0, true, false, false, true },
        { F::noteOff (64, 0, 902), 0, true, false, false, true },
        { F::controller (64, 0, 0), 0, true, false, false, false },
        { F::noteOn (64, 0, 903), 1, false, false, true, false },
        { allOff, 0, true, false, false, false },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = steps[i];
        // Each event gets a render of its own, so the state can be checked between two events.
        f.render ({ s.event });
        EXPECT_EQ (synth.getNumPressedKeys(), s.pressed);
        EXPECT_EQ (synth.isLegatoInterval(), s.legato);
        EXPECT_EQ (synth.isKeyDown (60), s.down60);
        EXPECT_EQ (synth.isKeyDown (64), s.down64);
        EXPECT_EQ (synth.isSustainPedalDown(), s.sustain);
    }

    // Numbers outside the MIDI note range read as keys that are not down.
    EXPECT_FALSE (synth.isKeyDown (-1));
    EXPECT_FALSE (synth.isKeyDown (1000));
}

TEST (SynthOptions, AddToFrontMarksTheInterface)
{
    F f (makeActionScript());
    ASSERT_TRUE (f.execute ("Synth.addToFront(true);").wasOk());
    EXPECT_TRUE (f.script->isFront());
    ASSERT_TRUE (f.execute ("Synth.addToFront(false);").wasOk());
    EXPECT_FALSE (f.script->isFront());
}

} // namespace
