#pragma once

#include "scripting_base/debug/DebugInformation.h"
#include <functional>

namespace quor
{

/** A watch entry over a debuggable object of the engine (an API object, a namespace, an
    inline function, a callback), shown under a name of the engine's choice. Once the
    object is gone it shows empty texts and no children. */
class DebugableObjectInformation : public DebugInformation
{
public:
    DebugableObjectInformation (DebugableObjectBase* objectToShow, const juce::Identifier& entryId, int typeNumber,
                                const juce::Identifier& namespaceId = {}, const juce::String& comment = {});

    juce::String getTextForName() const override;
    juce::String getTextForValue() const override;
    juce::String getTextForDataType() const override;
    int getNumChildElements() const override;
    Ptr getChildElement (int index) override;
    bool isWatchable() const override;
    juce::AttributedString getDescription() const override { return description; }
    DebugableObjectBase* getObject() override { return object.get(); }
    DebugableObjectBase* getActionObject() override { return object.get(); }

    juce::WeakReference<DebugableObjectBase> object;
    const juce::Identifier id, namespaceId;
    juce::AttributedString description;
};

/** A watch entry whose value comes from a function (constants, registers, callback
    parameters). The value is cached: the value text always asks the function again,
    other questions only while the cached value is undefined.

    Children are made on demand: a debuggable object's own children, one per property of
    a plain object, at most 128 per array. */
class LambdaValueInformation : public DebugInformation
{
public:
    using ValueFunction = std::function<juce::var()>;

    LambdaValueInformation (ValueFunction valueFunction, const juce::Identifier& name, const juce::Identifier& namespaceId,
                            int typeNumber, DebugableObjectBase::Location location, const juce::String& comment = {});

    /** Drops the cached value level by level: after a recompile the entry may hold the only
        reference to a script value nested a million deep. */
    ~LambdaValueInformation() override;

    juce::String getTextForName() const override;
    DebugableObjectBase::Location getLocation() const override { return location; }
    juce::String getTextForValue() const override;
    juce::String getTextForDataType() const override;
    juce::String getTextForType() const override { return getTextForDataType(); }
    bool isWatchable() const override { return true; }
    bool isAutocompleteable() const override;
    juce::String getCodeToInsert() const override { return getTextForName(); }
    juce::AttributedString getDescription() const override { return description; }
    DebugableObjectBase* getActionObject() override;
    juce::var getVariantCopy() const override;
    int getNumChildElements() const override;
    Ptr getChildElement (int index) override;

    static constexpr int maxArrayChildren = 128;

    bool hasFixedAutocompleteAnswer = false;
    bool fixedAutocompleteAnswer = true;

private:
    const juce::var& refreshedValue() const;

    ValueFunction function;
    mutable juce::var cachedValue;
    const juce::Identifier name, namespaceId;
    DebugableObjectBase::Location location;
    juce::AttributedString description;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LambdaValueInformation)
};

} // namespace quor
