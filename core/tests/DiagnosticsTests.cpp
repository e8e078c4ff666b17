/*
 * Runs the debug logger, the offline renderer, the custom fonts and the log bar through their
 * public calls and checks what comes out: file text, counters, samples, typeface identity, held
 * memory and pixels. The logger tests record first, some of it on a second thread that stands in
 * for the audio thread, and read the log only after a flush or a dump has moved the queued records
 * to the file. The renderer tests use a controller whose effect turns note-ons into single
 * impulses, so that timing can be read from the output. The font tests compare typeface pointers
 * to tell shared typefaces from new ones, and measure memory around a load.
 */
#include "core/processors/ModulatorSynthChain.h"
#include "MainControllerTestSupport.h"
#include "BareMasterEffect.h"
#include "core/main_controller/AudioRendererBase.h"
#include "core/main_controller/DebugLoggerComponent.h"
#include "core/main_controller/ProductFonts.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/TypefaceComparison.h"
#include "tools/platform/FontData.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <tuple>
#include "tools/threading/ThreadStopping.h"
#include "quor_test/HeldHeap.h"

using namespace quor;

namespace
{
// Every reading is the same, so elapsed times come out as zero (the "[0.000]" and "Time: **0.00**"
// the dump test expects) and the golden text does not change from run to run.
double fixedClock() { return 1500.0; }

int occurrences (const juce::String& text, const juce::String& part)
{
    int n = 0;

    // The search goes on behind the whole match, so overlapping matches count once: "aa" in "aaa"
    // is found at 0, the next search starts at 2, and the result is 1.
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
        ++n;

    return n;
}

// Cuts off the part that differs between machines, so that the rest can be compared with a
// fixture. The marker has to match exactly, its two trailing spaces and both line ends included;
// if it is not found the result is empty.
juce::String bodyOf (const juce::String& log)
{
    // Everything after the header and the machine's description.
    return log.fromFirstOccurrenceOf ("Sandboxed: ** No**  \n\n", false, false);
}
} // namespace

// Feeds one logger with several kinds of record, compares the resulting text with a stored
// fixture, then checks that an idle flush leaves the file alone and that each new start opens a
// file of its own.
TEST (DebugLogger, WritesTheGoldenLogAndNumbersItsFiles)
{
    // Declared before the logger, so it is destroyed after it: the folder outlives whatever the
    // logger still does in its destructor.
    test::TemporaryAppData appData;
    DebugLogger logger (nullptr);
    logger.setClockForTesting (&fixedClock);

    // A text line made before the first start waits in the queue, so it belongs to the body
    // compared with the fixture below.
    logger.logMessage ("made while off");
    logger.startLogging();
    EXPECT_EQ (logger.getLogFile().getFileName(), "Debuglog.txt");

    logger.checkCallbackProperties (44100.0, 512);
    // One loud sample between quiet ones is reported as a click, several loud ones in a row, as in
    // the next array, as a burst. The bool passed with them picks the channel in the name: true
    // gives "Left", false "Right".
    const float click[] = { 0.0f, 33.0f, 0.5f };
    const float burst[] = { 40.0f, -50.0f, -60.0f };
    logger.checkSampleData ({}, DebugLogger::SampleRendering, true, click, 3);
    logger.checkSampleData ({}, DebugLogger::ScriptFXRendering, false, burst, 3, "fx");
    logger.logParameterChange ("Drive", 1.0);
    logger.logParameterChange ("Drive", 6.5);
    logger.logPerformanceWarning ({ DebugLogger::SynthVoiceRendering, 55.0f, 31.25f, 0.2f, {} }, 3);
    logger.flush();

    const auto log = logger.getLogFile().loadFileAsString();
    EXPECT_TRUE (log.startsWith ("# Debug Log file\n\n\nProduct: **KELVOR - KLV ORVO VIVA**  \nVersion: **1.0.0**  \n"));
    EXPECT_FALSE (log.contains ("User name"));
    EXPECT_FALSE (log.contains (juce::SystemStats::getLogonName())) << "the logon name is never written";
    EXPECT_FALSE (log.contains ("Plugin Format"));

    const auto golden = juce::File (juce::String (std::getenv ("QUOR_SOURCE_DIR"))).getChildFile ("core/tests/fixtures/debuglog_golden.md");
    // With QUOR_WRITE_GOLDEN set, to whatever value, the fixture is first replaced by this run's
    // text, so the comparison after it cannot fail. Look through the fixture's changes by hand
    // after such a run. The explicit "\n" keeps its line ends the same on each platform.
    if (std::getenv ("QUOR_WRITE_GOLDEN") != nullptr)
        golden.replaceWithText (bodyOf (log), false, false, "\n");

    EXPECT_EQ (bodyOf (log), golden.loadFileAsString());
    // The click, the burst and the performance warning make three; the rate, size and parameter
    // changes are no errors. The warning comes last but does not become the last error type, which
    // stays with the burst.
    EXPECT_EQ (logger.getErrorCount(), 3);
    EXPECT_EQ (logger.getErrorSummary(), "# Errors: 3, Last Error Type: BurstRight");

    // A flush with nothing pending does not touch the file.
    logger.getLogFile().setLastModificationTime (juce::Time (2001, 1, 1, 0, 0));
    // The file was dated back to 2001, so a write of even nothing new would show as a current
    // modification time.
    logger.flush();
    EXPECT_EQ (logger.getLogFile().getLastModificationTime(), juce::Time (2001, 1, 1, 0, 0));

    logger.stopLogging();
    logger.startLogging();
    EXPECT_EQ (logger.getLogFile().getFileName(), "Debuglog(2).txt");
    // The first toggle ends "Debuglog(2).txt", the second starts logging again and so takes the
    // next number.
    logger.toggleLogging();
    logger.toggleLogging();
    EXPECT_EQ (logger.getLogFile().getFileName(), "Debuglog(3).txt");
    logger.stopLogging();
}

