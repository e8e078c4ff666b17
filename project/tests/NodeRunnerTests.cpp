/*
 * Drives the offline runner as its command line would: argument lists are parsed into a
 * NodeRunOptions, which runNode or runNetwork then renders to a WAV that the tests read back.
 * Results are checked against known sample positions, against the same settings rendered by the
 * other route, or against sox. The fixtures give a test its own temporary folder, and the network
 * fixture adds a noise input and one helper that runs either route with the same rate and block
 * size. Failure tests look at the error text as well as at what is left on disk, since a refused
 * or cut run must not damage an earlier output.
 */
#include "project/nodes/Factory.h"
#include "project/nodes/NodeRunner.h"

#include "quor_test/AudioFixtures.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/HostileSoundFiles.h"
#include "quor_test/FullDisk.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/ThreadCpuTime.h"
#include "tools/complex_data/SimpleRingBuffer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{
using project::NodeRunOptions;

// The folder is made in the constructor rather than in SetUp, so a derived fixture can override
// SetUp without calling this one and still find the folder there.
struct NodeRunnerTest : public ::testing::Test
{
    // createTempFile only picks an unused name in the system's temporary directory; nothing exists
    // there until the constructor creates it as a directory. GoogleTest builds a new fixture
    // object for each test, so files of one test are never seen by another.
    juce::File folder = juce::File::createTempFile ("orvo-run");

    NodeRunnerTest() { folder.createDirectory(); }
    // Runs after a failed assertion too, so outputs do not pile up. JUCE does not follow symbolic
    // links here by default, which matters because one test puts a link to a device and a link
    // loop into the folder.
    ~NodeRunnerTest() override { folder.deleteRecursively(); }

    NodeRunOptions parse (juce::StringArray args)
    {
        NodeRunOptions options;
        // A parse failure is recorded with EXPECT because ASSERT needs a function that returns
        // void. The test therefore goes on with whatever options were filled in, and later
        // failures may just follow from this one.
        const auto result = project::parseNodeRunArguments (args, options);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return options;
    }
};

TEST_F (NodeRunnerTest, RejectsIncompleteOrFaultyArguments)
{
    // Each row holds one faulty argument list and the start of the message it must give. The two
    // "Give either" rows cover both sides of the same rule: neither --in nor --signal is given, or
    // both are. Rows about values quote the rejected text back, so the message has to carry the
    // user's input.
    const struct { juce::StringArray args; const char* messageStart; } cases[] = {
        { { "--signal", "sine" }, "No output file" },
        { { "--out", "a.wav" }, "Give either" },
        { { "--in", "a.wav", "--signal", "sine", "--out", "b.wav" }, "Give either" },
        { { "--signal", "square", "--out", "a.wav" }, "Unknown signal" },
        { { "--signal", "sine", "--rate", "fast", "--out", "a.wav" }, "--rate needs a number, not 'fast'" },
        { { "--signal", "sine", "--block", "0", "--out", "a.wav" }, "--block must be between 1 and 65536, not 0" },
        { { "--signal", "sine", "--block", "2.5", "--out", "a.wav" }, "--block needs a whole number, not '2.5'" },
        { { "--signal", "sine", "--frob", "1", "--out", "a.wav" }, "Unknown option --frob" },
        { { "--signal", "sine", "--set", "Drive", "--out", "a.wav" }, "--set needs" },
        { { "--signal", "sine", "--out" }, "Missing value" },
        { { "stray", "--out", "a.wav" }, "Unexpected argument" },
    };

    for (const auto& c : cases)
    {
        NodeRunOptions options;
        const auto result = project::parseNodeRunArguments (c.args, options);
        EXPECT_TRUE (result.failed()) << c.args.joinIntoString (" ");
        // Comparing the start leaves the rest of a message free to change. An empty message fails
        // here as well, so a refusal without a reason does not pass.
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.messageStart)) << result.getErrorMessage();
    }
}

