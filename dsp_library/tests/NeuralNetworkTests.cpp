/*
 * Checks network inference, model loading, sharing and JSON parsing, with a numpy forward pass as
 * the measure for the dense, GRU and LSTM models. The reference script draws the weights itself
 * and returns them with its output; makeNetwork loads those same weights, so both sides compute
 * one model and can be compared sample by sample. A network has to be built before weights are
 * loaded, and recurrent ones need a reset before a signal is run again. The refusal tests reuse a
 * working network and compare its output afterwards to show that nothing changed.
 */
#include "dsp_library/neural/ModelJson.h"
#include "dsp_library/neural/NeuralLayers.h"
#include "dsp_library/neural/NeuralNetwork.h"
#include "quor_test/ModelOutput.h"
#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace neural_test
{
using quor::NeuralNetwork;

// "dense" gives a 1-8-1 network with tanh between its linear layers. Any other name is pasted in
// as the type of a recurrent layer with 8 units, followed by a linear layer down to one output.
// The position in the list is the number that starts the weight names, as in "1.bias".
juce::String descriptionOf (const juce::String& model)
{
    if (model == "dense")
        return R"({"layers": [{"type": "linear", "in_features": 1, "out_features": 8}, {"type": "tanh"},
                              {"type": "linear", "in_features": 8, "out_features": 1}]})";

    return R"({"layers": [{"type": ")" + model + R"(", "input_size": 1, "hidden_size": 8},
                          {"type": "linear", "in_features": 8, "out_features": 1}]})";
}

// The fixed seed makes runs repeatable. nextFloat lies in [0, 1), so the samples lie in [-1, 1).
std::vector<float> noise (int n, int seed)
{
    juce::Random r (seed);
    std::vector<float> x ((size_t) n);

    for (auto& s : x)
        s = r.nextFloat() * 2.0f - 1.0f;

    return x;
}

/** The numpy forward pass of a model (dsp_library/tests/neural_models.py) over the input;
    the weights it drew are written as JSON into weightText. */
std::vector<double> runReference (const juce::String& model, int seed, const std::vector<float>& input, juce::String& weightText)
{
    // Without QUOR_SOURCE_DIR the script is looked for below the working directory.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const auto script = juce::File (root).getChildFile ("dsp_library/tests/neural_models.py");
    const juce::TemporaryFile in (".f32"), out (".f64"), weights (".json");

    {
        // Scoped so that the stream is closed, and the file complete, before the script reads it.
        juce::FileOutputStream os (in.getFile());
        os.write (input.data(), sizeof (float) * input.size());
    }

    juce::String output;
    const auto code = quor::test::runProgram ({ "/usr/bin/python3", script.getFullPathName(), model, juce::String (seed),
                                                in.getFile().getFullPathName(), out.getFile().getFullPathName(),
                                                weights.getFile().getFullPathName() },
                                              &output, 120000);
    const auto result = quor::test::readModelOutput (code, output, out.getFile(), input.size(), "the reference");

    // Has to be read before returning, because the temporary files are deleted with their objects.
    weightText = weights.getFile().loadFileAsString();
    return result;
}

// Layers first, weights second: loadWeights fills the shapes that build sets up. A failure is
// recorded and the network is still returned, as the fatal macros cannot be used in a function
// with a result.
NeuralNetwork::Ptr makeNetwork (const juce::String& model, const juce::String& weightText)
{
    NeuralNetwork::Ptr n (new NeuralNetwork ("test"));
    EXPECT_EQ (n->build (descriptionOf (model)), "");
    EXPECT_EQ (n->loadWeights (weightText), "");
    return n;
}

// Runs over the length of a, so b must hold at least as many values.
double maxDifference (const std::vector<float>& a, const std::vector<double>& b)
{
    double m = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        m = juce::jmax (m, std::abs ((double) a[i] - b[i]));

    return m;
}

