// Feeds any bytes to the neural engine's readers: the first part (up to a zero byte) as a
// layer description, a PyTorch printout and a TensorFlow export, the rest as a weight text,
// then a few inference steps. A refused text must leave a working model; nothing may read
// outside the model's weights. Both parts are a script's strings or a model file's text, so
// they become text through the door (strict UTF-8, no zero byte); other bytes are skipped.

#include "dsp_library/neural/NeuralNetwork.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const auto split = std::find (text, text + size, '\0');
    juce::String description, weights;

    if (quor::outside_data::toText (text, (size_t) (split - text), description).failed()
        || (split < text + size && quor::outside_data::toText (split + 1, (size_t) (text + size - split - 1), weights).failed()))
        return 0;

    quor::NeuralNetwork::Ptr network (new quor::NeuralNetwork ("fuzz"));
    network->build (juce::var (description));
    network->loadWeights (weights);
    network->loadPytorchModel (juce::var (description));
    network->loadTensorFlowModel (juce::var (description));

    juce::var parsed;

    if (quor::NeuralNetwork::parseModelText (description, parsed).wasOk())
        network->build (parsed);

    std::vector<float> in ((size_t) juce::jmax (1, network->getNumInputs()), 0.5f);
    std::vector<float> out ((size_t) juce::jmax (1, network->getNumOutputs()), 0.0f);

    for (int i = 0; i < 8; ++i)
        network->process (0, in.data(), out.data());

    float block[16] = {};
    network->clone (2)->processBlock (1, block, 16);
    return 0;
}