TEST_F (NodeRunnerTest, RunsTheClipperOverAGeneratedImpulse)
{
    const auto out = folder.getChildFile ("impulse.wav");
    const auto telemetry = folder.getChildFile ("telemetry.txt");
    // 0.05 s at 44100 Hz is 2205 samples, which blocks of 100 split into 22 full ones and a last
    // one of 5. The run thus also covers a final block shorter than the size the node was prepared
    // for.
    auto options = parse ({ "--signal", "impulse", "--level", "-12", "--seconds", "0.05", "--rate", "44100", "--block", "100",
                            "--set", "Oversample=3", "--set", "LinearPhase=1", "--out", out.getFullPathName(),
                            "--telemetry", telemetry.getFullPathName() });

    const auto result = project::runNode (options);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    double rate = 0.0;
    const auto audio = quor::test::fixtures::readAudioFile (out, &rate);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (audio.getNumSamples(), 2205);
    // The peak lies at the same 130 samples that the telemetry reports as latency below. The
    // runner leaves the delay in the output and keeps the length at 2205, so neither the start is
    // trimmed nor the end extended.
    EXPECT_EQ (quor::test::measure::peakPosition (audio, 0), 130);

    juce::StringArray lines;
    lines.addLines (telemetry.loadFileAsString().trim());
    // The line order is part of the format: "present" comes first, the sample rate second to last
    // and the latency last. A value added in between moves the indices used here.
    ASSERT_EQ (lines.size(), 16);
    EXPECT_EQ (lines[0], "present 1.0000");
    EXPECT_EQ (lines[14], "sampleRate 44100.0000");
    EXPECT_EQ (lines[15], "latencySamples 130.0000");
}

// The telemetry file of a run is written after its WAV, which is always larger (a record needs
// 256 samples of audio), so a full disk cuts the WAV first: the writer is reached alone here. A
// disk that fills up half way fails it and keeps the old file, with nothing beside it; with
// room again it writes every line.
TEST_F (NodeRunnerTest, ATelemetryFileThatRunsOutOfSpaceFailsAndKeepsTheOldFile)
{
    // One channel of 512 samples stands in for what a run would have recorded, so the writer can
    // be called without rendering any audio.
    quor::SimpleRingBuffer::Ptr ring (new quor::SimpleRingBuffer());
    ring->setRingBufferSize (1, 512);
    juce::AudioBuffer<float> record (1, 512);
    record.clear();

    // The first 16 samples become the 16 lines. They all differ, so a swapped or shifted line
    // would show: index 0 gives "present 1.0000" and index 15 gives -12.5 * 15 = -187.5, the
    // latency line checked at the end.
    for (int i = 0; i < 16; ++i)
        record.setSample (0, i, i == 0 ? 1.0f : -12.5f * (float) i);

    ring->write (record);

    const auto telemetry = folder.getChildFile ("telemetry.txt");
    ASSERT_TRUE (telemetry.replaceWithText ("the old telemetry, whole"));

    // Result has no public default constructor, so it starts as ok and is overwritten inside the
    // block. If the write were never reached, the failed() check would catch it.
    juce::Result result = juce::Result::ok();

    {
        // The full disk lasts as long as this object. The braces end it before the second write,
        // which needs room again.
        const quor::test::FullDisk full;
        result = project::writeTelemetryFile (telemetry, *ring);
    }

    EXPECT_TRUE (result.failed()) << "a cut write is no success";
    EXPECT_EQ (telemetry.loadFileAsString(), "the old telemetry, whole") << "the old file is untouched";
    // Directories are counted as well as files, so a temporary file left by the cut write would
    // make this 2.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing is left beside it";

    ASSERT_TRUE (project::writeTelemetryFile (telemetry, *ring).wasOk());
    juce::StringArray lines;
    lines.addLines (telemetry.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 16);
    EXPECT_EQ (lines[0], "present 1.0000");
    EXPECT_EQ (lines[15], "latencySamples -187.5000");
}

