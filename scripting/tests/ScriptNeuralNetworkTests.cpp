// The script neural network object: models written by numpy (dense and GRU weights in the
// engine's PyTorch form) run as numpy's own forward pass does, inputs of arrays and buffers,
// the network shared by id, and hostile model texts that end in a report.

#include "ApiTestTree.h"
#include "quor_test/PythonModel.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/api_objects/ScriptNeuralNetwork.h"

#include <random>

namespace quor::api_test
{
namespace
{
constexpr const char* modelScript = "scripting/tests/neural_models.py";

/** The model text numpy wrote, and the outputs of its forward pass over the inputs. */
struct NumpyModel
{
    // The order matters: "json" names the temporary file for the Python run, that run returns the
    // expected outputs and leaves the model text in the file, and only then is the file read. The
    // params come by value, so adding "json" leaves the caller's array as it was.
    NumpyModel (const juce::String& model, const std::vector<float>& inputs, juce::StringPairArray params)
    {
        params.set ("json", file.getFile().getFullPathName());
        expected = test::runPythonModel (modelScript, model, inputs, params);
        json = file.getFile().loadFileAsString();
    }

    // Declared first, so it exists before the constructor body needs its path. The file is deleted
    // with this object, while json keeps its own copy of the text.
    juce::TemporaryFile file { ".json" };
    std::vector<double> expected;
    juce::String json;
};

// The same seed gives the same values within a build, so numpy and the script engine can be fed
// identical inputs.
std::vector<float> randomInputs (int count, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v ((size_t) count);

    for (auto& x : v)
        x = d (rng);

    return v;
}

// Nine decimal places keep the rounding of each value near 5e-10, far below the 1e-5 tolerance of
// the comparisons.
juce::String arrayLiteral (const float* values, int n)
{
    juce::StringArray items;

    for (int i = 0; i < n; ++i)
        items.add (juce::String (values[i], 9));

    return "[" + items.joinIntoString (", ") + "]";
}
} // namespace

TEST (ScriptNeuralNetwork, GruAndDenseModelsRunAsNumpysForwardPass)
{
    struct Case { const char* model; int nin, hidden, nout; };
    // The rows cover both input forms and both output forms: an array in and a number out, a
    // number in and a buffer out, and a model without a recurrent layer, whose hidden size is
    // given as 0.
    const Case cases[] = {
        { "gru_dense", 2, 16, 1 },
        { "gru_dense", 1, 8, 3 },
        { "dense", 4, 0, 1 },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each row, so the id "net" doesn't bring along the model or the
        // recurrent state of the row before.
        ApiTreeFixture f;
        constexpr int steps = 24;
        // Inputs lie step after step: with nin = 2, step 3 reads the values at 6 and 7.
        const auto inputs = randomInputs (steps * c.nin, 7);
        juce::StringPairArray params;
        params.set ("seed", "11");
        params.set ("nin", juce::String (c.nin));
        params.set ("nout", juce::String (c.nout));
        params.set ("hidden", juce::String (c.hidden));
        NumpyModel numpy (c.model, inputs, params);
        // Guards the indexing below; the row with three outputs needs 24 * 3 = 72 values. It stops
        // the test if the Python run gave anything else.
        ASSERT_EQ (numpy.expected.size(), (size_t) (steps * c.nout)) << c.model;

        ASSERT_EQ (f.run ("const var nn = Engine.createNeuralNetwork(\"net\");\n"
                          "nn.loadPytorchModel(" + numpy.json + ");\n"
                          "var out = [];"),
                   "");

        // The steps must run in order, with one process call each: a GRU carries its hidden state
        // from step to step, so an extra or skipped call would shift every later output of those
        // models.
        for (int s = 0; s < steps; ++s)
        {
            const auto* x = inputs.data() + s * c.nin;
            const auto input = c.nin == 1 ? juce::String (x[0], 9) : arrayLiteral (x, c.nin);
            const auto result = f.eval ("nn.process(" + input + ")");

            for (int o = 0; o < c.nout; ++o)
            {
                // A single output arrives as a plain number, several as a buffer. The expected
                // values are flat: step 2, output 1 of three is at 2 * 3 + 1 = 7.
                const double got = c.nout == 1 ? (double) result : (double) (*VariantBuffer::fromVar (result))[o];
                EXPECT_NEAR (got, numpy.expected[(size_t) (s * c.nout + o)], 1e-5) << c.model << " step " << s << " output " << o;
            }
        }
    }
}

TEST (ScriptNeuralNetwork, InputsComeFromArraysAndBuffersOfAtLeastTheInputCount)
{
    ApiTreeFixture f;
    const auto inputs = randomInputs (4, 3);
    juce::StringPairArray params;
    params.set ("seed", "5");
    params.set ("nin", "4");
    params.set ("nout", "1");
    NumpyModel numpy ("dense", inputs, params);
    ASSERT_EQ (numpy.expected.size(), 1u);

    const auto four = arrayLiteral (inputs.data(), 4);
    // The Ptr holds a reference for the whole test, next to those the engine's variables take.
    VariantBuffer::Ptr b (new VariantBuffer (4)), shortBuffer (new VariantBuffer (3));

    for (int i = 0; i < 4; ++i)
        (*b)[i] = inputs[(size_t) i];

    f.fixture.engine.registerNativeObject ("b", juce::var (b.get()));
    f.fixture.engine.registerNativeObject ("shortBuffer", juce::var (shortBuffer.get()));
    ASSERT_EQ (f.run ("const var nn = Engine.createNeuralNetwork(\"four\");\n"
                      "nn.loadPytorchModel(" + numpy.json + ");\n"
                      "var four = " + four + ";"),
              "");

    EXPECT_EQ ((double) f.eval ("nn.process([0.1, 0.2, 0.3])"), 0.0) << "three values for four inputs: not run";
    EXPECT_NEAR ((double) f.eval ("nn.process(four)"), numpy.expected[0], 1e-5);
    // The two trailing nines would change the sum if they were read, so an equal result shows that
    // they are ignored.
    EXPECT_NEAR ((double) f.eval ("nn.process([four[0], four[1], four[2], four[3], 9, 9])"), numpy.expected[0], 1e-5) << "six values: the first four";
    EXPECT_NEAR ((double) f.eval ("nn.process(b)"), numpy.expected[0], 1e-5) << "a buffer's own samples";
    EXPECT_EQ ((double) f.eval ("nn.process(shortBuffer)"), 0.0);
    EXPECT_EQ ((double) f.eval ("nn.process(\"text\")"), 0.0);

    // Not-a-number and infinite inputs read as 0.
    EXPECT_NEAR ((double) f.eval ("nn.process([Math.sqrt(-1), 1.0 / 0.0, 0, 0])"), (double) f.eval ("nn.process([0, 0, 0, 0])"), 1e-7);
}

TEST (ScriptNeuralNetwork, OneIdIsOneNetworkAndSeveralOutputsShareOneBuffer)
{
    ApiTreeFixture f;
    // The model is built through a and run only through b, so b's results depend on both names
    // reaching one network. Eight outputs make process return a buffer.
    ASSERT_EQ (f.run ("const var a = Engine.createNeuralNetwork(\"shared\");\n"
                      "const var b = Engine.createNeuralNetwork(\"shared\");\n"
                      "a.build({\"layers\": [{\"type\": \"linear\", \"in_features\": 1, \"out_features\": 8}]});\n"
                      "const var first = b.process(0.5);\n"
                      "const var second = b.process(0.25);"),
              "");

    EXPECT_EQ (f.eval ("b.getModelJSON().layers[0].out_features").toString(), "8") << "built through a, seen through b";
    // Since both results are one object, a later process call overwrites what an earlier result
    // shows; a script that needs the old values must copy them first.
    EXPECT_TRUE ((bool) f.eval ("first == second")) << "one output buffer, handed out again";
    EXPECT_EQ ((int) f.eval ("first.length"), 8);
    EXPECT_EQ (f.tree.mc.getNeuralNetworks().get ("shared")->getNumOutputs(), 8);

    ASSERT_EQ (f.run ("a.clearModel();"), "");
    EXPECT_TRUE (f.eval ("b.getModelJSON()").isUndefined());
    EXPECT_EQ ((int) f.eval ("first.length"), 8) << "clearing keeps the buffers";
}

TEST (ScriptNeuralNetwork, HostileModelTextsEndInAReportAndKeepTheModel)
{
    ApiTreeFixture f;
    // Weight 2.0 and bias 0.5 turn the input 1.0 into 2 * 1 + 0.5 = 2.5, a result that shows a
    // change to either one.
    ASSERT_EQ (f.run ("const var nn = Engine.createNeuralNetwork(\"guarded\");\n"
                      "nn.build({\"layers\": [{\"type\": \"linear\", \"in_features\": 1, \"out_features\": 1}]});\n"
                      "nn.loadWeights({\"0.weight\": [[2.0]], \"0.bias\": [0.5]});"),
              "");
    ASSERT_NEAR ((double) f.eval ("nn.process(1.0)"), 2.5, 1e-6);

    // A million layers, as text (bounded reader) and as an object.
    juce::MemoryOutputStream manyLayers;
    manyLayers << "{\"layers\": [";

    for (int i = 0; i < 1000000; ++i)
        manyLayers << (i > 0 ? "," : "") << "{\"type\": \"tanh\"}";

    manyLayers << "]}";
    // Handed over as a variable, so the roughly 17 MB of text reach build as a string instead of
    // passing through the script parser as a literal.
    f.fixture.engine.registerNativeObject ("manyLayers", manyLayers.toString());

    struct Case { juce::String code; const char* what; };
    // In the second row, four outputs meet a layer that expects three inputs.
    const Case cases[] = {
        { "nn.build(manyLayers);", "10^6 layers" },
        { "nn.build({\"layers\": [{\"type\": \"linear\", \"in_features\": 1, \"out_features\": 4},"
          "{\"type\": \"linear\", \"in_features\": 3, \"out_features\": 1}]});", "mismatched shapes" },
        { "nn.loadWeights({\"0.weight\": [[Math.sqrt(-1)]], \"0.bias\": [0.5]});", "NaN weights" },
        { "nn.loadWeights({\"0.weight\": [[1.0, 2.0]], \"0.bias\": [0.5]});", "weights of the wrong shape" },
        { "nn.loadTensorFlowModel(\"[[[[[[[[[[[[\");", "deep text" },
        { "nn.loadPytorchModel({\"layers\": 5});", "no layers" },
    };

    // The rows share one network, so each also starts from whatever the row before left behind.
    for (const auto& c : cases)
    {
        // A new capture for each row, made before the run, so a report from an earlier row can't
        // satisfy this one.
        script_test::LogCapture log;
        EXPECT_EQ (f.run (c.code), "") << c.what << ": no script error";
        EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("NeuralNetwork.")) << c.what << ": the report is not silent";
        EXPECT_NEAR ((double) f.eval ("nn.process(1.0)"), 2.5, 1e-6) << c.what << ": the model stays";
    }

    EXPECT_TRUE (f.eval ("nn.createModelJSONFromTextFile(5)").isUndefined());
}

TEST (ScriptNeuralNetwork, AModelTextFileBecomesALayerDescription)
{
    ApiTreeFixture f;
    juce::TemporaryFile text (".txt");
    ASSERT_TRUE (text.getFile().replaceWithText ("Sequential(\n  (0): Linear(in_features=2, out_features=3, bias=True)\n  (1): Tanh()\n)\n"));

    // The var made below takes a counted reference to the object, so there is no delete here.
    auto* file = new ScriptingObjects::ScriptFile (f.script, text.getFile());
    f.fixture.engine.registerNativeObject ("modelFile", juce::var (file));

    // The numbered lines (0) and (1) give the two layers; the enclosing Sequential line isn't
    // counted as one.
    EXPECT_EQ (f.eval ("Engine.createNeuralNetwork(\"t\").createModelJSONFromTextFile(modelFile).layers.length").toString(), "2");
}

} // namespace quor::api_test