// Overfills the queue by a known amount from a second thread while this one is blocked in join.
// Nothing is flushed meanwhile, so the number of drops is exact: queueCapacity + 100 records made,
// 100 dropped.
TEST (DebugLogger, AudioThreadRecordingNeverAllocatesAndAFullQueueDropsAndCounts)
{
    test::TemporaryAppData appData;
    DebugLogger logger (nullptr);
    logger.startLogging();

    constexpr int numRecords = DebugLogger::queueCapacity + 100;
    // Starts at an impossible count, so a thread that never got to store its result fails the
    // check for 0. A plain int is enough, since it is read only after the join.
    int allocations = -1;

    std::thread audio ([&]
    {
        const test::ScopedAllocationCounter counter;
        const float loud[] = { 99.0f };

        for (int i = 0; i < numRecords; ++i)
            logger.checkSampleData ({}, DebugLogger::MainRenderCallback, true, loud, 1);

        allocations = counter.getNumAllocations();
    });
    audio.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (logger.getNumDroppedRecords(), 100);

    logger.flush();
    // The flush writes the note about the drops even though the same flush ends the logging: each
    // 99.0 sample is an error, and far more than 200 of them are queued.
    EXPECT_TRUE (logger.getLogFile().loadFileAsString().contains ("100 records were dropped: the log queue was full"));
    EXPECT_FALSE (logger.isLogging()) << "200 errors end the log";
    logger.stopLogging();
}

// Queues 1001 records without a flush, which needs a queue with room for all of them, and then
// checks the dumper's three outcomes: a first dump, a replacing dump asked for on another thread,
// and a refused one.
TEST (DebugLogger, ARecordDumpIsOneLinePerRecordInOrderAndTheLogKeepsThem)
{
    test::TemporaryAppData appData;
    DebugLogger logger (nullptr);
    logger.setClockForTesting (&fixedClock);
    logger.startLogging();

    for (int i = 0; i < 1000; ++i)
        logger.logMessage ("record " + juce::String (i));

    const float click[] = { 0.0f, 33.0f };
    logger.checkSampleData ({}, DebugLogger::SampleRendering, true, click, 2); // a record of several Markdown lines

    // Nothing here creates the "dumps" folder; dumpTo has to make it.
    const auto target = appData.getFolder().getChildFile ("dumps").getChildFile ("records.txt");
    ASSERT_TRUE (logger.getRecordDumper().dumpTo (target).wasOk());

    juce::StringArray lines;
    lines.addLines (target.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 1001);

    // The "(CI: " after the number ends the match, so that "record 1" cannot be satisfied by the
    // line of "record 10".
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (lines[i].startsWith ("[0.000] record " + juce::String (i) + "(CI: ")) << lines[i];

    // The record's Markdown lines are joined with " - " into one line; this is what keeps the
    // count at 1000 + 1 lines.
    EXPECT_TRUE (lines[1000].startsWith ("[0.000] ### ClickLeft - Time: **0.00**")) << lines[1000];
    EXPECT_TRUE (lines[1000].contains ("- AdditionalInfo: **33.000**")) << lines[1000];

    // No flush was called before this read: dumpTo takes the records out of the queue and also
    // passes them on to the log file.
    const auto log = logger.getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("record 999(CI: ")) << "the log still gets the records";
    EXPECT_TRUE (log.contains ("### ClickLeft"));

    // A second dump replaces the file; from another thread it is written on the message thread.
    logger.logMessage ("late");
    // Starts as a failure, so that only the callback can make the check below succeed. The
    // callback runs while this thread pumps messages, so neither variable needs to be atomic.
    juce::Result result = juce::Result::fail ("not yet");
    bool done = false;
    std::thread other ([&] { logger.getRecordDumper().requestDump (target, [&] (juce::Result r) { result = r; done = true; }); });
    other.join();
    ASSERT_TRUE (test::pumpUntil ([&] { return done; }, 5000));
    EXPECT_TRUE (result.wasOk());
    // The first dump emptied the queue, so the replaced file begins with the one record made since
    // then.
    EXPECT_TRUE (target.loadFileAsString().startsWith ("[0.000] late(CI: "));
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no sibling left behind";

    // A folder in the way is refused with a reason; the records still reach the log.
    logger.logMessage ("kept");
    // The target is now the existing "dumps" folder, which cannot be replaced by a file. The
    // records have to be saved in the log all the same, which the next check reads without a
    // flush.
    const auto refused = logger.getRecordDumper().dumpTo (target.getParentDirectory());
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (logger.getLogFile().loadFileAsString().contains ("kept(CI: "));
    logger.stopLogging();
}

