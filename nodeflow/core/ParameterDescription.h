#pragma once

#include "nodeflow/core/InvertibleParameterRange.h"

namespace nodeflow
{

/** One parameter of a compiled node as the node describes it to its host:
    position, name, range, default, the callback that sets it on the node object,
    and the names of the values of a choice parameter.

    A value record copied freely; lists of it are kept sorted by index, ties by
    name. The name is a fixed 32-byte field so the record can cross the boundary
    of a loaded library of compiled nodes.
*/
struct ParameterDescription
{
    /** Sets the parameter on the compiled object: a plain function and the object
        address. The call is made on whatever thread changes the parameter (the
        audio thread among them), so the function must not allocate or lock. */
    struct Callback
    {
        using Function = void (*) (void* object, double value);

        void set (void* newObject, Function newFunction) noexcept
        {
            object = newObject;
            function = newFunction;
        }

        /** Binds a member function `void (T::*)(double)` of the object. */
        template <auto Method, typename T>
        void bind (T& newObject) noexcept
        {
            set (&newObject, [] (void* o, double v) { (static_cast<T*> (o)->*Method) (v); });
        }

        void clear() noexcept { set (nullptr, nullptr); }

        bool isSet() const noexcept { return object != nullptr && function != nullptr; }

        /** Does nothing unless both object and function are set. */
        void call (double value) const noexcept
        {
            if (isSet())
                function (object, value);
        }

        void* object = nullptr;
        Function function = nullptr;
    };

    /** Index -1, no name, range 0..1, default 0, skew 1, continuous, not inverted. */
    ParameterDescription();

    /** As above with the name; hasName tells whether the given name was not empty
        (also when it was too long to be kept). */
    explicit ParameterDescription (const juce::String& name);

    ParameterDescription (const juce::String& name, const InvertibleParameterRange& range);

    /** Reads a "Parameter" tree: index = its position in the parent, "ID", the
        node-tree range and "Value" as the default. hasName = the name was kept. */
    explicit ParameterDescription (const juce::ValueTree& parameterTree);

    /** Keeps a non-empty name of fewer than 32 UTF-8 bytes and returns true; any
        other name leaves the field as it was and returns false. */
    bool setName (const juce::String& newName);

    juce::String getName() const { return juce::String::fromUTF8 (name); }

    /** Stores the names; two or more also make the range 0..count-1 with step 1. */
    void setValueNames (const juce::StringArray& names);

    /** The skew that puts the value in the middle of the range. */
    void setSkewForCentre (double centreValue);

    InvertibleParameterRange getRange() const;
    void setRange (const InvertibleParameterRange& range);

    /** A "Parameter" tree: the range, "ID", "Value" and "DefaultValue". */
    juce::ValueTree createValueTree() const;

    /** Sorting order of parameter lists: index, then name. */
    bool operator< (const ParameterDescription& other) const noexcept;

    int index = -1;
    char name[32] = {};
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    float interval = 0.0f;
    bool inverted = false;
    bool hasName = false;
    Callback callback;
    juce::StringArray valueNames;
};

using ParameterDataList = juce::Array<ParameterDescription>;

} // namespace nodeflow
