// The script master effect: channels by the routing matrix, the network path against the
// same network run alone, the "processBlock" path (numpy for the halving), failures and
// hostile scripts.

#include "ScriptModuleTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/HangGuard.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/processors/NetworkVoiceList.h"
#include "scripting/processors/JavascriptMasterEffect.h"

namespace quor::script_fx_tests
{
using namespace script_module_test;
using FX = WithTestNodes<JavascriptMasterEffect>;
using F = midi_script_test::MidiScriptFixture;

// Passes noise or constant blocks through a script master effect and compares the result with an
// answer reached another way: the untouched input, the same gain nodes in a plain holder, or
// numpy's output. Each test builds its own fixture, routes the channels, then gives the effect a
// network or compiled callbacks. Blocks run through the fixture's audio runner, while compiling,
// routing and error queries happen on the test's own thread. Processing is in place, so tests keep
// the input and hand over a copy. The block size both prepares the effect and sizes nearly every
// buffer.
constexpr int blockSize = 512;

struct ScriptFXFixture
{
    // The runner already exists when this body starts, since it has a member initialiser. No
    // network is set yet at this prepareToPlay, so tests that add one prepare again.
    ScriptFXFixture()
    {
        fx = std::make_unique<FX> (&mc, "fx");
        fx->prepareToPlay (44100.0, blockSize);
    }

    ~ScriptFXFixture()
    {
        // The runner goes before the effect its jobs refer to, and both go before the waiter and
        // the controller, which are members and outlive this body.
        audio.reset();
        fx.reset();
    }

    /** Connects source channels 0..n-1 straight through (matrix of n x n). */
    void route (int n)
    {
        auto& m = fx->getMatrix();
        // At least one channel is kept: route (0) would give a 1 x 1 matrix with no connection.
        m.setNumSourceChannels (juce::jmax (n, 1));
        m.setNumDestinationChannels (juce::jmax (n, 1));
        // Clearing first makes the result independent of earlier routing: route (3) after route
        // (2) ends with 0-0, 1-1 and 2-2 and nothing else.
        m.clearAllConnections();

        for (int i = 0; i < n; ++i)
            m.addConnection (i, i);
    }

    /** One block through the effect on the audio thread. */
    void process (juce::AudioBuffer<float>& b)
    {
        // The buffer is captured by reference and callers read it straight afterwards, so this
        // relies on run returning only when the block is finished.
        audio->run ([&] { fx->processWholeBuffer (b); });
    }

    // Declared first because the effect and the runner are both built from it and must be gone
    // before it is destroyed.
    MainController mc;
    test::DeferredDeletionWaiter waiter;
    std::unique_ptr<FX> fx;
    std::unique_ptr<midi_script_test::AudioThreadRunner> audio { std::make_unique<midi_script_test::AudioThreadRunner> (mc) };
};

/** The same network in a plain holder, prepared for n channels. */
juce::AudioBuffer<float> runAlone (const juce::Array<juce::ValueTree>& nodes, const juce::AudioBuffer<float>& input)
{
    // The holder takes networks from a processor's state, hence the nesting Processor, Networks,
    // "net" built below.
    nodeflow::testfamily::Holder holder;
    juce::ValueTree processor ("Processor");
    juce::ValueTree networks (ids::Networks);
    networks.appendChild (nodeflow::testfamily::makeNetworkTree ("net", nodes), nullptr);
    processor.appendChild (networks, nullptr);
    holder.restoreNetworks (processor);

    auto* n = holder.getActiveNetwork();
    n->prepareToPlay (44100.0, blockSize);
    n->setNumChannels (input.getNumChannels());

    // The copy leaves the caller's input intact, so the same noise can then go through the effect.
    auto output = input;
    // JUCE returns the channel pointers as a const array; the cast removes only that constness,
    // and the samples of the copy are overwritten.
    n->process (const_cast<float**> (output.getArrayOfWritePointers()), output.getNumChannels(), output.getNumSamples());
    return output;
}

// Node i gets the value 0.5 + 0.1 * i, so three nodes hold 0.5, 0.6 and 0.7 and a skipped node
// changes the sound. Every call makes new trees, because a ValueTree can have only one parent and
// each network needs its own.
juce::Array<juce::ValueTree> gainChain (int numNodes)
{
    juce::Array<juce::ValueTree> nodes;

    for (int i = 0; i < numNodes; ++i)
        nodes.add (nodeflow::testfamily::makeGainTree ("g" + juce::String (i), 0.5 + 0.1 * i));

    return nodes;
}

// Two channels and three take different paths through the effect, so the same comparison is made
// on either side of that switch as well as for mono.
TEST (ScriptFX, ANetworkAtOneTwoAndThreeChannelsSoundsAsTheNetworkAlone)
{
    for (int n : { 1, 2, 3 })
    {
        ScriptFXFixture f;
        f.route (n);
        f.fx->setNetwork (gainChain (3));
        // Repeated because the constructor prepared the effect before this network was set.
        f.fx->prepareToPlay (44100.0, blockSize);

        EXPECT_EQ (f.fx->getNumConnectedChannels(), n);
        EXPECT_EQ (f.fx->getActiveNetwork()->getCurrentSpecs().numChannels, n);

        juce::AudioBuffer<float> input (n, blockSize);
        fillNoise (input, 17 + n);
        const auto expected = runAlone (gainChain (3), input);

        auto output = input;
        f.process (output);
        EXPECT_TRUE (sameSamples (output, expected)) << n << " channels";
    }
}

TEST (ScriptFX, TwoChannelsUseTheBaseWithSoftBypassAndMeters)
{
    ScriptFXFixture f;
    f.route (2);
    f.fx->setNetwork (gainChain (1));
    f.fx->prepareToPlay (44100.0, blockSize);
    f.fx->getMatrix().setMeteredChannels ({ 0, 1 }, true);

    juce::AudioBuffer<float> b (2, blockSize);
    b.clear();
    // Only channel 0 carries a signal. The single node's 0.5 turns its 1.0 into 0.5, which is
    // checked at sample 100.
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, blockSize);
    f.process (b);