// Checks the change from the small queue used before the first start to the full one: which lines
// survive, how many are counted as dropped, and that the waiting lines come before the new ones.
TEST (DebugLogger, TextLinesMadeBeforeTheFirstStartWaitInASmallQueueAndTheFullOneComesWithTheStart)
{
    test::TemporaryAppData appData;
    DebugLogger logger (nullptr);
    logger.setClockForTesting (&fixedClock);

    // Before the first start only text lines are kept, up to the small queue's room.
    for (int i = 0; i < DebugLogger::offQueueCapacity + 10; ++i)
        logger.logMessage ("early " + juce::String (i));

    logger.checkCallbackProperties (44100.0, 512); // logging is off: nothing
    // There was room for offQueueCapacity lines and ten more were made. The callback check is not
    // counted as a drop, for it made no record.
    EXPECT_EQ (logger.getNumDroppedRecords(), 10);
    logger.startLogging();

    // After the start the full queue takes what the small one could not.
    for (int i = 0; i < DebugLogger::offQueueCapacity + 10; ++i)
        logger.logMessage ("late " + juce::String (i));

    // The count stays at 10: the full queue holds the lines that waited and all the new ones
    // together, with no flush between.
    EXPECT_EQ (logger.getNumDroppedRecords(), 10) << "room for " << DebugLogger::queueCapacity << " records once logging started";
    logger.flush();

    const auto log = logger.getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("early 0(CI:"));
    EXPECT_TRUE (log.contains ("early " + juce::String (DebugLogger::offQueueCapacity - 1) + "(CI:"));
    // The kept lines are 0 to offQueueCapacity - 1, so this index is the first one refused. A full
    // queue keeps what it has and turns away the newcomer.
    EXPECT_FALSE (log.contains ("early " + juce::String (DebugLogger::offQueueCapacity) + "(CI:"));
    EXPECT_TRUE (log.contains ("late " + juce::String (DebugLogger::offQueueCapacity + 9) + "(CI:"));
    EXPECT_TRUE (log.contains ("10 records were dropped: the log queue was full"));
    EXPECT_FALSE (log.contains ("Old: **-1**")) << "the callback check made while off left no record";
    EXPECT_LT (log.indexOf ("early " + juce::String (DebugLogger::offQueueCapacity - 1) + "(CI:"), log.indexOf ("late 0(CI:"))
        << "what waited from before the start is written first";
    logger.stopLogging();
}

// Builds the records on this thread and only hands them over on the other one, with the allocation
// counter around nothing but the three calls.
TEST (DebugLogger, AWarningMadeElsewhereReachesTheLogWithoutAnAllocationOnTheAudioThread)
{
    test::TemporaryAppData appData;
    DebugLogger logger (nullptr);
    logger.setClockForTesting (&fixedClock);
    logger.startLogging();

    // Made off the audio thread; handed over there.
    DebugLogger::Record warning;
    warning.kind = DebugLogger::Record::PerformanceWarning;
    warning.location = DebugLogger::SynthVoiceRendering;
    warning.voiceAmount = 7;
    warning.performance = { DebugLogger::SynthVoiceRendering, 80.0f, 40.0f, 0.2f, {} };

    DebugLogger::Record failure;
    failure.kind = DebugLogger::Record::Failure;
    failure.type = DebugLogger::StreamingFailure;
    failure.location = DebugLogger::SampleVoiceBufferFill;

    int allocations = -1;
    std::thread audio ([&]
    {
        const test::ScopedAllocationCounter counter;
        logger.addPerformanceWarning (warning);
        logger.addFailure (failure);
        // This record's kind is Failure, so the call must leave no trace: a second heading or an
        // error count of 3 would show that it was taken.
        logger.addPerformanceWarning (failure); // not a warning: ignored
        allocations = counter.getNumAllocations();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);

    logger.flush();
    const auto log = logger.getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("### PerformanceWarning\n")) << log;
    EXPECT_TRUE (log.contains ("- Voice Amount: **7**"));
    EXPECT_TRUE (log.contains ("Peak: `80.0%`"));
    // First and last position agree when the heading occurs once, but also when it is missing and
    // both are -1, so the next check for its presence is needed too.
    EXPECT_EQ (log.indexOf ("### StreamingFailure"), log.lastIndexOf ("### StreamingFailure")) << "the failure once";
    EXPECT_TRUE (log.contains ("### StreamingFailure"));
    EXPECT_EQ (logger.getErrorCount(), 2);
    logger.stopLogging();
}

// Holds the audio lock on this thread while another one plays the audio thread and probes it,
// first directly and then through an engine block. Both probes must be logged, and only the first
// may carry the stored stack.
TEST (DebugLogger, APriorityInversionCarriesTheStackOfTheThreadThatTookTheAudioLock)
{
    test::TemporaryAppData appData;
    MainController mc;
    mc.prepareToPlay (44100.0, 256);
    auto& logger = mc.getDebugLogger();
    logger.startLogging();

    int allocations = -1;
    std::atomic<bool> blockDone { false };

    {
        // The message thread asks for the section (its stack is kept) and holds it.
        auto& section = mc.getAudioLockSection();
        const juce::ScopedLock held (section);

        std::thread audio ([&]
        {
            {
                // The counter's scope ends before the audio buffer below is made, because that
                // buffer allocates and would spoil the count.
                const test::ScopedAllocationCounter counter;
                logger.checkPriorityInversion (section);
                allocations = counter.getNumAllocations();
            }

            // The engine block makes the same probe before it tries the lock.
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            mc.processBlockChunked (buffer, midi);
            blockDone.store (true);
        });
        // Joined while the section is still held, so both probes find it taken. It also means that
        // the block must give up on the lock instead of waiting for it: otherwise this join would
        // never return.
        audio.join();
    }

    EXPECT_EQ (allocations, 0) << "the audio thread only records; the trace was built before";
    EXPECT_TRUE (blockDone.load());

    logger.flush();
    const auto log = logger.getLogFile().loadFileAsString();
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    EXPECT_EQ (occurrences (log, "### PriorityInversion"), 2) << "the direct probe and the engine block's";
    EXPECT_EQ (occurrences (log, "#### Stack back trace"), 1) << "the stored trace goes with the first";
    ASSERT_TRUE (log.contains ("#### Stack back trace\n\n```\n0: ")) << log;
    // The frames name the module they lie in, so a stack taken in this test has to mention the
    // test's own executable.
    EXPECT_TRUE (log.fromFirstOccurrenceOf ("#### Stack back trace", false, false).contains (executable));
    logger.stopLogging();
}

