// Models from outside: PyTorch's printout of a torch.nn.Sequential with its state_dict,
// checked against torch's own forward pass, and Keras-style exports checked against a
// numpy forward pass with Keras's equations; refused texts and exports keep the model.

#include "dsp_library/neural/ModelJson.h"
#include "dsp_library/neural/NeuralNetwork.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace neural_import_test
{
using quor::NeuralNetwork;

// Copies channel 0 into a vector, because the buffer b that owns the samples is gone when the
// function returns.
std::vector<float> noise (int n, int seed)
{
    const auto b = quor::test::fixtures::noise (1, n, 1.0f, seed);
    return { b.getReadPointer (0), b.getReadPointer (0) + n };
}

// Paths are relative to the source root. QUOR_SOURCE_DIR names that root, and without it the
// working directory is used, so a run started elsewhere needs the variable.
juce::File sourceFile (const char* path)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    return juce::File (root).getChildFile (path);
}

struct Reference
{
    // One double per input sample, or empty when the run failed; maxDifference then reports a huge
    // difference.
    std::vector<double> output;
    juce::StringArray texts; // what the script wrote besides the output
};

/** Runs a reference script with MODEL SEED INPUT OUTPUT and one file per extra text. */
Reference runReference (const char* script, const juce::String& model, int seed, const std::vector<float>& input, int numTexts)
{
    // The temporary files are deleted when these objects go out of scope, so they have to live
    // until the script has finished and its results are read back.
    const juce::TemporaryFile in (".f32"), out (".f64");
    juce::OwnedArray<juce::TemporaryFile> texts;

    {
        // The inner scope closes the stream before the script starts, so that the samples are on
        // disk when Python opens the file.
        juce::FileOutputStream os (in.getFile());
        os.write (input.data(), sizeof (float) * input.size());
    }

    juce::StringArray args { "/usr/bin/python3", sourceFile (script).getFullPathName(), model, juce::String (seed),
                             in.getFile().getFullPathName(), out.getFile().getFullPathName() };

    // The extra paths follow the output path, and the loop at the end reads them back in the same
    // order; texts[0] is thus the first file after the output.
    for (int i = 0; i < numTexts; ++i)
        args.add (texts.add (new juce::TemporaryFile (".txt"))->getFile().getFullPathName());

    juce::String log;
    const auto code = quor::test::runProgram (args, &log, 120000);
    // A failed run is recorded without stopping here: googletest's fatal ASSERT macros need a
    // function that returns void, and this one returns a Reference.
    EXPECT_EQ (code, 0) << log;

    Reference r;
    juce::MemoryBlock data;

    // The size must match exactly, as the copy below fills one double per input sample. For 256
    // samples the script has to leave 2048 bytes.
    if (code == 0 && out.getFile().loadFileAsData (data) && data.getSize() == sizeof (double) * input.size())
    {
        r.output.resize (input.size());
        std::memcpy (r.output.data(), data.getData(), data.getSize());
    }
    else
    {
        ADD_FAILURE() << "the reference wrote no result";
    }

    // A file that cannot be read gives an empty string and still takes its place, so texts has
    // numTexts entries and later ones do not shift.
    for (auto* t : texts)
        r.texts.add (t->getFile().loadFileAsString());

    return r;
}

// Feeds instance 0 one sample at a time from a fresh state and returns the largest absolute
// deviation. The reset matters for recurrent layers, whose outputs would otherwise depend on what
// ran before.
double maxDifference (NeuralNetwork& n, const std::vector<float>& input, const std::vector<double>& expected)
{
    n.reset (-1);
    // Different lengths start at 1e9, far above the tolerances used here. An empty reference
    // therefore fails the comparison although the loop below runs zero times.
    double m = expected.size() == input.size() ? 0.0 : 1.0e9;

    for (size_t i = 0; i < input.size() && i < expected.size(); ++i)
    {
        float y = 0.0f;
        n.process (0, &input[i], &y);
        m = juce::jmax (m, std::abs ((double) y - expected[i]));
    }

    return m;
}

