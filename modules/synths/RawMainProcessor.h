#pragma once

#include "core/processors/MidiProcessor.h"
#include "tools/helpers/RestorableObject.h"

#include <functional>

namespace quor::raw
{

/** A value reached through a getter and a setter function; either may be empty. */
template <typename T>
struct LambdaStorage
{
    std::function<T()> getter;
    std::function<void (T)> setter;
};

/** Storage named by an identifier. */
struct GenericStorage
{
    explicit GenericStorage (const juce::Identifier& storageId) : id (storageId) {}
    virtual ~GenericStorage() = default;

    juce::Identifier id;
};

/** A value of type T that can be read and written. */
template <typename T>
struct Data
{
    virtual ~Data() = default;
    virtual T getValue() const = 0;
    virtual void setValue (T newValue) = 0;
};

/** The main logic of a project written against the compiled-code interface instead of a
    script: a MIDI processor ("Interface") that owns a list of named parameters, each bound
    to a getter and a setter of the project's own code.

    State: exportAsValueTree gives a "Preset" tree with one property per parameter (the
    id as key, the current value); restoreFromValueTree sets every parameter, in list
    order, from the property of its id (a missing property sets 0).

    Thread contract: parameters are registered while the project builds its engine
    (message thread); values are read and written on the thread that saves or loads a
    preset (message or loading thread). The getter and setter are the project's and must
    be safe on that thread.
*/
class MainProcessor : public MidiProcessor
{
public:
    static inline const juce::Identifier typeId { "Interface" };

    /** One named value of the main processor. */
    class ParameterBase : public LambdaStorage<float>,
                          public GenericStorage,
                          public Data<juce::var>,
                          public RestorableObject
    {
    public:
        ParameterBase (const juce::Identifier& parameterId, std::function<float()> getterFunction,
                       std::function<void (float)> setterFunction);

        /** The getter's result as a double, or a void var without a getter. */
        juce::var getValue() const override;

        /** Passes the value as a float to the setter (nothing without one). Values that are
            no number (text, objects, void) or are not finite pass 0. */
        void setValue (juce::var newValue) override;

        /** A "Control" tree with "id" and "value". */
        juce::ValueTree saveToValueTree() const override;

        /** Sets the value of a tree whose "id" is this parameter's; ignores any other. */
        void loadFromValueTree (const juce::ValueTree& v) override;
    };

    MainProcessor (MainController* mc, const juce::String& id);
    ~MainProcessor() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Interface"; }
    juce::String getDescription() const override { return "the main interface"; }

    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    void processQuorEvent (QuorEvent&) override {}

    /** Appends a parameter; the list keeps the registration order. */
    ParameterBase& addParameter (const juce::Identifier& parameterId, std::function<float()> getter,
                                 std::function<void (float)> setter);

    int getNumRawParameters() const noexcept { return parameters.size(); }
    ParameterBase* getRawParameter (int index) const noexcept { return parameters[index]; }

    juce::ValueTree exportAsValueTree() const;
    void restoreFromValueTree (const juce::ValueTree& v);

private:
    juce::OwnedArray<ParameterBase> parameters;
};

} // namespace quor::raw