// A file whose header or chunks lie is refused with the reason before JUCE's reader runs on
// it (alone it would loop for ever, reserve 4 GB, or hang in its XML parser) and before the
// samples a header claims are reserved; the honest file runs.
TEST_F (NodeRunnerTest, InputFilesWhoseChunksLieAreRefusedWithTheReason)
{
    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.wav");
    const auto plain = quor::test::plainSoundFile();
    ASSERT_TRUE (in.replaceWithData (plain.getData(), plain.getSize()));
    const auto options = parse ({ "--in", in.getFullPathName(), "--out", out.getFullPathName() });
    // The honest file goes first with the very options used for the bad ones. That ties the later
    // refusals to the changed bytes and not to the path or the settings.
    ASSERT_TRUE (project::runNode (options).wasOk());
    EXPECT_EQ (quor::test::fixtures::readAudioFile (out).getNumSamples(), quor::test::plainSoundFileFrames);
    // The output has to be gone before the loop, or the check that a refused run creates no file
    // would find this one.
    ASSERT_TRUE (out.deleteFile());

    for (const auto& row : quor::test::hostileSoundFiles())
    {
        ASSERT_TRUE (in.replaceWithData (row.bytes.getData(), row.bytes.getSize()));
        const auto result = project::runNode (options);
        // A successful run has an empty error message, so this check also fails if a bad file is
        // accepted; no separate failed() check is needed.
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Can't read the audio file " + in.getFullPathName() + ": ")) << row.name << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (row.wholeReason)) << row.name << ": " << result.getErrorMessage();
        EXPECT_FALSE (out.exists()) << row.name;
    }
}

TEST_F (NodeRunnerTest, ProcessesAWavFileAndReportsUnknownNames)
{
    const auto in = folder.getChildFile ("in.wav");
    ASSERT_TRUE (quor::test::fixtures::writeAudioFile (in, quor::test::fixtures::sine (2, 4800, 48000.0, 440.0, 0.2f), 48000.0));
    const auto out = folder.getChildFile ("out.wav");

    auto options = parse ({ "--in", in.getFullPathName(), "--set", "Oversample=0", "--out", out.getFullPathName() });
    ASSERT_TRUE (project::runNode (options).wasOk());
    const auto audio = quor::test::fixtures::readAudioFile (out);
    // Output sample 1130 is compared with input sample 1000, as the latency is 130 samples even
    // with Oversample=0. The expected value: 440 * 1000 / 48000 is 9.1667 cycles, a phase of 60
    // degrees, so 0.2 * 0.866 = 0.1732. The sine is quiet enough to pass unchanged to within 1e-6.
    EXPECT_NEAR (audio.getSample (0, 1130), 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * 1000 / 48000.0), 1.0e-6f);

    // The name is misspelled on purpose. From here the same options are reused with one fault at a
    // time, so the previous fault must be undone before the next is set.
    options.parameters.set ("Drvie", "3");
    EXPECT_TRUE (project::runNode (options).getErrorMessage().startsWith ("Unknown parameter Drvie"));

    options.parameters.clear();
    options.nodeId = "nothing";
    EXPECT_TRUE (project::runNode (options).getErrorMessage().startsWith ("Unknown node nothing"));

    // Puts a valid node back, which leaves the missing input as the one fault.
    options.nodeId = "orvo_clip_dsp";
    options.inputFile = folder.getChildFile ("missing.wav");
    EXPECT_TRUE (project::runNode (options).getErrorMessage().startsWith ("Can't read"));
}

//==============================================================================
// --network

/** A chain network "clipnet" holding the clipper "clip" (no stored parameters). */
juce::String makeChainNetworkXml (const juce::String& nodePath = "project.orvo_clip_dsp")
{
    // The path is pasted into the XML unescaped, so it must not hold quotes, ampersands or angle
    // brackets. The root shares the network's ID, "clipnet", and has no parameters, so settings
    // for the clipper have to be written as "clip.Name=value".
    return "<Network ID=\"clipnet\"><Node FactoryPath=\"container.chain\" ID=\"clipnet\"><Nodes>"
           "<Node FactoryPath=\"" + nodePath + "\" ID=\"clip\"/></Nodes></Node></Network>";
}

/** A network named after the clipper whose root has the clipper's 23 parameters, in
    order, with their ranges and defaults. */