TEST (DebugLogger, ADumpNeverOverwritesAFile)
{
    test::TemporaryAppData appData;
    DebugLogger logger (nullptr);
    const auto target = appData.getFolder().getChildFile ("dump.wav");
    target.replaceWithText ("precious");

    juce::AudioBuffer<float> audio (2, 100);
    audio.clear();
    audio.setSample (0, 10, 0.5f);
    logger.requestDump (audio, {}, false, target);

    // Checked right after the call without pumping messages: on this thread the dump is complete
    // when requestDump returns. The existing file keeps its text, and the audio goes to another
    // name, which getLastDumpFile tells.
    EXPECT_EQ (target.loadFileAsString(), "precious");
    EXPECT_NE (logger.getLastDumpFile(), target);

    juce::WavAudioFormat wav;
    // The reader takes over the raw stream. With true as the second argument the format deletes
    // the stream if it cannot open it, so it does not leak either way.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (logger.getLastDumpFile()), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 100);
}

//==============================================================================
namespace
{
/** A controller whose main chain writes 1.0 at the position of every note-on of the block
    (through a master effect). */
class ImpulseController : public MainController
{
public:
    // What the MIDI handler and the effect share. The handler fills in the note positions, the
    // effect consumes them in the block's rendering. The positions count from the start of the
    // block, while samplesRendered adds up over all blocks, the pre-roll included.
    struct Root
    {
        int notePositions[256] = {};
        int numNotes = 0;
        int samplesRendered = 0;
    };

    struct ImpulseFx : public test::BareMasterEffect
    {
        ImpulseFx (MainController* mc, Root& r) : BareMasterEffect (mc, "ImpulseFx", "ImpulseFx", "impulses"), root (r) {}

        // Overwrites one sample per note in every channel, so two notes at one position still give
        // 1.0. The positions have to lie inside this buffer, which holds as long as they come from
        // the same block's MIDI. Clearing the count at the end keeps a note from sounding again in
        // the next block.
        void processWholeBuffer (juce::AudioBuffer<float>& b) override
        {
            for (int i = 0; i < root.numNotes; ++i)
                for (int c = 0; c < b.getNumChannels(); ++c)
                    b.setSample (c, root.notePositions[i], 1.0f);

            root.samplesRendered += b.getNumSamples();
            root.numNotes = 0;
        }

        Root& root;
    };

    // The effect keeps a reference to root, a member that is already constructed when this body
    // runs. On destruction root goes before the base class and its effect chain, so ImpulseFx must
    // not touch root in a destructor.
    ImpulseController()
    {
        getMainSynthChain()->getEffectChain()->getHandler()->add (new ImpulseFx (this, root), nullptr);
    }

    // Collects the note-ons of one block before it is rendered. JUCE counts a note-on with
    // velocity 0 as a note-off, so it is left out, and notes beyond the array's 256 places are
    // ignored.
    void handleHostMidi (const juce::MidiBuffer& midi, int) override
    {
        for (const auto m : midi)
            if (m.getMessage().isNoteOn() && root.numNotes < 256)
                root.notePositions[root.numNotes++] = m.samplePosition;
    }

    Root root;
};

struct TestRenderer : AudioRendererBase
{
    using AudioRendererBase::AudioRendererBase;
    // The thread has to end here, while this class's part still exists: it calls the virtual
    // reportProgress, which uses the two members below, and these are gone by the time the base
    // destructor runs.
    ~TestRenderer() override { quor::stopThreadWithoutKilling (*this); }

    void reportProgress (bool finished, double p) override
    {
        if (finished)
            done = true;
        else
            progress.push_back (p);
    }

    // Polled by the test while the renderer's thread may still be running, and not reset, so one
    // renderer serves for one render.
    std::atomic<bool> done { false };
    std::vector<double> progress;
};

// Adds the note-ons in the given order and one note-off at the end. The buffer is in time order
// only if the list ascends and does not go beyond end, as the callers see to.
QuorEventBuffer noteEvents (std::initializer_list<int> noteOns, int end)
{
    QuorEventBuffer b;

    for (auto t : noteOns)
    {
        QuorEvent e (QuorEvent::Type::NoteOn, 60, 100, 1);
        e.setTimestamp (t);
        b.addEvent (e);
    }

    QuorEvent off (QuorEvent::Type::NoteOff, 60, 0, 1);
    off.setTimestamp (end);
    b.addEvent (off);
    return b;
}
} // namespace

// Renders one impulse per note and compares the positions of the non-zero output samples with the
// notes. A pre-roll that leaked into the output, or a block lost or rendered twice, would shift
// them.
TEST (OfflineRenderer, ImpulsesLandAtTheirExactSamplesAfterThePreRoll)
{
    struct Case { double rate; int block; int expectedPreRoll; };

    for (const auto c : { Case { 44100.0, 512, 12 }, Case { 96000.0, 64, 120 } })
    {
        ImpulseController mc;
        mc.prepareToPlay (c.rate, c.block);

        TestRenderer r (&mc);
        // Picks the first samples, both sides of the first block edge and the last sample of the
        // output. For a block of 64 the edge notes 63 and 64 come before 100, hence the sort; the
        // found positions ascend as well.
        auto notes = std::vector<int> { 0, 1, 100, c.block - 1, c.block, 1000, 1999 };
        std::sort (notes.begin(), notes.end());
        QuorEventBuffer events;

        for (auto n : notes)
        {
            QuorEvent e (QuorEvent::Type::NoteOn, 60, 100, 1);
            e.setTimestamp (n);
            events.addEvent (e);
        }

        QuorEvent off (QuorEvent::Type::NoteOff, 60, 0, 1);
        off.setTimestamp (2000);
        events.addEvent (off);
        r.addEventBuffer (events);

        ASSERT_TRUE (r.prepareRender());
        EXPECT_EQ (r.getPreRollBlocks(), c.expectedPreRoll);
        // The length is rounded up to whole blocks: 2000 / 512 is 3, so 4 * 512 = 2048, and 2000 /
        // 64 is 31, so 32 * 64 = 2048 as well. The output is cut back to the 2000 samples before
        // the note-off.
        EXPECT_EQ (r.getRenderLength(), (2000 / c.block + 1) * c.block);

        ASSERT_TRUE (test::pumpUntil ([&] { return r.done.load(); }, 5000));
        // Makes sure that the thread has ended before the output and the controller's plain
        // counters are read here.
        r.stopThread (1000);

        auto out = r.getOutput();
        ASSERT_EQ (out.getNumSamples(), 2000);

        std::vector<int> found;

        for (int i = 0; i < out.getNumSamples(); ++i)
            if (out.getSample (0, i) != 0.0f)
                found.push_back (i);

        EXPECT_EQ (found, notes) << "block " << c.block;
        // Counts each sample that went through the effect: pre-roll, render and closing blocks.
        // For 512 that is 12 * 512 + 2048 = 8192 plus the closing blocks, so an extra or a missing
        // block shows even where the output hides it.
        EXPECT_EQ (mc.root.samplesRendered, (c.expectedPreRoll + AudioRendererBase::closingBlocks) * c.block + r.getRenderLength());
        EXPECT_FALSE (mc.getSampleManager().isNonRealtime());
    }
}

