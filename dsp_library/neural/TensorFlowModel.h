#pragma once

#include "dsp_library/neural/NeuralLayers.h"

/** Models exported from TensorFlow / Keras, run on our own layers (LayerModel).

    The export is a JSON object in the usual Keras-to-JSON form:

        { "in_shape": [null, null, 1],
          "layers": [ { "type": "dense", "activation": "tanh", "shape": [null, null, 8],
                        "weights": [ kernel, bias ] }, ... ] }

    Layer kinds and their weights (Keras's shapes, rows first):
    - "dense" (also "time-distributed-dense"): kernel [inputs][units], bias [units], then
      its "activation": "tanh", "sigmoid", "relu", or "linear" / "" for none;
    - "gru": kernel [inputs][3 units], recurrent kernel [units][3 units], bias [2][3 units]
      (Keras's reset-after form, gates z, r, h; the "activation" must be "tanh");
    - "lstm": kernel [inputs][4 units], recurrent kernel [units][4 units], bias [4 units]
      (gates i, f, c, o; the "activation" must be "tanh");
    - "activation": no weights, its "activation" as for dense.
    "shape" ends with the layer's number of outputs; "in_shape" (optional) ends with the
    model's number of inputs. Any other kind or activation, a GRU without the second bias
    row, sizes that do not chain, and missing or mis-sized weights are refused with a
    report naming the layer; the layer model's own limits (layer count, sizes, number of
    weights) apply as well.

    The layers are the PyTorch forms of NeuralLayers.h: kernels are transposed and GRU
    gates reordered, which computes the same function (Keras's GRU with reset after is
    PyTorch's GRU). getModelJSON gives the export itself.

    Thread contract: as every ModelBase (its network's lock); made off the audio thread.
*/
namespace quor::neural
{

class TensorFlowModel : public NeuralNetwork::ModelBase
{
public:
    /** The model of an export object; null with the report in error when it is refused. */
    static std::unique_ptr<TensorFlowModel> create (const juce::var& exportObject, juce::String& error);

    int getNumInputs() const noexcept override { return layers->getNumInputs(); }
    int getNumOutputs() const noexcept override { return layers->getNumOutputs(); }
    void process (const float* input, float* output) noexcept override { layers->process (input, output); }
    void reset() noexcept override { layers->reset(); }
    std::unique_ptr<ModelBase> clone() const override;

    /** The weights come with the export: separate weights are refused. */
    juce::Result loadWeights (const juce::var&) override;

    juce::var getModelJSON() const override { return exportObject; }

private:
    TensorFlowModel (std::unique_ptr<NeuralNetwork::ModelBase> layerModel, const juce::var& exported)
        : layers (std::move (layerModel)), exportObject (exported)
    {
    }

    std::unique_ptr<NeuralNetwork::ModelBase> layers;
    juce::var exportObject;
};

} // namespace quor::neural