// Runs each model in three ways against one reference: as a block, step by step after a reset, and
// rebuilt from an export object. The reference is computed once per model, so a deviation in just
// one of them points to that path.
TEST (NeuralNetwork, DenseGruAndLstmModelsMatchANumpyForwardPass)
{
    const auto input = noise (4096, 7);

    for (const auto* model : { "dense", "gru", "lstm" })
    {
        SCOPED_TRACE (model);
        juce::String weights;
        const auto expected = runReference (model, 3, input, weights);
        auto network = makeNetwork (model, weights);

        ASSERT_EQ (network->getNumInputs(), 1);
        ASSERT_EQ (network->getNumOutputs(), 1);

        // processBlock overwrites its buffer, so it gets a copy and the input stays intact for the
        // later runs.
        auto blockwise = input;
        network->processBlock (0, blockwise.data(), (int) blockwise.size());
        EXPECT_LT (maxDifference (blockwise, expected), 1.0e-5);

        // One step at a time after a reset: the same outputs.
        network->reset (-1);
        std::vector<float> stepwise (input.size());

        // The state has to carry over from one call to the next; a recurrent model that lost it
        // between calls would leave the reference after the first sample.
        for (size_t i = 0; i < input.size(); ++i)
            network->process (0, &input[i], &stepwise[i]);

        EXPECT_LT (maxDifference (stepwise, expected), 1.0e-5);

        // A PyTorch export with both parts builds the same model.
        NeuralNetwork::Ptr exported (new NeuralNetwork ("export"));
        juce::var object (new juce::DynamicObject());
        juce::var description, weightObject;
        ASSERT_TRUE (quor::neural::ModelJson::parse (descriptionOf (model), description).wasOk());
        // The two parts go in differently: the layers as a parsed array, the weights as the JSON
        // text that the script wrote.
        object.getDynamicObject()->setProperty ("layers", description["layers"]);
        object.getDynamicObject()->setProperty ("weights", weights);
        EXPECT_EQ (exported->loadPytorchModel (object), "");
        auto viaExport = input;
        exported->processBlock (0, viaExport.data(), (int) viaExport.size());
        EXPECT_LT (maxDifference (viaExport, expected), 1.0e-5);
    }
}

// A clone is one network with several instances that have the same weights but separate state. A
// GRU is used because a dense model has no state that could leak between instances.
TEST (NeuralNetwork, ClonesRunTheirOwnStateAndIgnoreIndicesBeyondThem)
{
    const auto input = noise (256, 11);
    juce::String weights;
    const auto expected = runReference ("gru", 5, input, weights);
    auto network = makeNetwork ("gru", weights);
    auto clone = network->clone (3);

    EXPECT_EQ (clone->getNumModels(), 3);
    EXPECT_EQ (clone->getId(), network->getId());
    EXPECT_EQ (clone->getRuntimeHash(), juce::String ("test").hashCode());

    // Instances 0 and 2 run interleaved and each follows the reference alone.
    std::vector<float> a (input.size()), b (input.size());

    // If instances 0 and 2 shared their state, it would advance twice per sample and both outputs
    // would drift from the reference.
    for (size_t i = 0; i < input.size(); ++i)
    {
        clone->process (0, &input[i], &a[i]);
        clone->process (2, &input[i], &b[i]);
    }

    EXPECT_LT (maxDifference (a, expected), 1.0e-5);
    EXPECT_LT (maxDifference (b, expected), 1.0e-5);

    // 123 is a marker. With three instances the valid indices are 0 to 2, so the calls with 3 and
    // -1 must return without writing to out.
    float out = 123.0f;
    clone->process (3, &input[0], &out);
    clone->process (-1, &input[0], &out);
    EXPECT_EQ (out, 123.0f);
    // A request for zero instances still gives one.
    EXPECT_EQ (NeuralNetwork::Ptr (new NeuralNetwork ("x"))->clone (0)->getNumModels(), 1);
}