// The renderer asks for silence, which only a further host block could grant, so its thread stays
// in the waiting state until it is stopped. The stop must withdraw the request and leave the
// engine in realtime mode.
TEST (OfflineRenderer, AStopWhileWaitingForSilenceRunsNoBlockAndReturnsItsTicket)
{
    ImpulseController mc;
    mc.prepareToPlay (44100.0, 512);

    // One host block makes the kill state live; no further host block will come.
    std::thread host ([&]
    {
        juce::AudioBuffer<float> b (2, 512);
        juce::MidiBuffer m;
        mc.processBlockChunked (b, m);
    });
    host.join();
    // The host's block has already gone through the effect, so the later check compares with this
    // count, not with zero.
    const auto before = mc.root.samplesRendered;

    TestRenderer r (&mc);
    r.addEventBuffer (noteEvents ({ 10 }, 100));
    ASSERT_TRUE (r.prepareRender());
    // Gives the renderer's thread time to start and take its ticket, which the next line expects
    // to be pending.
    juce::Thread::sleep (50);
    EXPECT_EQ (mc.getKillStateHandler().getNumPendingTickets(), 1);

    r.stopThread (2000);
    EXPECT_FALSE (r.done.load());
    EXPECT_EQ (mc.root.samplesRendered, before);
    EXPECT_EQ (mc.getKillStateHandler().getNumPendingTickets(), 0);
    EXPECT_FALSE (mc.getSampleManager().isNonRealtime());
}

TEST (OfflineRenderer, NothingToRenderStartsNoThread)
{
    ImpulseController mc;
    TestRenderer r (&mc);
    r.addEventBuffer (noteEvents ({ 10 }, 100));
    EXPECT_FALSE (r.prepareRender()) << "an engine that was never prepared has no block size";

    // The engine is prepared now, so the second refusal can only come from the empty event buffer.
    mc.prepareToPlay (44100.0, 512);
    TestRenderer empty (&mc);
    empty.addEventBuffer ({});
    EXPECT_FALSE (empty.prepareRender());
    EXPECT_FALSE (empty.isThreadRunning());
}

//==============================================================================
TEST (Fonts, CustomFontsGiveTableWidthsAndTheTypefaceMeasuresWideCharacters)
{
    const auto tree = ProductFonts::createCustomFontTree();
    ASSERT_EQ (tree.getNumChildren(), 3) << "the product fonts are not installed: run scripts/setup.sh";

    const auto defaultBytes = ProductFonts::readDefaultFontData();
    CustomFontHandler fonts (defaultBytes.getData(), defaultBytes.getSize());

    // A ValueTree is a handle to shared data, so the broken child goes into a copy; the intact
    // tree is loaded afterwards. At index 1 the child stands behind the first font, which is why
    // exactly one gets loaded.
    juce::ValueTree withBroken = tree.createCopy();
    withBroken.addChild (juce::ValueTree ("Font", { { "FontId", "Broken" } }), 1, nullptr);
    fonts.loadCustomFonts (withBroken);
    EXPECT_EQ (fonts.getNumCustomFonts(), 1) << "loading stops at the first child without data";

    // Loading again replaces the earlier fonts: the names below hold "Inter" once, although the
    // broken tree had loaded it too.
    fonts.loadCustomFonts (tree);
    juce::StringArray names;
    fonts.collectCustomFontNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "Inter", "Space Grotesk", "JetBrains Mono" }));

    for (auto* id : { "Inter", "Space Grotesk", "JetBrains Mono" })
    {
        auto t = fonts.findCustomTypeface (id);
        ASSERT_NE (t, nullptr) << id;
        // JUCE measures a typeface at a height of 1, so the handler's widths at height 10 are ten
        // times these. "AB" is compared with the two single widths added up, without pair kerning.
        auto w = [&t] (const juce::String& s) { return t->getStringWidth (s); };

        EXPECT_FLOAT_EQ (fonts.getStringWidth ("AB", id, 10.0f, 0.0f), 10.0f * (w ("A") + w ("B"))) << id;
        // The kerning is a share of the height: 0.5 * 10 = 5 for one character, with no width for
        // the tab itself.
        EXPECT_FLOAT_EQ (fonts.getStringWidth ("\t", id, 10.0f, 0.5f), 5.0f) << "a tab adds only the kerning";

        const auto euro = juce::String::charToString ((juce::juce_wchar) 0x20AC);
        EXPECT_GT (w (euro), 0.0f);
        EXPECT_FLOAT_EQ (fonts.getStringWidth (euro, id, 10.0f, 0.0f), 10.0f * w (euro)) << id;
    }

    // JetBrains Mono is monospaced: the table agrees with itself.
    EXPECT_FLOAT_EQ (fonts.getStringWidth ("i", "JetBrains Mono", 1.0f, 0.0f), fonts.getStringWidth ("W", "JetBrains Mono", 1.0f, 0.0f));
    EXPECT_FLOAT_EQ (fonts.getStringWidth ("AB", "No Such Font", 10.0f, 0.0f), fonts.getStringWidth ("AB", "Oxygen", 10.0f, 0.0f));

    // "Bold" at the end of the name is read as a style: the font is marked bold but uses the
    // typeface stored as "Space Grotesk".
    const auto bold = fonts.findFontByName ("Space Grotesk Bold", 16.0f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_EQ (bold.getHeight(), 16.0f);
    EXPECT_EQ (bold.getTypefaceName(), fonts.findCustomTypeface ("Space Grotesk")->getName());
    EXPECT_FALSE (fonts.findFontByName ("Space Grotesk", 16.0f).isBold());
    // "Default" gives the global font as it is, at its height of 13; the requested 20 is ignored.
    EXPECT_EQ (fonts.findFontByName ("Default", 20.0f).getHeight(), 13.0f);
}

