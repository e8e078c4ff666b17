#pragma once

#include <juce_core/juce_core.h>

namespace quor::neural
{

/** Reads the text that Python prints for a torch.nn.Sequential model into the layer
    description that NeuralNetwork::build takes (NeuralLayers.h):

        Sequential(
          (0): Linear(in_features=1, out_features=8, bias=True)
          (1): Tanh()
          (2): GRU(8, 16, batch_first=True)
        )

    Modules: Linear (with its bias), GRU and LSTM (one layer, one direction, with biases,
    no projection; batch_first and dropout are accepted: they change nothing for one layer
    run step by step), Tanh, Sigmoid and ReLU. The entries must be numbered 0, 1, 2 ... in
    order, as the state_dict names the weights by these numbers ("2.weight_ih_l0").

    Refused with a report naming the line: other modules, nested containers, other options,
    numbers of more than seven digits, texts longer than maxTextLength and more entries
    than the layer model holds. A plain function; any thread but the audio thread.
*/
struct PytorchModelText
{
    static constexpr int maxTextLength = 1 << 20;

    static juce::Result parse (const juce::String& text, juce::var& description);
};

} // namespace quor::neural