    EXPECT_FLOAT_EQ (b.getSample (0, 100), 0.5f);
    EXPECT_GT (f.fx->getMatrix().getGainValue (0, false), 0.0f) << "the base measures the matrix peaks";

    // Bypassing ramps out over the base's soft-bypass blocks: the audio ends unprocessed.
    f.fx->setBypassed (true, dispatch::DispatchType::dontDispatch);

    // Twenty blocks of 512 are 10,240 samples, about 232 ms at 44.1 kHz, which is the time the
    // ramp has to finish.
    for (int i = 0; i < 20; ++i)
    {
        // The buffer holds the previous output, so it is refilled. Otherwise the halved samples
        // would be fed back and the final 1.0 could not show that the audio passes unprocessed.
        juce::FloatVectorOperations::fill (b.getWritePointer (0), 1.0f, blockSize);
        f.process (b);
    }

    EXPECT_TRUE (f.fx->isSoftBypassed());
    EXPECT_FLOAT_EQ (b.getSample (0, 100), 1.0f);
}

TEST (ScriptFX, ARoutingChangeRechannelsEveryNetworkOfTheHolder)
{
    ScriptFXFixture f;
    f.route (2);
    f.fx->nodeflow::NetworkHolder::getOrCreate ("a");
    f.fx->nodeflow::NetworkHolder::getOrCreate ("b");
    f.fx->prepareToPlay (44100.0, blockSize);

    // No prepareToPlay follows: the routing change alone must reach both networks, including the
    // one that is not active.
    f.route (3);

    for (int i = 0; i < f.fx->getNumNetworks(); ++i)
        EXPECT_EQ (f.fx->getNetwork (i)->getCurrentSpecs().numChannels, 3) << f.fx->getNetwork (i)->getNetworkId();

    f.route (1);
    EXPECT_EQ (f.fx->getNetwork (0)->getCurrentSpecs().numChannels, 1);
    EXPECT_EQ (f.fx->getNetwork (1)->getCurrentSpecs().numChannels, 1);
}

TEST (ScriptFX, HalvingEveryChannelInProcessBlockEqualsNumpy)
{
    // A machine without numpy skips the test, so that a missing tool is not reported as a wrong
    // result.
    if (test::runProgram ({ "/usr/bin/python3", "-c", "import numpy" }) != 0)
        GTEST_SKIP() << "python3-numpy is missing (scripts/setup.sh installs it)";

    for (int n : { 1, 2, 3 })
    {
        ScriptFXFixture f;
        f.route (n);
        const auto r = compileModule (*f.fx, { { "processBlock", "for (c in channels) c *= 0.5;" } });
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        juce::AudioBuffer<float> input (n, blockSize);
        fillNoise (input, 3 + n);
        auto output = input;
        f.process (output);

        const auto dir = test::createUniqueTemporaryFolder ("scriptfx");
        // The guard holds its own copy of the folder and removes it at the end of each round, also
        // when an ASSERT leaves the test early.
        const juce::ScopeGuard removeDir { [dir] { dir.deleteRecursively(); } };
        auto in = dir.getChildFile ("in.f32");
        auto out = dir.getChildFile ("out.f32");
        juce::MemoryBlock bytes;

        // Channels are stored one after another, not interleaved: channel c starts at float c *
        // 512, and three channels make 6,144 bytes.
        for (int c = 0; c < n; ++c)
            bytes.append (input.getReadPointer (c), sizeof (float) * (size_t) blockSize);

        ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::String log;
        // Both the type '<f4' and the np.float32 factor keep numpy in single precision, so its
        // bytes can be compared with the script's directly.
        const juce::StringArray args { "/usr/bin/python3", "-c",
                                       "import numpy as np, sys; x = np.fromfile(sys.argv[1], '<f4');"
                                       " (x * np.float32(0.5)).astype('<f4').tofile(sys.argv[2])",
                                       in.getFullPathName(), out.getFullPathName() };
        ASSERT_EQ (test::runProgram (args, &log), 0) << log;

        juce::MemoryBlock expected;
        ASSERT_TRUE (out.loadFileAsData (expected));
        // The sizes must agree before the memcmp below, which would otherwise read past the end of
        // a short result.
        ASSERT_EQ (expected.getSize(), bytes.getSize());

        for (int c = 0; c < n; ++c)
            EXPECT_EQ (std::memcmp (output.getReadPointer (c), (const float*) expected.getData() + c * blockSize, sizeof (float) * blockSize), 0)
                << n << " channels, channel " << c;
    }
}