TEST (Fonts, HandlersGivenTheSameFontBytesShareOneTypefaceAndOneStoredTree)
{
    const auto data = ProductFonts::readDefaultFontData();
    const auto tree = ProductFonts::createCustomFontTree();
    ASSERT_EQ (tree.getNumChildren(), 3) << "the product fonts are not installed: run scripts/setup.sh";

    juce::Typeface::Ptr firstDefault, firstInter;

    {
        // Two instances, each with its own copy of the bytes (as each decodes its resources).
        CustomFontHandler first (data.getData(), data.getSize());
        // Equal bytes at another address, so the handlers can share a typeface only if they are
        // matched by contents.
        const juce::MemoryBlock copied (data.getData(), data.getSize());
        CustomFontHandler second (copied.getData(), copied.getSize());
        EXPECT_EQ (first.getGlobalFont().getTypefacePtr(), second.getGlobalFont().getTypefacePtr());

        first.loadCustomFonts (tree.createCopy());
        second.loadCustomFonts (tree.createCopy());

        for (auto* id : { "Inter", "Space Grotesk", "JetBrains Mono" })
        {
            ASSERT_NE (first.findCustomTypeface (id), nullptr) << id;
            EXPECT_EQ (first.findCustomTypeface (id), second.findCustomTypeface (id)) << id;
        }

        EXPECT_TRUE (first.getCustomFontData().isEquivalentTo (tree));
        EXPECT_TRUE (second.getCustomFontData().isEquivalentTo (tree));
        EXPECT_EQ (first.getStringWidth ("Ceiling -6 dB", "Inter", 13.0f, 0.0f), second.getStringWidth ("Ceiling -6 dB", "Inter", 13.0f, 0.0f));

        // A tree with other contents is stored as itself; its font that both have is shared.
        juce::ValueTree onlyMono ("CustomFonts");
        // A child belongs to one parent in a ValueTree, so a copy is added and the product's tree
        // stays whole.
        onlyMono.addChild (tree.getChild (2).createCopy(), -1, nullptr);
        CustomFontHandler third (data.getData(), data.getSize());
        third.loadCustomFonts (onlyMono);
        EXPECT_EQ (third.getNumCustomFonts(), 1);
        EXPECT_EQ (third.findCustomTypeface ("JetBrains Mono"), first.findCustomTypeface ("JetBrains Mono"));
        EXPECT_TRUE (third.getCustomFontData().isEquivalentTo (onlyMono));

        // Other bytes make another typeface.
        EXPECT_NE (third.findCustomTypeface ("JetBrains Mono"), first.findCustomTypeface ("Inter"));
        // These references keep the old typefaces alive after the handlers are gone. Without them
        // a new typeface could land at the same address, and the checks for a different pointer
        // would mean nothing.
        firstDefault = first.getGlobalFont().getTypefacePtr();
        firstInter = first.findCustomTypeface ("Inter");
    }

    // With every handler gone the typefaces are theirs alone: a new handler makes them anew
    // and measures the same.
    CustomFontHandler later (data.getData(), data.getSize());
    later.loadCustomFonts (tree);
    ASSERT_NE (later.findCustomTypeface ("Inter"), nullptr);
    EXPECT_NE (later.findCustomTypeface ("Inter"), firstInter);
    EXPECT_EQ (later.findCustomTypeface ("Inter")->getStringWidth ("W"), firstInter->getStringWidth ("W"));
    EXPECT_NE (later.getGlobalFont().getTypefacePtr(), firstDefault);
}

