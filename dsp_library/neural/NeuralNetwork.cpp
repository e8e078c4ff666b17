/*
 * Finds or makes one shared network per id, and exchanges the models inside a network while other
 * threads may be running them. A load takes writerLock, makes one complete model, copies it once
 * per existing instance and hands the list to replaceModels, so a failure on the way returns a
 * report with the old list untouched. writerLock lines up the changes, while lock guards the list
 * itself and is held for writing just during the swap. The list is never empty, so models.front()
 * needs no check.
 */
#include "dsp_library/neural/NeuralNetwork.h"

#include "dsp_library/neural/ModelJson.h"
#include "dsp_library/neural/NeuralLayers.h"
#include "dsp_library/neural/PytorchModelText.h"
#include "dsp_library/neural/TensorFlowModel.h"

namespace quor
{

//==============================================================================
NeuralNetwork::Holder::Holder (ModelFactory f) : defaultFactory (std::move (f)) {}

NeuralNetwork::Ptr NeuralNetwork::Holder::getOrCreate (const juce::Identifier& networkId)
{
    // Held over both the search and the add, so two threads asking for the same new id get the
    // same network. The factory runs under it too.
    const juce::ScopedLock sl (lock);

    for (auto* n : networks)
        if (n->getId() == networkId)
            return n;

    auto factory = defaultFactory;

    // There is no early exit, so when an id was registered twice the later factory wins; an id
    // without a registration keeps the default.
    for (const auto& [factoryId, f] : factories)
        if (factoryId == networkId)
            factory = f;

    Ptr n (new NeuralNetwork (networkId, factory));
    networks.add (n);
    return n;
}

NeuralNetwork::Ptr NeuralNetwork::Holder::get (const juce::Identifier& networkId) const
{
    const juce::ScopedLock sl (lock);

    for (auto* n : networks)
        if (n->getId() == networkId)
            return n;

    return nullptr;
}

// Appends without looking for an older entry of the id. Networks already made keep their models,
// since only getOrCreate reads the factories.
void NeuralNetwork::Holder::registerModelFactory (const juce::Identifier& networkId, ModelFactory f)
{
    const juce::ScopedLock sl (lock);
    factories.emplace_back (networkId, std::move (f));
}

juce::StringArray NeuralNetwork::Holder::getIdList() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray ids;

    for (auto* n : networks)
        ids.add (n->getId().toString());

    return ids;
}

juce::ReferenceCountedArray<NeuralNetwork> NeuralNetwork::Holder::getNetworks() const
{
    const juce::ScopedLock sl (lock);
    return networks;
}

//==============================================================================
namespace
{
// Falls back to an empty model both when the function is unset and when it returns null, so a new
// network starts with exactly one instance.
std::unique_ptr<NeuralNetwork::ModelBase> makeModel (const NeuralNetwork::ModelFactory& f)
{
    if (f)
        if (auto m = f())
            return m;

    return std::make_unique<NeuralNetwork::EmptyModel>();
}

/** An object, or the object a JSON text holds; void otherwise (the reason in error). */
juce::var toObject (const juce::var& value, juce::String& error)
{
    // Only text is parsed; any other value goes back as it came, whatever its type. Callers test
    // error, not the result, to notice a failed parse.
    if (value.isString())
    {
        juce::var parsed;

        if (auto r = neural::ModelJson::parse (value.toString(), parsed); r.failed())
        {
            error = r.getErrorMessage();
            return {};
        }

        return parsed;
    }

    return value;
}
} // namespace

NeuralNetwork::NeuralNetwork (const juce::Identifier& networkId, const ModelFactory& factory)
    : id (networkId), hash (networkId.toString().hashCode())
{
    models.push_back (makeModel (factory));
}

NeuralNetwork::NeuralNetwork (const juce::Identifier& networkId, ModelList m)
    : id (networkId), hash (networkId.toString().hashCode()), models (std::move (m))
{
}

NeuralNetwork::~NeuralNetwork() = default;

NeuralNetwork::ModelList NeuralNetwork::makeCopies (const ModelBase& model, int numCopies)
{
    ModelList list;
    // A count of 0 or less becomes 1, while 4 gives four copies. This keeps the list fit for
    // models.front().
    list.reserve ((size_t) juce::jmax (1, numCopies));

    for (int i = 0; i < juce::jmax (1, numCopies); ++i)
        list.push_back (model.clone());

    return list;
}

NeuralNetwork::Ptr NeuralNetwork::clone (int numInstances) const
{
    ModelList copies;

    {
        // The copies are made under the read side so that the first instance can't be swapped out
        // and freed midway.
        const ReadWriteSpinLock::ScopedReadLock sl (lock);
        copies = makeCopies (*models.front(), numInstances);
    }

    return new NeuralNetwork (id, std::move (copies));
}

int NeuralNetwork::getNumModels() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (lock);
    return (int) models.size();
}

int NeuralNetwork::getNumInputs() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (lock);
    return models.front()->getNumInputs();
}

int NeuralNetwork::getNumOutputs() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (lock);
    return models.front()->getNumOutputs();
}