juce::String makeForwardingNetworkXml()
{
    // The parameters are read from a live node, so the XML follows the clipper when its list
    // changes. This relies on index 0 of the factory being the clipper.
    project::Factory factory;
    nodeflow::OpaqueNode node;
    factory.initOpaqueNode (&node, 0, false);

    juce::ValueTree parameters ("Parameters");

    for (const auto& p : node.parameters)
        parameters.appendChild (p.createValueTree(), nullptr);

    // The node may go only after the loop, which reads its parameter list; the value trees made
    // from it stay.
    node.destroyObject();

    // The root gets no "Nodes" child: the XML refers to the clipper through the IDs alone.
    juce::ValueTree root ("Node");
    root.setProperty ("FactoryPath", "container.chain", nullptr);
    root.setProperty ("ID", "orvo_clip_dsp", nullptr);
    root.appendChild (parameters, nullptr);

    juce::ValueTree network ("Network");
    network.setProperty ("ID", "orvo_clip_dsp", nullptr);
    network.appendChild (root, nullptr);
    return network.toXmlString();
}

// Adds a shared input file and a single way to run it, so that node and network renders differ in
// nothing but the route.
struct NetworkRunnerTest : public NodeRunnerTest
{
    juce::File writeNetwork (const juce::String& name, const juce::String& xml)
    {
        const auto f = folder.getChildFile (name);
        f.replaceWithText (xml);
        return f;
    }

    // An empty File for the network means the plain node. Blocks of 333 do not divide the 9600
    // input samples: 28 full blocks leave 276, so both routes also have to handle a short last
    // block.
    juce::Result run (const juce::File& network, const juce::StringArray& extra, const juce::File& out)
    {
        juce::StringArray args { "--in", folder.getChildFile ("in.wav").getFullPathName(), "--rate", "48000", "--block", "333",
                                 "--out", out.getFullPathName() };
        args.addArray (extra);

        if (network != juce::File())
            args.addArray ({ "--network", network.getFullPathName() });

        NodeRunOptions options;
        auto r = project::parseNodeRunArguments (args, options);
        // A parse error is returned like a run error, so a caller sees the refusal whichever stage
        // makes it.
        return r.failed() ? r : (network != juce::File() ? project::runNetwork (options) : project::runNode (options));
    }

    void SetUp() override
    {
        // The gain takes noise of level 0.9 up to 1.35, above full scale. It is written with 32
        // bits, because an integer WAV could not hold samples beyond 1.0. A failed write here
        // stops the test before its body runs.
        auto input = quor::test::fixtures::noise (2, 9600, 0.9f, 3);
        input.applyGain (1.5f);
        ASSERT_TRUE (quor::test::fixtures::writeAudioFile (folder.getChildFile ("in.wav"), input, 48000.0, 32));
    }

    /** What sox says of a minus b: the overall "Pk lev dB" field. */
    static juce::String soxPeakOfDifference (const juce::File& a, const juce::File& b)
    {
        juce::String text;

        // Mixing with b at volume -1 subtracts it from a. Both volumes are given because sox
        // otherwise scales mixed inputs down by their number. The null output "-n" leaves just the
        // statistics. Identical files cancel to silence, which sox prints as "-inf".
        if (quor::test::runProgram ({ "sox", "-m", "-v", "1", a.getFullPathName(), "-v", "-1", b.getFullPathName(), "-n", "stats" }, &text, 120000) < 0)
            return "sox did not start or did not end within 120 s";

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            if (line.startsWith ("Pk lev dB"))
            {
                // For a line such as "Pk lev dB  -3.10  -3.10  -4.02" the text after "dB" is
                // split, and the first field is the overall value, before those of the channels.
                // Runs of spaces yield empty tokens, which must go first. The value stays text so
                // that "-inf" can be compared directly.
                auto fields = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("dB", false, false).trim(), " \t", "");
                fields.removeEmptyStrings();
                return fields[0];
            }
        }

        // The error texts returned by this function can never equal "-inf", so a caller's
        // comparison fails and shows the reason.
        return "no stats: " + text;
    }
};