// The typefaces of a stored font tree (the product's "CustomFonts", which every instance reads)
// are read from the tree's own bytes: loading the three product fonts holds less than their
// bytes' size beyond what measuring their glyphs costs, where a typeface with its own copy
// holds all of it again. They set text as JUCE's own typefaces of the same bytes do; Inter
// and Space Grotesk have cubic (CFF) outlines, JetBrains Mono quadratic ones.
TEST (Fonts, AStoredTreesTypefacesReadItsBytesWhereTheyLieAndSetTextAsJUCEsDo)
{
    const auto tree = ProductFonts::createCustomFontTree();
    ASSERT_EQ (tree.getNumChildren(), 3) << "the product fonts are not installed: run scripts/setup.sh";

    // Measures the printable ASCII characters and drops the results: what matters is the memory
    // that glyph measuring costs, which must be in both growths for their difference to show the
    // font bytes alone.
    const auto measureGlyphs = [] (juce::Typeface& t)
    {
        for (int c = 32; c <= 126; ++c)
            t.getStringWidth (juce::String::charToString ((juce::juce_wchar) c));
    };

    long long fontBytes = 0;

    for (const auto& font : tree)
        fontBytes += (long long) font.getProperty ("Data").getBinaryData()->getSize();

    // The handler is made first: the platform's default face it falls back to is no part of it.
    CustomFontHandler fonts;
    auto before = quor::test::heldHeapBytes();
    fonts.loadCustomFonts (tree);
    const auto inPlaceGrowth = quor::test::heldHeapBytes() - before;
    ASSERT_EQ (fonts.getNumCustomFonts(), 3);

    // The same typefaces, each with a copy of its bytes, measured as the handler measures.
    juce::Array<juce::Typeface::Ptr> copies;
    before = quor::test::heldHeapBytes();

    for (const auto& font : tree)
    {
        const auto* data = font.getProperty ("Data").getBinaryData();
        // Kept in the array, so that all three copies are still held when the growth is taken.
        copies.add (FontData::createTypeface (data->getData(), data->getSize()));
        ASSERT_NE (copies.getLast(), nullptr);
        measureGlyphs (*copies.getLast());
    }

    const auto copyGrowth = quor::test::heldHeapBytes() - before;

    if (quor::test::heapIsGlibcs)
    {
        // Copies should cost about fontBytes more than reading in place. Half of that is demanded,
        // which leaves room for other allocations: with 600000 font bytes the handler must hold
        // over 300000 less.
        EXPECT_LT (inPlaceGrowth, copyGrowth - fontBytes / 2) << "the fonts have " << fontBytes << " bytes; copies held " << copyGrowth;
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto font = tree.getChild (i);
        SCOPED_TRACE (font["FontId"].toString());
        const auto* data = font.getProperty ("Data").getBinaryData();
        auto reference = juce::Typeface::createSystemTypefaceFor (data->getData(), data->getSize());
        auto held = fonts.findCustomTypeface (font["FontId"].toString());
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (held, nullptr);
        EXPECT_EQ (test::firstDifferenceInSetting (*reference, *held), "");
    }
}

// A handler made from a tree takes its default typeface from the tree's font of the id, read
// from the tree's bytes; a handler given the same bytes from elsewhere later finds that
// typeface. An id the tree does not have leaves the platform's default.
TEST (Fonts, AHandlerMadeFromATreeTakesItsDefaultFromTheTreesFontOfTheId)
{
    const auto tree = ProductFonts::createCustomFontTree();
    ASSERT_EQ (tree.getNumChildren(), 3) << "the product fonts are not installed: run scripts/setup.sh";

    const CustomFontHandler fromTree (tree, ProductFonts::inter);
    ASSERT_EQ (fromTree.getNumCustomFonts(), 3);
    const auto inter = fromTree.findCustomTypeface (ProductFonts::inter);
    ASSERT_NE (inter, nullptr);
    EXPECT_EQ (fromTree.getGlobalFont().getTypefacePtr(), inter);
    EXPECT_EQ (fromTree.getGlobalFont().getHeight(), 13.0f);
    EXPECT_EQ (fromTree.getStringWidth ("Ceiling", "Oxygen", 10.0f, 0.0f), fromTree.getStringWidth ("Ceiling", ProductFonts::inter, 10.0f, 0.0f));

    const auto fileBytes = ProductFonts::readDefaultFontData();
    const CustomFontHandler fromFile (fileBytes.getData(), fileBytes.getSize());
    EXPECT_EQ (fromFile.getGlobalFont().getTypefacePtr(), inter);

    const CustomFontHandler unknownId (tree, "No Such Font");
    EXPECT_EQ (unknownId.getNumCustomFonts(), 3);
    EXPECT_NE (unknownId.getGlobalFont().getTypefacePtr(), inter);
    EXPECT_EQ (unknownId.getGlobalFont().getTypefacePtr(), juce::Font().getTypefacePtr());
}

// The default face's bytes are read for whoever asks and kept by nobody but a typeface that
// needs them: beside the product's tree (whose typeface every handler of the same bytes
// shares) a handler made from the file holds no second copy, and a handler whose bytes are gone
// sets text as a typeface of those bytes does.
TEST (Fonts, TheDefaultFacesBytesAreKeptByNoOneButATypefaceThatNeedsThem)
{
    const auto tree = ProductFonts::createCustomFontTree();
    ASSERT_EQ (tree.getNumChildren(), 3) << "the product fonts are not installed: run scripts/setup.sh";
    const auto fileSize = ProductFonts::getFontFile (ProductFonts::inter).getSize();
    // Makes the limit of fileSize / 8 below more than 12500 bytes, wide enough for small
    // allocations and still far below a copy of the file.
    ASSERT_GT (fileSize, 100000);

    auto before = quor::test::allocatedBytes();

    {
        const auto bytes = ProductFonts::readDefaultFontData();
        EXPECT_EQ ((juce::int64) bytes.getSize(), fileSize);
    }

    EXPECT_LT (quor::test::allocatedBytes() - before, fileSize / 8) << "reading the bytes left them held";

    {
        // Alone in the process: the handler's typeface has a copy of its own and the bytes it
        // was given are freed and written over.
        std::optional<CustomFontHandler> alone;

        {
            // This part has to run before fromTree exists: with a typeface of the same bytes
            // already held, the handler would share that one and need no copy. The inner scope
            // frees the bytes while the handler lives on.
            const auto bytes = ProductFonts::readDefaultFontData();
            alone.emplace (bytes.getData(), bytes.getSize());
        }

        // A block of the same size is likely to reuse the freed memory. Filled with a pattern, it
        // spoils the glyphs of a typeface that still reads from there.
        juce::MemoryBlock scribble ((size_t) fileSize, false);
        scribble.fillWith (0xa5);
        const auto bytes = ProductFonts::readDefaultFontData();
        auto reference = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
        auto held = alone->getGlobalFont().getTypefacePtr();
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (held, nullptr);
        EXPECT_EQ (test::firstDifferenceInSetting (*reference, *held), "");
    }

    const CustomFontHandler fromTree (tree, ProductFonts::inter);
    const auto inter = fromTree.findCustomTypeface (ProductFonts::inter);
    ASSERT_NE (inter, nullptr);
    std::optional<CustomFontHandler> fromFile;
    before = quor::test::allocatedBytes();

    {
        const auto bytes = ProductFonts::readDefaultFontData();
        fromFile.emplace (bytes.getData(), bytes.getSize());
    }

    EXPECT_LT (quor::test::allocatedBytes() - before, fileSize / 8) << "the handler kept a copy of the file's bytes";
    EXPECT_EQ (fromFile->getGlobalFont().getTypefacePtr(), inter);
}

