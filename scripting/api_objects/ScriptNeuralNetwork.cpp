/*
 * Lets a script build, load and run a named neural network, converting script values on the way in
 * and results on the way out. The constructor fetches the network for the id from the main
 * controller, so objects with the same id work on one model. Calls that change the model hand
 * their data to the network, pass its report to the console and, where the input or output count
 * may change, renew this object's buffers. process reads the counts on each call, turns the input
 * into a sample pointer and returns a number for one output or the object's buffer for several.
 */
#include "scripting/api_objects/ScriptNeuralNetwork.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting_base/engine/ScriptTextFile.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
/** A script number as an input sample: infinities, not-a-number and denormals read as 0,
    so one bad value never poisons a recurrent layer's state. */
float toInputSample (const juce::var& v)
{
    // std::isnormal is false for zero as well, which does no harm because the fallback is zero. A
    // value such as 1e-40 is a denormal as a float and becomes 0.
    const auto f = (float) parser_text::toDouble (v);
    return std::isnormal (f) ? f : 0.0f;
}

/** A network that belongs to no controller (an object made without one): never shared. */
NeuralNetwork::Ptr getOrCreateNetwork (ProcessorWithScriptingContent* owner, const juce::String& networkId)
{
    // An Identifier may not be empty, so a missing name becomes "unnamed". With a controller,
    // objects created without a name therefore share one network.
    const juce::Identifier id (networkId.isNotEmpty() ? networkId : juce::String ("unnamed"));

    if (auto* mc = api_owner::getMainController (owner))
        return mc->getNeuralNetworks().getOrCreate (id);

    return new NeuralNetwork (id);
}
} // namespace

ScriptNeuralNetwork::ScriptNeuralNetwork (ProcessorWithScriptingContent* owner, const juce::String& networkId)
    : ConstScriptingObject (owner, 0),
      network (getOrCreateNetwork (owner, networkId))
{
    using N = ScriptNeuralNetwork;
    api_wrapper::add<&N::process> (*this, "process");
    api_wrapper::add<&N::clearModel> (*this, "clearModel");
    api_wrapper::add<&N::build> (*this, "build");
    api_wrapper::add<&N::reset> (*this, "reset");
    api_wrapper::add<&N::loadWeights> (*this, "loadWeights");
    api_wrapper::add<&N::createModelJSONFromTextFile> (*this, "createModelJSONFromTextFile");
    api_wrapper::add<&N::loadTensorFlowModel> (*this, "loadTensorFlowModel");
    api_wrapper::add<&N::loadPytorchModel> (*this, "loadPytorchModel");
    api_wrapper::add<&N::getModelJSON> (*this, "getModelJSON");
}

ScriptNeuralNetwork::~ScriptNeuralNetwork()
{
    // JUCE needs this in the destructor of a weakly referenceable class: weak references read null
    // from here on instead of pointing at a dying object.
    masterReference.clear();
}

//==============================================================================
void ScriptNeuralNetwork::reportModelError (const juce::String& call, const juce::String& report) const
{
    // An empty report means success, so callers can pass the network's answer on without testing
    // it.
    if (report.isNotEmpty())
        reportSoftErrorWithText (ScriptSoftError::Id::scriptText, "NeuralNetwork." + call + ": " + report);
}

// Must run after each call that can change the counts. It makes new buffers instead of resizing,
// so a script that kept the output buffer of an earlier process call still holds valid memory, but
// later results go to the new one. A count of 1 needs no buffer, as process then uses a local
// float.
void ScriptNeuralNetwork::refreshBuffers()
{
    const int nIn = network->getNumInputs();
    const int nOut = network->getNumOutputs();

    if (nIn > 1)
        inputBuffer = new VariantBuffer (nIn);

    if (nOut > 1)
        outputBuffer = new VariantBuffer (nOut);
}

void ScriptNeuralNetwork::clearModel()
{
    network->clearModel();
}

void ScriptNeuralNetwork::build (juce::var modelJSON)
{
    reportModelError ("build", network->build (modelJSON));
    refreshBuffers();
}

void ScriptNeuralNetwork::reset()
{
    network->reset (-1);
}

void ScriptNeuralNetwork::loadWeights (juce::var weightData)
{
    // The weights travel as JSON text on one line with up to 15 decimal places; fewer places would
    // round small weights.
    reportModelError ("loadWeights", network->loadWeights (juce::JSON::toString (weightData, true, 15)));
}