// The node's and the network's output go through one checked write: a disk that fills up half
// way fails the run and keeps the output file that was there; with room again it is written.
TEST_F (NetworkRunnerTest, EveryOutputThatRunsOutOfSpaceFailsTheRunAndKeepsTheOldFile)
{
    const std::pair<const char*, juce::File> runs[] = {
        { "the node", juce::File() },
        { "a network", writeNetwork ("net.xml", makeChainNetworkXml()) },
    };

    for (const auto& [name, network] : runs)
    {
        const auto out = folder.getChildFile ("out.wav");
        ASSERT_TRUE (out.replaceWithText ("the old output, whole")) << name;

        juce::Result result = juce::Result::ok();

        {
            const quor::test::FullDisk full (4096);
            result = run (network, {}, out);
        }

        EXPECT_TRUE (result.failed()) << name << ": a cut write is no success";
        EXPECT_EQ (out.loadFileAsString(), "the old output, whole") << name << ": the old file is untouched";
        // Only names containing "out.wav" are counted, because the folder also holds the input and
        // the network file. A temporary file named after the output would raise the count to 2.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*out.wav*"), 1) << name << ": nothing is left beside it";

        const auto again = run (network, {}, out);
        ASSERT_TRUE (again.wasOk()) << name << ": with room again it writes: " << again.getErrorMessage();
        EXPECT_EQ (quor::test::fixtures::readAudioFile (out).getNumSamples(), 9600) << name;
    }
}

TEST_F (NetworkRunnerTest, AChainHoldingTheClipperRendersExactlyAsTheNodeItself)
{
    const auto viaNode = folder.getChildFile ("node.wav");
    const auto viaNetwork = folder.getChildFile ("network.wav");
    const juce::StringArray sets { "--set", "Drive=7.5", "--set", "Mix=55", "--set", "Bypass1=1", "--set", "Oversample=3" };

    ASSERT_TRUE (run ({}, sets, viaNode).wasOk());

    juce::StringArray nodeSets;

    // The list alternates "--set" and "Name=value", so i + 1 is the value: "Drive=7.5" becomes
    // "clip.Drive=7.5", addressed to the clipper inside the chain.
    for (int i = 0; i < sets.size(); i += 2)
        nodeSets.addArray ({ "--set", "clip." + sets[i + 1] });

    const auto r = run (writeNetwork ("chain.xml", makeChainNetworkXml()), nodeSets, viaNetwork);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto a = quor::test::fixtures::readAudioFile (viaNode);
    const auto b = quor::test::fixtures::readAudioFile (viaNetwork);
    // Must stop the test on a mismatch, as the memcmp below reads a's length from b's buffers.
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different.
    // Wrapping the clipper in a chain may not change a single bit.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()), 0);

    EXPECT_EQ (soxPeakOfDifference (viaNode, viaNetwork), "-inf");
}

TEST_F (NetworkRunnerTest, ANetworkNamedAfterTheClipperTakesRootValuesAndRendersExactly)
{
    const auto viaNode = folder.getChildFile ("node.wav");
    const auto viaNetwork = folder.getChildFile ("network.wav");
    const juce::StringArray sets { "--set", "Drive=9", "--set", "Character=60", "--set", "Mix=100", "--set", "Oversample=2",
                                   "--set", "LinearPhase=1", "--set", "StereoLink=1", "--set", "AutoGain=1", "--set", "DualStage=1" };

    ASSERT_TRUE (run ({}, sets, viaNode).wasOk());
    // The same unprefixed settings go to both runs, since a name without a dot addresses the root
    // node, which here carries the clipper's own parameters.
    const auto r = run (writeNetwork ("forward.xml", makeForwardingNetworkXml()), sets, viaNetwork);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (soxPeakOfDifference (viaNode, viaNetwork), "-inf");
}