// Offers broken descriptions to build and then broken weights to loadWeights, on one network that
// already works. The single comparison at the end covers both groups.
TEST (NeuralNetwork, BadDescriptionsAndWeightsAreReportedAndKeepTheModel)
{
    const auto input = noise (128, 1);
    juce::String weights;
    const auto expected = runReference ("lstm", 9, input, weights);
    auto network = makeNetwork ("lstm", weights);

    // One linear layer and 999 tanh layers make 1000. The widths fit throughout, so the length of
    // the list is what stands out.
    juce::String thousandLayers = R"({"layers": [{"type": "linear", "in_features": 1, "out_features": 1})";

    for (int i = 0; i < 999; ++i)
        thousandLayers << R"(, {"type": "tanh"})";

    thousandLayers << "]}";
    juce::String deep;

    for (int i = 0; i < 5000; ++i)
        deep << "[";

    // The cases cover an unknown type, a size that is zero, huge or fractional, neighbours that do
    // not fit (4 outputs into 3 inputs), a lone tanh that names no width, and broken JSON. The two
    // large LSTM layers fit each other, but each needs 4 * 1024 * (1024 + 1024) = 8388608 matrix
    // weights before any bias.
    const juce::StringArray badDescriptions {
        R"({"layers": [{"type": "conv1d", "in_features": 1, "out_features": 1}]})",
        R"({"layers": [{"type": "linear", "in_features": 0, "out_features": 1}]})",
        R"({"layers": [{"type": "linear", "in_features": 1, "out_features": 1000000}]})",
        R"({"layers": [{"type": "linear", "in_features": 1, "out_features": 2.5}]})",
        R"({"layers": [{"type": "linear", "in_features": 1, "out_features": 4}, {"type": "linear", "in_features": 3, "out_features": 1}]})",
        R"({"layers": [{"type": "tanh"}]})",
        R"({"layers": [{"type": "lstm", "input_size": 1024, "hidden_size": 1024}, {"type": "lstm", "input_size": 1024, "hidden_size": 1024}]})",
        R"({"layers": []})",
        R"({"layers": [)",
        thousandLayers,
        deep,
        "not json",
    };

    for (const auto& d : badDescriptions)
        EXPECT_NE (network->build (d), "") << d.substring (0, 80);

    juce::var parsedWeights;
    ASSERT_TRUE (quor::neural::ModelJson::parse (weights, parsedWeights).wasOk());

    // Makes a variant of the good weights with one entry replaced. The detour through text gives a
    // deep copy: a copied var refers to the same object, so setProperty would change parsedWeights
    // and spoil the variants made after it.
    const auto withEntry = [&parsedWeights] (const char* key, juce::var value) {
        auto copy = juce::JSON::parse (juce::JSON::toString (parsedWeights));
        copy.getDynamicObject()->setProperty (key, value);
        return juce::JSON::toString (copy);
    };

    // An LSTM with 8 units takes 4 * 8 = 32 values in this bias; one value is far too few.
    juce::Array<juce::var> shortBias;
    shortBias.add (0.5);

    // The fifth entry is well shaped for layer 1 and has nothing for layer 0. Had its zeros been
    // taken over before the gap was noticed, the output would be 0 and the comparison below would
    // fail.
    const juce::StringArray badWeights {
        withEntry ("0.bias_ih_l0", shortBias),                    // wrong count
        withEntry ("0.weight_hh_l0", juce::var ("text")),        // not a tensor
        weights.replace ("]]", ", 1e999]]"),                      // an infinite value per row
        weights.replaceFirstOccurrenceOf ("[", "[NaN, "),         // NaN is no JSON number
        R"({"1.weight": [[0, 0, 0, 0, 0, 0, 0, 0]], "1.bias": [0]})", // layer 0 missing
        "[1, 2, 3]",
        "",
    };

    for (const auto& w : badWeights)
        EXPECT_NE (network->loadWeights (w), "") << w.substring (0, 80);

    // Every refusal kept the model and its weights.
    network->reset (-1);
    auto out = input;
    network->processBlock (0, out.data(), (int) out.size());
    EXPECT_LT (maxDifference (out, expected), 1.0e-5);
}

// Follows one network from empty to built and back to empty. A void description and zero channel
// counts mark the empty state.
TEST (NeuralNetwork, ClearModelEmptiesEveryInstanceAndADescriptionRoundTrips)
{
    NeuralNetwork::Ptr n (new NeuralNetwork ("n"));
    EXPECT_TRUE (n->getModelJSON().isVoid());
    EXPECT_EQ (n->getNumInputs(), 0);

    EXPECT_EQ (n->build (descriptionOf ("dense")), "");
    EXPECT_EQ ((int) n->getModelJSON()["layers"].size(), 3);

    // A built model starts with zero weights: the output is 0 for any input.
    float x = 0.7f, y = 1.0f;
    // y starts at 1, so a 0 shows that process wrote the output.
    n->process (0, &x, &y);
    EXPECT_EQ (y, 0.0f);

    n->clearModel();
    EXPECT_TRUE (n->getModelJSON().isVoid());
    EXPECT_EQ (n->getNumOutputs(), 0);

    // The samples are not zero, so an empty model that cleared the block would be noticed.
    auto block = std::vector<float> { 0.25f, 0.5f };
    n->processBlock (0, block.data(), 2);
    EXPECT_EQ (block[0], 0.25f) << "an empty model leaves the samples";
}

