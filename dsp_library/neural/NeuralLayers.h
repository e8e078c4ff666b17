#pragma once

#include "dsp_library/neural/NeuralNetwork.h"

#include <memory>
#include <vector>

/** The layers of our own small inference engine and the model made of them.

    The layer description is a JSON object {"layers": [ ... ]} whose entries follow
    PyTorch's modules:
    - {"type": "linear", "in_features": n, "out_features": m} (also "dense");
    - {"type": "gru", "input_size": n, "hidden_size": h};
    - {"type": "lstm", "input_size": n, "hidden_size": h};
    - {"type": "tanh"}, {"type": "sigmoid"}, {"type": "relu"} (size of the layer before).
    Weights use PyTorch's state_dict names, prefixed by the layer's index ("0.weight",
    "2.weight_ih_l0"), with PyTorch's shapes (nested lists, rows first): linear "weight"
    [m][n] and "bias" [m]; gru "weight_ih_l0" [3h][n], "weight_hh_l0" [3h][h], "bias_ih_l0"
    and "bias_hh_l0" [3h] in the gate order r, z, n; lstm the same with [4h] rows in the
    order i, f, g, o. A layer starts with zero weights.

    Limits (a description or weight text beyond them is refused with a report): at most
    maxLayers layers, sizes 1 to maxLayerSize, at most maxParameters weights in the whole
    model.

    Inference runs in single precision, one step per call, in buffers allocated when the
    model is built: process never allocates. A model is used by one thread at a time (its
    network's lock sees to that).
*/
namespace quor::neural
{

static constexpr int maxLayers = 64;
static constexpr int maxLayerSize = 1024;
static constexpr int maxParameters = 1 << 21;

/** One layer: numInputs values in, numOutputs out. */
struct Layer
{
    virtual ~Layer() = default;

    virtual int getNumInputs() const noexcept = 0;
    virtual int getNumOutputs() const noexcept = 0;
    virtual int getNumParameters() const noexcept { return 0; }

    virtual void forward (const float* in, float* out) noexcept = 0;
    virtual void reset() noexcept {}

    virtual std::unique_ptr<Layer> clone() const = 0;

    /** Reads this layer's entries ("<index>.<name>") from the weight object into a copy
        of its weights; the copy is applied only by commitWeights, so a failure anywhere in
        the model leaves every layer as it was. Layers without weights accept anything. */
    virtual juce::Result stageWeights (const juce::var& /*weights*/, int /*index*/) { return juce::Result::ok(); }
    virtual void commitWeights() noexcept {}
};

/** A model of layers in a row (ModelBase over our layers). */
class LayerModel : public NeuralNetwork::ModelBase
{
public:
    /** Builds the layers from a description (see the namespace comment); null with the
        report in error when the description is refused. */
    static std::unique_ptr<LayerModel> build (const juce::var& description, juce::String& error);

    int getNumInputs() const noexcept override;
    int getNumOutputs() const noexcept override;
    void process (const float* input, float* output) noexcept override;
    void reset() noexcept override;
    std::unique_ptr<ModelBase> clone() const override;
    juce::Result loadWeights (const juce::var& weights) override;
    juce::var getModelJSON() const override { return description; }

    int getNumLayers() const noexcept { return (int) layers.size(); }

private:
    LayerModel() = default;
    void allocateScratch();

    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<float> scratchA, scratchB;
    juce::var description;
};

} // namespace quor::neural
