// The node runner playing networks of the core generators: the oscillator's waveforms, a
// phasor and an fm operator over silence, read back from the files it writes and compared
// with numpy's model of each generator.

#include "project/nodes/NodeRunner.h"

#include "quor_test/AudioFixtures.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

namespace
{
// GoogleTest builds a fresh fixture for each test, so tests don't share files. Within one test,
// every run writes the same net.xml and out.wav again, so a result has to be read back before the
// next run starts.
struct GeneratorNetworkRunner : public ::testing::Test
{
    // createTempFile only picks an unused name; the directory itself is made in the constructor.
    juce::File folder = juce::File::createTempFile ("generator-run");

    GeneratorNetworkRunner() { folder.createDirectory(); }
    ~GeneratorNetworkRunner() override { folder.deleteRecursively(); }

    /** A chain network holding the one node "g" of the path. */
    juce::File writeNetwork (const juce::String& path)
    {
        // The path goes into the XML as it stands, without escaping. The ID "g" must stay in step
        // with the "g." prefix that run puts before parameter names.
        const auto f = folder.getChildFile ("net.xml");
        f.replaceWithText ("<Network ID=\"gen\"><Node FactoryPath=\"container.chain\" ID=\"gen\"><Nodes>"
                           "<Node FactoryPath=\"" + path + "\" ID=\"g\"/></Nodes></Node></Network>");
        return f;
    }

    /** Runs the network over 0.1 s of silence at 44.1 kHz in blocks of 333; channel 0. */
    std::vector<float> run (const juce::String& path, const juce::StringPairArray& parameters)
    {
        const auto out = folder.getChildFile ("out.wav");
        // 0.1 s at 44100 Hz is 4410 samples, the count that makeRequest asks of the script. Blocks
        // of 333 give 13 full blocks (4329 samples) and 81 left over, so the generator's state
        // must carry over uneven block borders.
        juce::StringArray args { "--network", writeNetwork (path).getFullPathName(), "--signal", "silence", "--seconds", "0.1",
                                 "--rate", "44100", "--block", "333", "--out", out.getFullPathName() };

        // Each pair becomes one argument, such as "g.Freq Ratio=2". The list isn't split at
        // spaces, so such names need no quotes.
        for (const auto& key : parameters.getAllKeys())
            args.addArray ({ "--set", "g." + key + "=" + parameters[key] });

        project::NodeRunOptions options;
        auto r = project::parseNodeRunArguments (args, options);

        // If parsing fails the network is not run, and r still holds the parser's message for the
        // check below.
        if (r.wasOk())
            r = project::runNetwork (options);

        // ASSERT_TRUE can't be used here, because it returns without a value and this function
        // returns a vector.
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        const auto audio = quor::test::fixtures::readAudioFile (out);
        // An unreadable file gives an empty vector, which maxError then reports as a size
        // mismatch.
        return audio.getNumChannels() > 0 ? std::vector<float> (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples())
                                          : std::vector<float>();
    }

    /** numpy's samples of the generator (the node library's reference script). */
    static std::vector<double> reference (const juce::var& request)
    {
        // The environment variable must name the source tree, since the script is looked up there
        // at run time.
        const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                                .getChildFile ("node_network/tests/fixtures/core/generators.py");
        // Both files are deleted when these objects go out of scope, so the result has to be
        // parsed before the function returns.
        const juce::TemporaryFile in (".json"), out (".json");
        in.getFile().replaceWithText (juce::JSON::toString (request));
        juce::String output;
        EXPECT_EQ (quor::test::runProgram ({ "/usr/bin/python3", script.getFullPathName(), in.getFile().getFullPathName(),
                                             out.getFile().getFullPathName() },
                                           &output, 60000),
                   0)
            << output;

        std::vector<double> samples;
        const auto result = juce::JSON::parse (out.getFile());

        // If the script left no "samples" array, getArray gives null and the vector stays empty.
        if (auto* a = result["samples"].getArray())
            for (const auto& v : *a)
                samples.push_back ((double) v);

        return samples;
    }