TEST_F (NetworkRunnerTest, AChainOfLibraryNodesEqualsSoxsLowPassVolumeAndDelay)
{
    if (! quor::test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    // biquad low-pass 1 kHz, gain -6 dB without a ramp, fix_delay 10 ms (480 samples; sox
    // takes one delay per channel).
    const auto xml = "<Network ID=\"chain\"><Node FactoryPath=\"container.chain\" ID=\"chain\"><Nodes>"
                     "<Node FactoryPath=\"filters.biquad\" ID=\"lp\"/><Node FactoryPath=\"core.gain\" ID=\"vol\"/>"
                     "<Node FactoryPath=\"core.fix_delay\" ID=\"delay\"/></Nodes></Node></Network>";

    // A level sox carries without clipping.
    const auto in = folder.getChildFile ("quiet.wav");
    ASSERT_TRUE (quor::test::fixtures::writeAudioFile (in, quor::test::fixtures::noise (2, 48000, 0.4f, 5), 48000.0, 32));

    const auto out = folder.getChildFile ("chain.wav"), reference = folder.getChildFile ("sox.wav");
    NodeRunOptions options;
    // The arguments are spelled out because the fixture's run helper is tied to in.wav, which is
    // too loud for this comparison.
    ASSERT_TRUE (project::parseNodeRunArguments ({ "--in", in.getFullPathName(), "--rate", "48000", "--block", "512",
                                                   "--out", out.getFullPathName(), "--network", writeNetwork ("lib.xml", xml).getFullPathName(),
                                                   "--set", "lp.Mode=0", "--set", "lp.Frequency=1000", "--set", "lp.Q=0.7071",
                                                   "--set", "vol.Gain=-6", "--set", "vol.Smoothing=0", "--set", "delay.DelayTime=10" },
                                                 options).wasOk());
    const auto r = project::runNetwork (options);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    juce::String soxOutput;
    // sox writes 32-bit floats so that rounding to integers does not add to the difference. "-2"
    // asks for the two-pole filter, and the "q" suffix gives its width as a Q, matching lp.Q.
    ASSERT_EQ (quor::test::runProgram ({ "sox", in.getFullPathName(), "-e", "floating-point", "-b", "32", reference.getFullPathName(),
                                         "lowpass", "-2", "1000", "0.7071q", "vol", "-6dB", "delay", "480s", "480s" }, &soxOutput), 0) << soxOutput;

    const auto a = quor::test::fixtures::readAudioFile (out);
    const auto b = quor::test::fixtures::readAudioFile (reference);
    ASSERT_EQ (a.getNumChannels(), 2);
    // The loop below uses a's indices on both files. sox's delay may make its file longer, so a
    // longer reference is fine and a shorter one is not.
    ASSERT_GE (b.getNumSamples(), a.getNumSamples());

    // Settled: past the delay and a few milliseconds of the filter's start.
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        int n = 0;

        // Starts at 50 ms: 480 samples of delay and 1920 more for the filter to settle. The RMS of
        // the remaining difference must stay under 1e-4, which is 80 dB below full scale, so the
        // two filters need to agree closely but not bit for bit.
        for (int i = 2400; i < a.getNumSamples(); ++i, ++n)
            sum += juce::square ((double) a.getSample (c, i) - (double) b.getSample (c, i));

        EXPECT_LT (std::sqrt (sum / n), 1e-4) << "channel " << c;
        EXPECT_EQ (a.getSample (c, 100), 0.0f) << "still inside the delay";
    }
}

