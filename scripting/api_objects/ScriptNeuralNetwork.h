#pragma once

#include "dsp_library/neural/NeuralNetwork.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/complex_data/VariantBuffer.h"

namespace quor::ScriptingObjects
{

/** "NeuralNetwork" (Engine.createNeuralNetwork): a script's handle on one named network of
    the main controller's holder. Every object and neural node that asks for the same id
    works on the same network, so a model built through one is run by all of them.

    The object only routes script values to the network: building, loading and clearing go
    to the network's own readers (bounded, see NeuralNetwork and neural::ModelJson), whose
    reports never reach the script; they go to the console, so a refused model is not silent.

    process takes one value (one input), an array or a buffer (several inputs) and answers a
    number (one output) or the object's output buffer, the same buffer on every call.

    Threads: script methods on the thread that runs the script. The network guards itself
    (changes under its write lock, inference under a try of its read side: a process while
    another thread changes the model does not run it). The object's two buffers have no
    lock: they belong to the script that holds the object.
*/
class ScriptNeuralNetwork : public ConstScriptingObject
{
public:
    ScriptNeuralNetwork (ProcessorWithScriptingContent* owner, const juce::String& networkId);
    ~ScriptNeuralNetwork() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("NeuralNetwork"); return id; }

    juce::var process (juce::var input);
    void clearModel();
    void build (juce::var modelJSON);
    void reset();
    void loadWeights (juce::var weightData);
    juce::var createModelJSONFromTextFile (juce::var fileObject);
    void loadTensorFlowModel (juce::var modelJSON);
    void loadPytorchModel (juce::var modelJSON);
    juce::var getModelJSON() const;

    /** The shared network (tests, benches). */
    NeuralNetwork* getNetwork() const noexcept { return network.get(); }

private:
    /** New buffers for input and output counts above 1 (the others stay). */
    void refreshBuffers();

    /** The engine's report (empty on success) goes to the console. */
    void reportModelError (const juce::String& call, const juce::String& report) const;

    /** Fills the input buffer from an array of at least nIn values; false for a shorter one. */
    bool fillInputFromArray (const juce::Array<juce::var>& values, int nIn);

    /** The samples to run on: the input buffer (filled from an array) or the given
        buffer's own samples; null when the input does not carry nIn values. */
    const float* resolveInputs (const juce::var& input, int nIn);

    NeuralNetwork::Ptr network;
    VariantBuffer::Ptr inputBuffer, outputBuffer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptNeuralNetwork)
};

} // namespace quor::ScriptingObjects