    // Gives the largest absolute difference. Unequal lengths fail the test, but the loop stops at
    // the shorter vector, so nothing is read past an end.
    static double maxError (const std::vector<float>& engine, const std::vector<double>& expected)
    {
        EXPECT_EQ (engine.size(), expected.size());
        double worst = 0.0;

        for (size_t i = 0; i < juce::jmin (engine.size(), expected.size()); ++i)
            worst = juce::jmax (worst, std::abs ((double) engine[i] - expected[i]));

        return worst;
    }

    // The sample count and rate are fixed to match run; changing the duration or rate there means
    // changing them here too.
    static juce::var makeRequest (const juce::String& kind, std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        juce::DynamicObject::Ptr r (new juce::DynamicObject());
        r->setProperty ("kind", kind);
        r->setProperty ("numSamples", 4410);
        r->setProperty ("sampleRate", 44100.0);

        for (const auto& [k, v] : values)
            r->setProperty (k, v);

        // The returned var takes its own reference, so the object outlives the local pointer.
        return r.get();
    }
};

TEST_F (GeneratorNetworkRunner, TheOscillatorsWaveformsMatchNumpy)
{
    // The order matters: the node gets the index as its Mode, while the script gets the name at
    // that index.
    const juce::StringArray modes { "Sine", "Saw", "Triangle", "Square" };

    for (int m = 0; m < modes.size(); ++m)
    {
        juce::StringPairArray parameters;
        parameters.set ("Mode", juce::String (m));
        parameters.set ("Frequency", "1234.5");
        parameters.set ("Freq Ratio", "2");
        parameters.set ("Gain", "0.5");
        const auto engine = run ("core.oscillator", parameters);
        const auto expected = reference (makeRequest ("oscillator", { { "mode", modes[m] }, { "frequency", 1234.5 }, { "ratio", 2.0 },
                                                                      { "phase", 0.0 }, { "gain", 0.5 } }));
        EXPECT_LT (maxError (engine, expected), 1.0e-6) << modes[m];
    }

    // Noise stays within the gain and is not a constant.
    juce::StringPairArray noise;
    noise.set ("Mode", "4");
    noise.set ("Gain", "0.25");
    const auto engine = run ("core.oscillator", noise);
    // Stops the test before the iterators of an empty range would be dereferenced.
    ASSERT_EQ (engine.size(), 4410u);
    const auto [lo, hi] = std::minmax_element (engine.begin(), engine.end());
    EXPECT_GE (*lo, -0.25f);
    EXPECT_LT (*hi, 0.25f);
    EXPECT_LT (*lo, -0.2f);
}

TEST_F (GeneratorNetworkRunner, APhasorAndAnFmOperatorMatchNumpy)
{
    juce::StringPairArray phasor;
    phasor.set ("Frequency", "500");
    phasor.set ("Phase", "0.25");
    // The ratio isn't set on the node, so its default has to act as the 1.0 sent to the script.
    EXPECT_LT (maxError (run ("core.phasor", phasor),
                         reference (makeRequest ("phasor", { { "frequency", 500.0 }, { "ratio", 1.0 }, { "phase", 0.25 } }))),
               1.0e-6);

    // Over silence the fm input pushes nothing: a sine at Frequency x FreqMultiplier.
    juce::StringPairArray fm;
    // 700 x 3 gives 2100 Hz, a period of exactly 21 samples at 44100 Hz.
    fm.set ("Frequency", "700");
    fm.set ("FreqMultiplier", "3");
    fm.set ("Modulator", "1");
    juce::Array<juce::var> silence;

    for (int i = 0; i < 4410; ++i)
        silence.add (0.0);

    EXPECT_LT (maxError (run ("core.fm", fm), reference (makeRequest ("fm", { { "frequency", 700.0 }, { "multiplier", 3.0 },
                                                                             { "modulator", 1.0 }, { "input", silence } }))),
               1.0e-6);
}
} // namespace