TEST_F (NetworkRunnerTest, BadNetworkFilesFailSayingWhy)
{
    const auto out = folder.getChildFile ("out.wav");

    // Each pair is a file and a piece of the message it must cause. The rows fail at successive
    // stages: reading the file, parsing it, finding the network in it and creating its nodes.
    std::vector<std::pair<juce::File, juce::String>> cases {
        { folder.getChildFile ("missing.xml"), "Can't read the network file" },
        { writeNetwork ("text.xml", "no xml at all"), "is not valid" },
        { writeNetwork ("other.xml", "<Processor ID=\"x\"/>"), "holds no \"Network\"" },
        { writeNetwork ("unknown.xml", makeChainNetworkXml ("nowhere.node")), "Can't create node with factory path `nowhere.node`" },
    };

    // What is no regular file is refused before a byte is read: a FIFO (whose open waited for a
    // writer), a link to /dev/zero (read for ever) and a link loop.
    const auto hostile = quor::test::HostilePaths::make (folder, "hostile.xml", 1);

    // The link loop has an empty reason, so for it only the opening of the message and the path
    // are checked, not the wording that follows.
    for (const auto& [file, reason] : { std::pair { hostile.fifo, "it is not a regular file" }, std::pair { hostile.deviceLink, "it is not a regular file" },
                                        std::pair { hostile.linkLoop, "" } })
        cases.push_back ({ file, "Can't read the network file " + file.getFullPathName() + (juce::String (reason).isEmpty() ? "" : ": " + juce::String (reason)) });

    // Nested far deeper than a network may nest: refused before it is parsed.
    juce::String deep;

    // Each round opens two elements, a Node and its Nodes, so the text nests 10,000 elements deep.
    for (int i = 0; i < 5000; ++i)
        deep << "<Node FactoryPath=\"container.chain\" ID=\"n" << i << "\"><Nodes>";

    cases.push_back ({ writeNetwork ("deep.xml", "<Network ID=\"n0\">" + deep + "</Network>"), "is not valid" });

    // 10,000 nodes: the network refuses the ones beyond its limit.
    juce::String many;

    // These nodes are siblings, so the depth stays small and the number of nodes is what gets the
    // file refused.
    for (int i = 0; i < 10000; ++i)
        many << "<Node FactoryPath=\"container.chain\" ID=\"c" << i << "\"/>";

    cases.push_back ({ writeNetwork ("many.xml", "<Network ID=\"many\"><Node FactoryPath=\"container.chain\" ID=\"many\"><Nodes>"
                                                 + many + "</Nodes></Node></Network>"), "can't run" });

    for (const auto& c : cases)
    {
        // A plain reference: a lambda may not capture a structured binding before C++20.
        const auto& file = c.first;
        const auto& expected = c.second;
        // The refusal's cost in this thread's processor time: a loaded machine does not count.
        auto r = juce::Result::ok();
        // A run blocked on opening the FIFO uses no processor time, so the time limit below could
        // not notice it. The guard would release the waiting reader and remember that it fired,
        // which turns a hang into a failed check.
        quor::test::HangGuard guard ([fifo = hostile.fifo] { quor::test::HostilePaths::releaseFifoReaders (fifo); });
        const auto seconds = quor::test::threadSecondsFor ([&] { r = run (file, {}, out); });
        // Dismissed straight after the run, so that slow checks cannot set it off.
        guard.dismiss();
        EXPECT_FALSE (guard.hasFired()) << file.getFileName() << ": the run waited for a writer of the FIFO";
        EXPECT_TRUE (r.failed()) << file.getFileName();
        // The message is cut to 400 characters in the report because these inputs are very large.
        EXPECT_TRUE (r.getErrorMessage().contains (expected)) << file.getFileName() << ": " << r.getErrorMessage().substring (0, 400);
        EXPECT_LT (seconds, 60.0 * quor::test::sanitizerTimeFactor) << file.getFileName();
    }

    // With a valid network the settings are now at fault. The part before the dot picks the node;
    // without a dot the root "clipnet" is meant, which has no Drive although the clipper inside it
    // does.
    const auto chain = writeNetwork ("chain.xml", makeChainNetworkXml());
    EXPECT_TRUE (run (chain, { "--set", "clip.Drvie=3" }, out).getErrorMessage().startsWith ("Unknown parameter Drvie of node clip"));
    EXPECT_TRUE (run (chain, { "--set", "nobody.Drive=3" }, out).getErrorMessage().startsWith ("Unknown node nobody"));
    EXPECT_TRUE (run (chain, { "--set", "Drive=3" }, out).getErrorMessage().startsWith ("Unknown parameter Drive of node clipnet"));
    EXPECT_TRUE (run (chain, { "--set", "clip.Drive=loud" }, out).getErrorMessage().startsWith ("The value of clip.Drive"));

    NodeRunOptions options;
    // Only the parser runs here, so a.xml need not exist: the combination is refused before a file
    // is opened.
    EXPECT_TRUE (project::parseNodeRunArguments ({ "--network", "a.xml", "--signal", "sine", "--out", "a.wav", "--telemetry", "t.txt" }, options)
                     .getErrorMessage().startsWith ("--telemetry is not taken"));
}

} // namespace