TEST (Fonts, BytesThatDifferAnywhereAreNeverTakenForACachedTypeface)
{
    const auto tree = ProductFonts::createCustomFontTree();
    ASSERT_EQ (tree.getNumChildren(), 3) << "the product fonts are not installed: run scripts/setup.sh";

    const auto* mono = tree.getChild (2).getProperty ("Data").getBinaryData();
    ASSERT_NE (mono, nullptr);
    const auto size = mono->getSize();

    CustomFontHandler original;
    original.loadCustomFonts (tree);
    const auto cached = original.findCustomTypeface ("JetBrains Mono");
    ASSERT_NE (cached, nullptr);

    // One byte changed at the start, in a word the hash reads whole, and in the tail that is
    // shorter than a word (the size is made odd so there is one): the cache must not hand out
    // the typeface of the original bytes, whatever the changed bytes decode to.
    juce::MemoryBlock oddSized (*mono);
    // Gives a size three above a multiple of 8, at most four bytes from the old one: 1000 becomes
    // 1007 + 1 - 5 = 1003, and 1007 becomes 1003 too. Bytes that are added are zeroed.
    oddSized.setSize ((size | 7) + 1 - 5, true);

    for (auto [label, bytes, position] : { std::tuple { "the first byte", *mono, (size_t) 0 },
                                           std::tuple { "a byte in the middle", *mono, size / 2 + 3 },
                                           std::tuple { "the last byte of the tail", oddSized, oddSized.getSize() - 1 } })
    {
        // An XOR with a non-zero value changes the byte whatever it was. The tuples hold copies of
        // the blocks, so the product's tree and the cached typeface's bytes stay as they were.
        static_cast<juce::uint8*> (bytes.getData())[position] ^= 0x5a;

        juce::ValueTree changed ("CustomFonts");
        auto font = tree.getChild (2).createCopy();
        font.setProperty ("Data", bytes, nullptr);
        changed.addChild (font, -1, nullptr);

        CustomFontHandler other;
        other.loadCustomFonts (changed);
        EXPECT_NE (other.findCustomTypeface ("JetBrains Mono"), cached) << label;
        EXPECT_EQ (original.findCustomTypeface ("JetBrains Mono"), cached) << label;
    }

    // The same bytes again, at another address: the cached typeface and widths.
    CustomFontHandler again;
    again.loadCustomFonts (tree.createCopy());
    EXPECT_EQ (again.findCustomTypeface ("JetBrains Mono"), cached);
    EXPECT_EQ (again.getStringWidth ("Ceiling", "JetBrains Mono", 13.0f, 0.0f), original.getStringWidth ("Ceiling", "JetBrains Mono", 13.0f, 0.0f));
}

//==============================================================================
TEST (DebugLogBar, RendersUnderXvfbAndFlashesWhenErrorsAreWritten)
{
    // The bar is put on the desktop below, which needs a display.
    QUOR_SKIP_WITHOUT_DISPLAY();
    test::TemporaryAppData appData;

    DebugLogger logger (nullptr);
    juce::MemoryBlock boldData;
    ProductFonts::getFontFile ("Inter Bold").loadFileAsData (boldData);
    DebugLoggerComponent bar (logger, juce::Typeface::createSystemTypefaceFor (boldData.getData(), boldData.getSize()));
    bar.setBounds (0, 0, 900, 60);
    bar.addToDesktop (0);
    logger.startLogging();
    EXPECT_TRUE (bar.isVisible());

    const auto outputFolder = juce::File (juce::String (std::getenv ("QUOR_BINARY_DIR"))).getChildFile ("test_output");
    outputFolder.createDirectory();

    auto calm = bar.createComponentSnapshot (bar.getLocalBounds());
    // 0xCC is 204 of 255, so the calm bar is black at 80 % opacity; the flash is told from it by
    // the red part of the same pixel.
    EXPECT_EQ (calm.getPixelAt (5, 50).getAlpha(), 0xCC);
    EXPECT_EQ (calm.getPixelAt (5, 50).getRed(), 0);

    const float loud[] = { 50.0f };
    logger.checkSampleData ({}, DebugLogger::MainRenderCallback, true, loud, 1);
    // The flush on this thread writes the error and tells the bar, so the flash is on before any
    // message is pumped.
    logger.flush();
    EXPECT_TRUE (bar.isFlashing());

    auto flashing = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_GT (flashing.getPixelAt (5, 50).getRed(), 200);

    juce::PNGImageFormat png;
    const auto shot = outputFolder.getChildFile ("DebugLogBar.png");
    // A JUCE file stream appends to an existing file, so a picture from an earlier run has to go
    // first.
    shot.deleteFile();
    juce::FileOutputStream out (shot);
    ASSERT_TRUE (png.writeImageToStream (flashing, out));

    EXPECT_TRUE (test::pumpUntil ([&] { return ! bar.isFlashing(); }, 2000)) << "the flash ends after 100 ms";
    logger.stopLogging();
    EXPECT_FALSE (bar.isVisible());
}