void NeuralNetwork::process (int index, const float* input, float* output) noexcept
{
    const ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (sl.ok() && juce::isPositiveAndBelow (index, (int) models.size()))
        models[(size_t) index]->process (input, output);
}

void NeuralNetwork::processBlock (int index, float* samples, int numSamples) noexcept
{
    const ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok() || ! juce::isPositiveAndBelow (index, (int) models.size()))
        return;

    auto& m = *models[(size_t) index];

    // Samples go through one value at a time, so a wider model would run past its own sample. An
    // empty model reports 0 for both sizes and is turned away too, leaving the samples unchanged.
    if (m.getNumInputs() != 1 || m.getNumOutputs() != 1)
        return;

    // Input and output are the same address, so a model must have read its input before it writes
    // its output.
    for (int i = 0; i < numSamples; ++i)
        m.process (samples + i, samples + i);
}

void NeuralNetwork::reset (int index) noexcept
{
    const ReadWriteSpinLock::ScopedTryReadLock sl (lock);

    if (! sl.ok())
        return;

    // -1 has to be tested first because the range check below would reject it. Other indices
    // outside the list do nothing.
    if (index == -1)
    {
        for (auto& m : models)
            m->reset();
    }
    else if (juce::isPositiveAndBelow (index, (int) models.size()))
        models[(size_t) index]->reset();
}

void NeuralNetwork::replaceModels (ModelList newModels)
{
    {
        const ReadWriteSpinLock::ScopedWriteLock sl (lock);
        models.swap (newModels);
    }

    // newModels holds the old instances now: freed here, outside the lock.
}

juce::String NeuralNetwork::replaceWithModelOf (const juce::var& input, const ModelMaker& makeModel)
{
    const juce::ScopedLock sl (writerLock);
    juce::String error;
    const auto object = toObject (input, error);

    if (error.isNotEmpty())
        return error;

    auto model = makeModel (object, error);

    if (model == nullptr)
        return error;

    // getNumModels takes and releases the read side while the argument is evaluated, before
    // replaceModels asks for the write side. writerLock keeps the list from changing in between.
    replaceModels (makeCopies (*model, getNumModels()));
    return {};
}

juce::String NeuralNetwork::build (const juce::var& description)
{
    return replaceWithModelOf (description, [] (const juce::var& object, juce::String& error) -> std::unique_ptr<ModelBase>
                               { return neural::LayerModel::build (object, error); });
}

juce::String NeuralNetwork::loadWeights (const juce::String& weightText)
{
    const juce::ScopedLock sl (writerLock);
    juce::String error;
    const auto weights = toObject (juce::var (weightText), error);

    if (error.isNotEmpty())
        return error;

    // The weights go into a copy of the first instance; only a complete load replaces
    // the instances (all of them, with fresh state).
    std::unique_ptr<ModelBase> loaded;

    {
        const ReadWriteSpinLock::ScopedReadLock rl (lock);
        loaded = models.front()->clone();
    }

    if (auto r = loaded->loadWeights (weights); r.failed())
        return r.getErrorMessage();

    replaceModels (makeCopies (*loaded, getNumModels()));
    return {};
}

juce::String NeuralNetwork::loadPytorchModel (const juce::var& modelObject)
{
    const juce::ScopedLock sl (writerLock);
    juce::String error;
    const auto object = toObject (modelObject, error);

    if (error.isNotEmpty())
        return error;

    // build gets a void value unless "layers" is an array; if that yields no report of its own,
    // the fallback text below is returned.
    auto model = neural::LayerModel::build (object.getProperty ("layers", {}).isArray() ? object : juce::var(), error);

    if (model == nullptr)
        return error.isNotEmpty() ? error : juce::String ("The model has no \"layers\"");

    auto weights = object.getProperty ("weights", {});

    // The weights may be JSON text inside the object, so they are parsed separately. A missing
    // entry stays void and goes on to loadWeights.
    if (weights.isString())
        weights = toObject (weights, error);

    if (error.isNotEmpty())
        return error;

    // The weights go into the new model before it is copied, so a refused weight object discards
    // that model and the network keeps its old one.
    if (auto r = model->loadWeights (weights); r.failed())
        return r.getErrorMessage();

    replaceModels (makeCopies (*model, getNumModels()));
    return {};
}

juce::String NeuralNetwork::loadTensorFlowModel (const juce::var& exportObject)
{
    return replaceWithModelOf (exportObject, [] (const juce::var& object, juce::String& error) -> std::unique_ptr<ModelBase>
                               { return neural::TensorFlowModel::create (object, error); });
}

juce::Result NeuralNetwork::parseModelText (const juce::String& text, juce::var& description)
{
    return neural::PytorchModelText::parse (text, description);
}

void NeuralNetwork::clearModel()
{
    const juce::ScopedLock sl (writerLock);
    // The number of instances stays the same, so indices held by callers remain in range. With 0
    // inputs, processBlock then leaves the samples alone.
    const EmptyModel empty;
    replaceModels (makeCopies (empty, getNumModels()));
}

juce::var NeuralNetwork::getModelJSON() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (lock);
    return models.front()->getModelJSON();
}

} // namespace quor