// Inference gives way to a writer: process returns at once, without output, while another thread
// holds the write lock. The first half sets up a model with a known result, so that a skipped call
// can be told from a computed one.
TEST (NeuralNetwork, InferenceSkipsWhileAWriterHoldsTheLock)
{
    NeuralNetwork::Ptr n (new NeuralNetwork ("n"));
    ASSERT_EQ (n->build (R"({"layers": [{"type": "linear", "in_features": 1, "out_features": 1}]})"), "");
    ASSERT_EQ (n->loadWeights (R"({"0.weight": [[2.0]], "0.bias": [0.5]})"), "");

    float x = 1.0f, y = 0.0f;
    n->process (0, &x, &y);
    EXPECT_FLOAT_EQ (y, 2.5f);

    // Weights of the right shape that are not finite are refused too.
    EXPECT_NE (n->loadWeights (R"({"0.weight": [[1e999]], "0.bias": [0.5]})"), "");
    // -1e308 is finite as a double but far outside the range of a float, and there are two biases
    // for one output.
    EXPECT_NE (n->loadWeights (R"({"0.weight": [[2.0]], "0.bias": [-1e308, 1]})"), "");
    n->process (0, &x, &y);
    EXPECT_FLOAT_EQ (y, 2.5f);

    std::atomic<bool> locked { false }, release { false };
    std::thread writer ([&] {
        const quor::ReadWriteSpinLock::ScopedWriteLock sl (n->getLock());
        // Set after the lock is taken, so the main thread cannot go on until the lock is really
        // held.
        locked = true;

        while (! release)
            std::this_thread::yield();
    });

    while (! locked)
        std::this_thread::yield();

    // Cleared first: a call that did run would put 2.5 here.
    y = 0.0f;
    n->process (0, &x, &y);
    // A non-fatal check on purpose. Leaving the test here would destroy a thread that has not been
    // joined, which ends the program.
    EXPECT_EQ (y, 0.0f) << "skipped, not waited for";
    // Has to come before join, as the writer spins until it sees the flag.
    release = true;
    writer.join();
}

// The holder maps an id to one shared network. An id with a registered factory gets its model from
// there, other ids from the default factory, which counts its calls.
TEST (NeuralNetwork, TheHolderSharesNetworksByIdAndUsesTheirFactories)
{
    int made = 0;
    NeuralNetwork::Holder holder ([&made] { ++made; return std::make_unique<NeuralNetwork::EmptyModel>(); });

    holder.registerModelFactory ("dense", [] {
        juce::String error;
        juce::var d;
        quor::neural::ModelJson::parse (descriptionOf ("dense"), d);
        // release hands ownership to the base class pointer that the factory has to return.
        return std::unique_ptr<NeuralNetwork::ModelBase> (quor::neural::LayerModel::build (d, error).release());
    });

    auto a = holder.getOrCreate ("a");
    EXPECT_EQ (a.get(), holder.getOrCreate ("a").get());
    // The second request for "a" found the existing network, so the default factory ran once.
    EXPECT_EQ (made, 1);
    EXPECT_EQ (holder.getOrCreate ("dense")->getNumOutputs(), 1);
    // get looks an id up without creating it, which is why "b" is absent from the list below.
    // "dense" is listed although the test kept no pointer to it, so the holder keeps its networks
    // itself.
    EXPECT_EQ (holder.get ("b"), nullptr);
    EXPECT_EQ (holder.getIdList(), juce::StringArray ({ "a", "dense" }));
}

// One var serves for the good text and the bad ones, so it starts the loop holding a value and
// shows what a refusal does to it.
TEST (ModelJson, BoundsDepthValuesAndNumbers)
{
    juce::var v;
    EXPECT_TRUE (quor::neural::ModelJson::parse (R"({"a": [1, -2.5, 3e2, "x\u00e9", true, null]})", v).wasOk());
    EXPECT_EQ ((double) v["a"][2], 300.0);
    EXPECT_EQ (v["a"][3].toString(), juce::String (juce::CharPointer_UTF8 ("x\xc3\xa9")));

    // In turn: nested too deep, a trailing comma, a missing colon, a number beyond the range of a
    // double, text after the value, an unknown escape, an empty key, a sign without digits and a
    // malformed number.
    for (const auto* bad : { "[[[[[[[[[[1]]]]]]]]]]", "[1,]", "{\"a\" 1}", "1e1000", "[1] 2", "\"\\q\"", "{\"\": 1}", "-", "01x" })
        EXPECT_TRUE (quor::neural::ModelJson::parse (bad, v).failed()) << bad;

    // The good text had left an object in v, so a void value means that a failed parse clears its
    // result.
    EXPECT_TRUE (v.isVoid());
}

} // namespace neural_test