TEST (ScriptFX, WithoutNetworkAnEmptyProcessBlockOrAFailedCompileLeavesTheAudio)
{
    // "compiles" is the expected outcome of compileModule; it is not read for the case with an
    // empty script, which skips compilation.
    struct Case
    {
        const char* what;
        std::map<juce::String, juce::String> script;
        bool compiles;
    };

    // The two failing scripts carry a processBlock that would silence the audio, so unchanged
    // samples prove that it did not run.
    const Case cases[] = {
        { "nothing compiled", {}, true },
        { "empty processBlock", { { "onInit", "var x = 1;" } }, true },
        { "failed compile", { { "onInit", "var x = ;" }, { "processBlock", "for (c in channels) c *= 0.0;" } }, false },
        { "failing onInit", { { "onInit", "undefinedFunction();" }, { "processBlock", "for (c in channels) c *= 0.0;" } }, false },
    };

    for (const auto& c : cases)
    {
        ScriptFXFixture f;
        f.route (2);

        if (! c.script.empty())
        {
            EXPECT_EQ (compileModule (*f.fx, c.script).r.wasOk(), c.compiles) << c.what;
        }

        juce::AudioBuffer<float> input (2, blockSize);
        fillNoise (input, 5);
        auto output = input;
        f.process (output);
        EXPECT_TRUE (sameSamples (output, input)) << c.what;
    }
}