// Importing torch in a separate interpreter is the probe; any result but 0 counts as missing and
// makes the test skip instead of fail.
bool torchMissing()
{
    return quor::test::runProgram ({ "/usr/bin/python3", "-c", "import torch" }) != 0;
}

// For each model the script leaves two texts: the printout in texts[0] and the weights in
// texts[1]. The printout goes through parseModelText and build, then loadWeights fills the layers
// that build made, so this order is fixed.
TEST (NeuralModelImport, TorchSequentialPrintoutsBuildTheModelTorchRuns)
{
    if (torchMissing())
        GTEST_SKIP() << "python3-torch is missing (scripts/setup.sh installs it)";

    const auto input = noise (256, 4);

    for (const auto* model : { "mlp", "gru", "lstm" })
    {
        SCOPED_TRACE (model);
        const auto reference = runReference ("dsp_library/tests/torch_models.py", model, 7, input, 2);
        ASSERT_EQ (reference.texts.size(), 2);

        juce::var description;
        const auto parsed = NeuralNetwork::parseModelText (reference.texts[0], description);
        // Stops on failure, since build would otherwise be handed a description that was never
        // filled; the printout is logged to show what the parser met.
        ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage() << "\n" << reference.texts[0];

        NeuralNetwork::Ptr n (new NeuralNetwork ("torch"));
        ASSERT_EQ (n->build (description), "");
        ASSERT_EQ (n->loadWeights (reference.texts[1]), "");
        EXPECT_EQ (n->getNumInputs(), 1);
        EXPECT_EQ (n->getNumOutputs(), 1);
        EXPECT_LE (maxDifference (*n, input, reference.output), 1.0e-5);
    }
}

// An export carries layers and weights together, so a single loadTensorFlowModel call replaces the
// build and loadWeights pair of the torch test. The same reference output then judges three
// networks: one loaded from text, one from a parsed object and one cloned.
TEST (NeuralModelImport, AKerasExportGivesTheNumpyForwardPassAndIsItsModelJson)
{
    if (quor::test::runProgram ({ "/usr/bin/python3", "-c", "import numpy" }) != 0)
        GTEST_SKIP() << "python3-numpy is missing (scripts/setup.sh installs it)";

    const auto input = noise (256, 5);
    const auto reference = runReference ("dsp_library/tests/neural_models.py", "keras", 11, input, 1);
    const auto exportText = reference.texts[0];

    NeuralNetwork::Ptr n (new NeuralNetwork ("keras"));
    ASSERT_EQ (n->loadTensorFlowModel (exportText), "");
    EXPECT_LE (maxDifference (*n, input, reference.output), 1.0e-5);

    juce::var exported;
    ASSERT_TRUE (quor::neural::ModelJson::parse (exportText, exported).wasOk());
    // Compared as text, because two vars that hold separate objects are equal only when they point
    // to the same object.
    EXPECT_EQ (juce::JSON::toString (n->getModelJSON()), juce::JSON::toString (exported));

    // The export as an object works the same, clones keep it, and separate weights are refused.
    NeuralNetwork::Ptr fromObject (new NeuralNetwork ("keras"));
    // Takes the parsed var instead of the text, which covers the other way in.
    ASSERT_EQ (fromObject->loadTensorFlowModel (exported), "");
    auto copies = fromObject->clone (2);
    EXPECT_LE (maxDifference (*copies, input, reference.output), 1.0e-5);
    EXPECT_EQ (juce::JSON::toString (copies->getModelJSON()), juce::JSON::toString (exported));
    // The second comparison with the reference, after this refusal, shows that the weights from
    // the export are still in use.
    EXPECT_NE (fromObject->loadWeights ("{}"), "");
    EXPECT_LE (maxDifference (*fromObject, input, reference.output), 1.0e-5);
}