juce::var ScriptNeuralNetwork::createModelJSONFromTextFile (juce::var fileObject)
{
    // Anything but a "File" object gives undefined without a report, while a file that can't be
    // read is reported too.
    auto* file = dynamic_cast<ScriptFile*> (fileObject.getObject());

    if (file == nullptr)
        return juce::var::undefined();

    juce::String text;

    if (auto r = ScriptTextFile::read (file->getFile(), text); r.failed())
    {
        reportModelError ("createModelJSONFromTextFile", r.getErrorMessage());
        return juce::var::undefined();
    }

    juce::var description;

    // A parse error is reported but does not end the call: description, void at first, is returned
    // as the parser left it.
    if (auto r = NeuralNetwork::parseModelText (text, description); r.failed())
        reportModelError ("createModelJSONFromTextFile", r.getErrorMessage());

    return description;
}

void ScriptNeuralNetwork::loadTensorFlowModel (juce::var modelJSON)
{
    reportModelError ("loadTensorFlowModel", network->loadTensorFlowModel (modelJSON));
    refreshBuffers();
}

void ScriptNeuralNetwork::loadPytorchModel (juce::var modelJSON)
{
    reportModelError ("loadPytorchModel", network->loadPytorchModel (modelJSON));
    refreshBuffers();
}

juce::var ScriptNeuralNetwork::getModelJSON() const
{
    auto description = network->getModelJSON();
    return description.isVoid() ? juce::var::undefined() : description;
}

//==============================================================================
bool ScriptNeuralNetwork::fillInputFromArray (const juce::Array<juce::var>& values, int nIn)
{
    // Relies on inputBuffer holding at least nIn samples, which resolveInputs ensures. Longer
    // arrays are accepted: with nIn 3, an array of 5 uses its first three values. A shorter one is
    // refused before a sample is written.
    if (values.size() < nIn)
        return false;

    auto* samples = inputBuffer->getWritePointer();

    for (int i = 0; i < nIn; ++i)
        samples[i] = toInputSample (values.getReference (i));

    return true;
}

const float* ScriptNeuralNetwork::resolveInputs (const juce::var& input, int nIn)
{
    // A model with several inputs that this object did not build (another object or node
    // of the id did) gets its input buffer here.
    if (inputBuffer == nullptr || inputBuffer->size < nIn)
        inputBuffer = new VariantBuffer (nIn);

    if (auto* values = input.getArray())
        return fillInputFromArray (*values, nIn) ? inputBuffer->getReadPointer() : nullptr;

    // A buffer is used in place without a copy, so the pointer is valid only while the input value
    // keeps that buffer alive; process holds it in its own parameter for the whole call.
    if (auto* b = VariantBuffer::fromVar (input); b != nullptr && b->size >= nIn)
        return b->getReadPointer();

    return nullptr;
}

juce::var ScriptNeuralNetwork::process (juce::var input)
{
    const int nIn = network->getNumInputs();
    const int nOut = network->getNumOutputs();

    // With no usable counts the network is not run: the answer is the existing output buffer when
    // several outputs are reported, else 0.
    if (nIn <= 0 || nOut <= 0)
        return nOut > 1 && outputBuffer != nullptr ? juce::var (outputBuffer.get()) : juce::var (0.0);

    // Declared outside the branch because in may point at it until the network has run.
    float single = 0.0f;
    const float* in = nullptr;

    if (nIn == 1)
    {
        single = toInputSample (input);
        in = &single;
    }
    else
    {
        in = resolveInputs (input, nIn);
    }

    if (nOut == 1)
    {
        float out = 0.0f;

        // A refused input leaves out at 0, so a one-output model answers 0.0. With several outputs
        // the buffer is returned with the samples it already held.
        if (in != nullptr)
            network->process (0, in, &out);

        return (double) out;
    }

    // Replaced only when too small, so a buffer left from a larger model can be longer than nOut.
    if (outputBuffer == nullptr || outputBuffer->size < nOut)
        outputBuffer = new VariantBuffer (nOut);

    if (in != nullptr)
        network->process (0, in, outputBuffer->getWritePointer());

    return juce::var (outputBuffer.get());
}

} // namespace quor::ScriptingObjects