TEST (ScriptFX, HostileScriptsGiveALocatedErrorOrUnchangedAudioAndNeverReachFreedMemory)
{
    // "audioUnchanged" demands output equal to input in every block; the two cases without it get
    // their own sample checks further down. "fails" says whether an error must be reported.
    struct Case
    {
        const char* what;
        const char* body;
        bool audioUnchanged;
        bool fails;
    };

    // Index 512 is one past the last sample, 511. The square root of -1 gives NaN and the division
    // by zero infinity.
    const Case cases[] = {
        { "numbers into channels", "channels[0] = 5; channels.push(3);", true, false },
        { "a foreign buffer into channels", "channels[1] = Buffer.create(512); for (c in channels) c *= 0.0;", false, false },
        { "indexing past the block", "channels[0][512] = 1.0;", true, true },
        { "writing NaN and infinity", "channels[0][3] = Math.sqrt(-1); channels[1][4] = 1.0 / 0.0;", false, false },
        { "throwing", "undefinedFunction();", true, true },
        { "an endless loop", "while (true) {}", true, true },
    };

    for (const auto& c : cases)
    {
        ScriptFXFixture f;
        f.route (2);
        // Every body is prefixed with an assignment to the global "kept", so even a script that
        // throws or loops has stored a channel buffer first.
        ASSERT_TRUE (compileModule (*f.fx, { { "onInit", "var kept;" }, { "processBlock", juce::String ("kept = channels[0]; ") + c.body } }).r.wasOk()) << c.what;

        // Several blocks show that what one call leaves behind does not spoil the next, such as
        // the entry that channels.push adds.
        for (int block = 0; block < 3; ++block)
        {
            juce::AudioBuffer<float> input (2, blockSize);
            fillNoise (input, 9);
            auto output = input;

            // The script's audio budget is processor time: so is this bound on the block.
            double audioSeconds = -1.0;
            // The clock is read inside the job because processor time is counted per thread;
            // measured outside, it would be the test thread's.
            f.audio->run ([&] { audioSeconds = test::threadSecondsFor ([&] { f.fx->processWholeBuffer (output); }); });
            EXPECT_LT (audioSeconds, 1.0 * test::sanitizerTimeFactor) << c.what << ": the audio thread was held";

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << c.what;

            if (c.audioUnchanged)
            {
                EXPECT_TRUE (sameSamples (output, input)) << c.what << ", block " << block;
            }
        }

        if (std::string (c.what) == "writing NaN and infinity")
        {
            // The NaN at sample 3 and the infinity at sample 4 must come out as 0, while sample 5
            // beside them keeps its value: only the bad samples are replaced.
            juce::AudioBuffer<float> input (2, blockSize);
            fillNoise (input, 9);
            auto output = input;
            f.process (output);
            EXPECT_EQ (output.getSample (0, 3), 0.0f);
            EXPECT_EQ (output.getSample (1, 4), 0.0f);
            EXPECT_EQ (output.getSample (0, 5), input.getSample (0, 5));
        }

        if (std::string (c.what) == "a foreign buffer into channels")
        {
            // The array is repaired before every call: channel 0 is the block's again (and
            // silenced), the foreign buffer in place of channel 1 leaves that channel as it was.
            juce::AudioBuffer<float> input (2, blockSize);
            fillNoise (input, 1);
            auto b = input;
            f.process (b);
            EXPECT_EQ (b.getMagnitude (0, 0, blockSize), 0.0f);
            EXPECT_EQ (std::memcmp (b.getReadPointer (1), input.getReadPointer (1), sizeof (float) * blockSize), 0);
        }

        // The message thread forms a failure from the record the audio thread left.
        if (c.fails)
        {
            // The error appears only once messages are handled, so the loop is pumped until it
            // does or the time runs out.
            EXPECT_TRUE (test::pumpUntil ([&] { return ! f.fx->isLastResultOk(); }, test::hangTimeoutMs)) << c.what;
        }

        EXPECT_EQ (f.fx->isLastResultOk(), ! c.fails) << c.what;

        if (c.fails)
        {
            EXPECT_TRUE (f.fx->getLastErrorMessage().getErrorMessage().contains ("processBlock")) << f.fx->getLastErrorMessage().getErrorMessage();
        }

        // The buffer the script kept refers to nothing once the call is over.
        auto kept = f.fx->getScriptEngine()->execute ("var firstSample = kept[0];", false);
        EXPECT_TRUE (kept.failed()) << c.what << ": a kept buffer still reads the block";
    }
}

TEST (ScriptFX, WhileLoggingTheScriptPathChecksEachChannelAndRecordsALateStartSample)
{
    // Declared ahead of the fixture, so the controller and its logger are created after it and
    // destroyed before it.
    test::TemporaryAppData appData;
    ScriptFXFixture f;
    f.route (3);
    ASSERT_TRUE (compileModule (*f.fx, { { "processBlock", "for (c in channels) c *= 0.5;" } }).r.wasOk());
    auto& logger = f.mc.getDebugLogger();

    juce::AudioBuffer<float> loud (3, blockSize);
    loud.clear();
    // The script halves 40 to 20. The log must show 40.000, which proves that the check saw the
    // block before the script changed it.
    loud.setSample (1, 10, 40.0f);

    // Not logging: nothing is looked at.
    auto b = loud;
    f.process (b);
    EXPECT_FLOAT_EQ (b.getSample (1, 10), 20.0f);

    logger.startLogging();
    const juce::ScopeGuard stop { [&] { logger.stopLogging(); } };

    // Three channels (the direct path): the channels are checked before the script runs.
    b = loud;
    f.process (b);
    EXPECT_FLOAT_EQ (b.getSample (1, 10), 20.0f);

    // The pair path at sample 0 records nothing; a later start sample is recorded with its value.
    juce::AudioBuffer<float> pair (2, blockSize);
    pair.clear();
    f.audio->run ([&] { f.fx->applyEffect (pair, 0, blockSize); });
    f.audio->run ([&] { f.fx->applyEffect (pair, 16, 32); });

    // Flushed first, so that the count and the file read below include the entries just made.
    logger.flush();
    // One entry for the loud sample and one for start sample 16. The block sent before logging
    // began and the call at sample 0 add none.
    EXPECT_EQ (logger.getErrorCount(), 2);
    const auto log = logger.getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("### ClickLeft") || log.contains ("### ClickRight")) << log;
    EXPECT_TRUE (log.contains ("- Location: `fx::ScriptFXRendering`  \n- AdditionalInfo: **40.000**")) << log;
    EXPECT_TRUE (log.contains ("### Assertion")) << log;
    EXPECT_TRUE (log.contains ("- Location: `fx::ScriptFXRendering`  \n- AdditionalInfo: **16.000**")) << log;
}

} // namespace quor::script_fx_tests