/** A dense 1-2-1 export with the given changes (for the refusals). */
juce::String smallExport (const juce::String& firstLayer, const juce::String& secondLayer = {})
{
    // The default second layer has two inputs with weight 1.0 and bias 0, so it adds up its
    // inputs. A first layer has to give two outputs to fit it.
    const auto second = secondLayer.isNotEmpty() ? secondLayer
                                                 : juce::String (R"({"type": "dense", "activation": "linear", "shape": [null, 1], "weights": [[[1.0], [1.0]], [0.0]]})");
    return R"({"in_shape": [null, 1], "layers": [)" + firstLayer + ", " + second + "]}";
}

// One network lives through the whole test. It gets a known model first, is then offered broken
// texts and exports, and is checked once after the last of them, so a refusal that damaged it
// would show at the end.
TEST (NeuralModelImport, RefusedTextsAndExportsAreReportedAndKeepTheModel)
{
    NeuralNetwork::Ptr n (new NeuralNetwork ("kept"));
    ASSERT_EQ (n->build (R"({"layers": [{"type": "linear", "in_features": 1, "out_features": 1}]})"), "");
    ASSERT_EQ (n->loadWeights (R"({"0.weight": [[2.0]], "0.bias": [0.5]})"), "");

    // With weight 2 and bias 0.5 an input of 1 gives 2 * 1 + 0.5 = 2.5, which floats hold exactly,
    // so == is enough. The layer count catches a changed description even if the output were the
    // same.
    const auto modelIsKept = [&n] {
        float x = 1.0f, y = 0.0f;
        n->process (0, &x, &y);
        return y == 2.5f && n->getModelJSON()["layers"].size() == 1;
    };

    // The lines are well formed and numbered 0 to 99 without a gap, so this entry is about the
    // number of layers.
    juce::String hundredLayers = "Sequential(\n";

    for (int i = 0; i < 100; ++i)
        hundredLayers << "  (" << i << "): Tanh()\n";

    hundredLayers << ")";

    // Each text breaks one expectation: no Sequential around the layer, an unknown layer type, an
    // unsupported option such as bias=False or two GRU layers, an index that jumps from 0 to 2,
    // nesting, a huge width, a missing or extra argument, no layers or too many. The last one is a
    // single character longer than 1 << 20, that is 1048577.
    const juce::String badTexts[] = {
        "Linear(in_features=1, out_features=8, bias=True)",
        "Sequential(\n  (0): Conv1d(1, 8, kernel_size=(3,), stride=(1,))\n)",
        "Sequential(\n  (0): Linear(in_features=1, out_features=8, bias=False)\n)",
        "Sequential(\n  (0): GRU(1, 8, num_layers=2)\n)",
        "Sequential(\n  (0): LSTM(1, 8, bidirectional=True)\n)",
        "Sequential(\n  (0): Tanh()\n  (2): Tanh()\n)",
        "Sequential(\n  (0): Sequential(\n    (0): Tanh()\n  )\n)",
        "Sequential(\n  (0): Linear(in_features=1, out_features=123456789, bias=True)\n)",
        "Sequential(\n  (0): Linear(in_features=1)\n)",
        "Sequential(\n  (0): ReLU(8)\n)",
        "Sequential(\n)",
        hundredLayers,
        juce::String::repeatedString ("x", (1 << 20) + 1),
    };

    for (const auto& text : badTexts)
    {
        // Declared anew for each text. It starts void, so finding it void afterwards means that
        // the parser left no half-read description behind.
        juce::var description;
        const auto r = NeuralNetwork::parseModelText (text, description);
        EXPECT_TRUE (r.failed()) << text.substring (0, 80);
        EXPECT_TRUE (r.getErrorMessage().isNotEmpty());
        EXPECT_TRUE (description.isVoid());
    }

    // Texts that read but describe a model the engine refuses get build's report.
    juce::var mismatch;
    // The parser reads each line by itself and accepts 4 outputs followed by 3 inputs; the
    // mismatch between neighbours is found by build.
    ASSERT_TRUE (NeuralNetwork::parseModelText ("Sequential(\n  (0): Linear(in_features=1, out_features=4, bias=True)\n"
                                                "  (1): Linear(in_features=3, out_features=1, bias=True)\n)", mismatch).wasOk());
    EXPECT_NE (n->build (mismatch), "");

    juce::var oneLine;
    const auto r = NeuralNetwork::parseModelText ("Sequential(\n  (0): Tanh()\n  (1): Dropout(p=0.5, inplace=False)\n)", oneLine);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("line 3: ")) << r.getErrorMessage();

    // Thousands of arrays opened and never closed, to show that deep nesting comes back as an
    // error message.
    juce::String deep;

    for (int i = 0; i < 5000; ++i)
        deep << "[";

    // The weight lists are a kernel with one row per input, a recurrent kernel for gru and lstm,
    // then the bias. Most entries spoil one detail: a row with one value for two units, 1e999,
    // which overflows to infinity, or one bias for two units. The first gru has a flat bias where
    // the next entry has two rows of three, and the lstm has three biases for its four gates. The
    // dense layer of three units is sound by itself but does not fit the two inputs that follow.
    const juce::String badExports[] = {
        smallExport (R"({"type": "conv1d", "activation": "", "shape": [null, 2], "weights": []})"),
        smallExport (R"({"type": "dense", "activation": "elu", "shape": [null, 2], "weights": [[[1.0, 1.0]], [0.0, 0.0]]})"),
        smallExport (R"({"type": "dense", "activation": "tanh", "shape": [null, 2]})"),
        smallExport (R"({"type": "dense", "activation": "tanh", "shape": [null, 2], "weights": [[[1.0]], [0.0, 0.0]]})"),
        smallExport (R"({"type": "dense", "activation": "tanh", "shape": [null, 2], "weights": [[[1.0, 1e999]], [0.0, 0.0]]})"),
        smallExport (R"({"type": "dense", "activation": "tanh", "shape": [null, 2], "weights": [[[1.0, 1.0]], [0.0]]})"),
        smallExport (R"({"type": "dense", "activation": "tanh", "shape": [null, 2000], "weights": [[[1.0, 1.0]], [0.0, 0.0]]})"),
        smallExport (R"({"type": "gru", "activation": "tanh", "shape": [null, 1], "weights": [[[1, 1, 1]], [[1, 1, 1]], [0, 0, 0]]})"),
        smallExport (R"({"type": "gru", "activation": "relu", "shape": [null, 1], "weights": [[[1, 1, 1]], [[1, 1, 1]], [[0, 0, 0], [0, 0, 0]]]})"),
        smallExport (R"({"type": "dense", "activation": "tanh", "shape": [null, 3], "weights": [[[1.0, 1.0, 1.0]], [0.0, 0.0, 0.0]]})"),
        smallExport (R"({"type": "activation", "activation": "tanh", "shape": [null, 1]})",
                     R"({"type": "lstm", "activation": "tanh", "shape": [null, 1], "weights": [[[1, 1, 1, 1]], [[1, 1, 1, 1]], [0, 0, 0]]})"),
        R"({"in_shape": [null, 2], "layers": [{"type": "dense", "activation": "", "shape": [null, 1], "weights": [[[1.0]], [0.0]]}]})",
        R"({"layers": []})",
        R"([1, 2])",
        deep,
        "not json",
    };

    for (const auto& e : badExports)
        EXPECT_NE (n->loadTensorFlowModel (e), "") << e.substring (0, 120);

    EXPECT_TRUE (modelIsKept()) << "every refusal kept the model and its weights";

    // The well-formed small export loads (so the refusals above are about their change).
    EXPECT_EQ (n->loadTensorFlowModel (smallExport (R"({"type": "dense", "activation": "relu", "shape": [null, 2], "weights": [[[1.0, -1.0]], [0.0, 0.0]]})")), "");
    // With x = -3 the two units give relu (-3) = 0 and relu (3) = 3, and the second layer adds
    // them to 3.
    float x = -3.0f, y = 0.0f;
    n->process (0, &x, &y);
    EXPECT_FLOAT_EQ (y, 3.0f) << "relu (-x) summed";
}

} // namespace neural_import_test
