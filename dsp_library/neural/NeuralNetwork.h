#pragma once

#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace quor
{

/** A named neural-network model shared by scripts and nodes: one or more instances of
    one model (each with its own state, so every voice and channel of a node runs its own
    instance), behind a reader-writer lock.

    - build, loadWeights, loadPytorchModel, loadTensorFlowModel and clearModel change the
      model: the new
      instances are made outside the lock (they allocate), swapped in under the write
      side and the old ones freed after it, on the calling thread. A refused description
      or weight text keeps the old model and is answered with a report.
    - process and processBlock take the read side only when it is free (on the audio
      thread they never wait): while a writer holds it the call does nothing. reset takes
      the read side the same way.
    - clone makes a new network of the same id with n copies of the first instance: a
      node's own set of instances, made off the audio thread.

    Thread contract: changes on the message or script thread; inference and reset on any
    thread (the audio thread among them), allocation-free. The instance list is read
    only under the read side.
*/
class NeuralNetwork : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NeuralNetwork>;

    /** One model instance: inference with its own state. */
    struct ModelBase
    {
        virtual ~ModelBase() = default;

        virtual int getNumInputs() const noexcept = 0;
        virtual int getNumOutputs() const noexcept = 0;

        /** One inference step: getNumInputs() values in, getNumOutputs() out. */
        virtual void process (const float* input, float* output) noexcept = 0;
        virtual void reset() noexcept = 0;

        virtual std::unique_ptr<ModelBase> clone() const = 0;

        /** Takes the weights (a parsed weight object); a failure changes nothing. */
        virtual juce::Result loadWeights (const juce::var&) { return juce::Result::fail ("The model has no weights"); }

        /** The description the model was built from (void for an empty model). */
        virtual juce::var getModelJSON() const { return {}; }
    };

    /** A model without layers: no inputs, no outputs, does nothing. */
    struct EmptyModel : public ModelBase
    {
        int getNumInputs() const noexcept override { return 0; }
        int getNumOutputs() const noexcept override { return 0; }
        void process (const float*, float*) noexcept override {}
        void reset() noexcept override {}
        std::unique_ptr<ModelBase> clone() const override { return std::make_unique<EmptyModel>(); }
    };

    using ModelFactory = std::function<std::unique_ptr<ModelBase>()>;

    /** The engine's registry of named networks (the main controller owns one).
        Thread contract: any thread except the audio thread; the list is guarded by a
        critical section. */
    class Holder
    {
    public:
        /** The default factory makes empty models (also when none is given). */
        explicit Holder (ModelFactory defaultFactory = {});

        /** The network of the id, made (with the id's factory, else the default one) and
            registered when missing. */
        Ptr getOrCreate (const juce::Identifier& id);

        /** The network of the id, or null. */
        Ptr get (const juce::Identifier& id) const;

        /** The factory used for networks of that id made from now on. */
        void registerModelFactory (const juce::Identifier& id, ModelFactory f);

        juce::StringArray getIdList() const;

        /** A copy of the list of networks. */
        juce::ReferenceCountedArray<NeuralNetwork> getNetworks() const;

    private:
        ModelFactory defaultFactory;
        std::vector<std::pair<juce::Identifier, ModelFactory>> factories;
        juce::ReferenceCountedArray<NeuralNetwork> networks;
        juce::CriticalSection lock;
    };

    /** A network with one instance of the factory's model (an empty one without factory). */
    NeuralNetwork (const juce::Identifier& id, const ModelFactory& factory = {});
    ~NeuralNetwork() override;

    const juce::Identifier& getId() const noexcept { return id; }

    /** The hash of the id (juce::String::hashCode of its text): how run-time targets
        recognise the network. */
    int getRuntimeHash() const noexcept { return hash; }

    /** A new network of this id with numInstances copies of the first instance (at least
        1). Allocates: never on the audio thread. */
    Ptr clone (int numInstances) const;

    int getNumModels() const;
    int getNumInputs() const;
    int getNumOutputs() const;

    /** One step of instance index (see the class comment). */
    void process (int index, const float* input, float* output) noexcept;

    /** numSamples steps of instance index on one-input, one-output models, in place, under
        one try of the read side; nothing for other models or while a writer holds it. */
    void processBlock (int index, float* samples, int numSamples) noexcept;

    /** Resets instance index, or every instance for -1. */
    void reset (int index) noexcept;

    /** Builds a layer model from the description (an object or its JSON text) for every
        instance. The report is empty on success. */
    juce::String build (const juce::var& description);

    /** Loads the weight text (JSON) into every instance. */
    juce::String loadWeights (const juce::String& weightText);

    /** An object with "layers" (the description) and "weights" (the weight object). */
    juce::String loadPytorchModel (const juce::var& modelObject);

    /** Builds a model from a TensorFlow / Keras export (an object or its JSON text; see
        neural::TensorFlowModel) for every instance; getModelJSON then gives the export. A
        refused export keeps the old model. The report is empty on success. */
    juce::String loadTensorFlowModel (const juce::var& exportObject);

    /** The layer description (for build) of the text Python prints for a
        torch.nn.Sequential model (see neural::PytorchModelText); a failure names the line. */
    static juce::Result parseModelText (const juce::String& text, juce::var& description);

    /** Every instance becomes an empty model. */
    void clearModel();

    /** The first instance's description (void for an empty model). */
    juce::var getModelJSON() const;

    quor::ReadWriteSpinLock& getLock() noexcept { return lock; }

private:
    using ModelList = std::vector<std::unique_ptr<ModelBase>>;

    NeuralNetwork (const juce::Identifier& id, ModelList models);

    /** Swaps the list in under the write side; the old list is freed after it. */
    void replaceModels (ModelList newModels);

    /** Makes a model from an object (null with the report in error). */
    using ModelMaker = std::function<std::unique_ptr<ModelBase> (const juce::var& object, juce::String& error)>;

    /** Under the writer lock: the model made from the input (an object or its JSON text),
        copied for every instance; the report (empty on success). */
    juce::String replaceWithModelOf (const juce::var& input, const ModelMaker& makeModel);

    /** numCopies copies of the model (at least one). */
    static ModelList makeCopies (const ModelBase& model, int numCopies);

    const juce::Identifier id;
    const int hash;
    mutable quor::ReadWriteSpinLock lock;
    ModelList models;
    juce::CriticalSection writerLock; // one change at a time

    JUCE_DECLARE_NON_COPYABLE (NeuralNetwork)
};

} // namespace quor
