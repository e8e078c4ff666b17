/*
 * Answers a watch row's questions either from a weakly held engine object or from a value that a
 * function delivers on request. The object entry checks that its object still exists before
 * forwarding a question to it. The function entry keeps the last value it received: type, child
 * and action questions work from that copy, while the value text fetches a new one and so updates
 * what the others see. Children of plain objects and arrays read through a weak reference to their
 * parent entry, so they follow its refreshed value and turn void once it is deleted.
 */
#include "scripting_base/debug/EngineDebugEntries.h"
#include "scripting_base/builtins/ScriptValueGraph.h"

namespace quor
{

namespace engine_debug_entries_detail
{
    void appendComment (juce::AttributedString& s, const juce::String& comment)
    {
        if (comment.isNotEmpty())
            s.append (comment, juce::Font (13.0f), juce::Colours::white);
    }

    // A null namespace leaves the name alone: "Foo" and "x" give "Foo.x", no namespace and "x"
    // give "x".
    juce::String withNamespace (const juce::Identifier& namespaceId, const juce::String& name)
    {
        return namespaceId.isValid() ? namespaceId.toString() + "." + name : name;
    }
}

//==============================================================================
DebugableObjectInformation::DebugableObjectInformation (DebugableObjectBase* objectToShow, const juce::Identifier& entryId,
                                                        int typeNumber, const juce::Identifier& namespaceId_,
                                                        const juce::String& comment)
    : DebugInformation (typeNumber), object (objectToShow), id (entryId), namespaceId (namespaceId_)
{
    engine_debug_entries_detail::appendComment (description, comment);
}

juce::String DebugableObjectInformation::getTextForName() const
{
    auto* o = object.get();
    const auto name = o != nullptr ? o->getDebugName() : id.toString();
    return engine_debug_entries_detail::withNamespace (namespaceId, name);
}

juce::String DebugableObjectInformation::getTextForValue() const
{
    auto* o = object.get();
    return o != nullptr ? o->getDebugValue() : juce::String();
}

juce::String DebugableObjectInformation::getTextForDataType() const
{
    auto* o = object.get();
    return o != nullptr ? o->getDebugDataType() : juce::String();
}

int DebugableObjectInformation::getNumChildElements() const
{
    auto* o = object.get();
    // An object answers -1 for "no children at all"; clamping turns that into 0, so the result is
    // usable as a loop bound.
    return o != nullptr ? juce::jmax (0, o->getNumChildElements()) : 0;
}

DebugInformationBase::Ptr DebugableObjectInformation::getChildElement (int index)
{
    auto* o = object.get();
    // The object hands out a new raw entry, and Ptr takes the reference that keeps it alive; a
    // null result stays a null Ptr.
    return o != nullptr ? Ptr (o->getChildElement (index)) : Ptr();
}

bool DebugableObjectInformation::isWatchable() const
{
    auto* o = object.get();
    return o != nullptr && o->isWatchable();
}

//==============================================================================
LambdaValueInformation::LambdaValueInformation (ValueFunction valueFunction, const juce::Identifier& name_,
                                                const juce::Identifier& namespaceId_, int typeNumber,
                                                DebugableObjectBase::Location location_, const juce::String& comment)
    : DebugInformation (typeNumber), function (std::move (valueFunction)), name (name_), namespaceId (namespaceId_),
      location (std::move (location_))
{
    // The function already runs during construction, so it must be callable by then; an empty
    // std::function would throw here.
    cachedValue = function();

    // A value that knows its own position overrides the location passed in. Offset 0 counts as
    // unknown and keeps the passed one.
    if (auto* o = getDebugableObject (cachedValue))
        if (o->getLocation().charNumber != 0)
            location = o->getLocation();

    engine_debug_entries_detail::appendComment (description, comment);
}

LambdaValueInformation::~LambdaValueInformation()
{
    ScriptValueGraph::release (cachedValue);
}

const juce::var& LambdaValueInformation::refreshedValue() const
{
    // Only undefined causes another call. A void var, as the child functions below return for a
    // lost parent or property, is not undefined and stays cached until the value text is asked
    // for.
    if (cachedValue.isUndefined())
        cachedValue = function();

    return cachedValue;
}

juce::String LambdaValueInformation::getTextForName() const
{
    return engine_debug_entries_detail::withNamespace (namespaceId, name.toString());
}

juce::String LambdaValueInformation::getTextForValue() const
{
    cachedValue = function();
    return getValueText (cachedValue);
}

juce::String LambdaValueInformation::getTextForDataType() const
{
    return getVarType (refreshedValue());
}

bool LambdaValueInformation::isAutocompleteable() const
{
    // A fixed answer is given without touching the value, so the function isn't called for it.
    return hasFixedAutocompleteAnswer ? fixedAutocompleteAnswer : refreshedValue().isObject();
}

DebugableObjectBase* LambdaValueInformation::getActionObject()
{
    return getDebugableObject (refreshedValue());
}

juce::var LambdaValueInformation::getVariantCopy() const
{
    return refreshedValue();
}

int LambdaValueInformation::getNumChildElements() const
{
    const auto& v = refreshedValue();

    if (auto* o = getDebugableObject (v))
        return juce::jmax (0, o->getNumChildElements());

    if (auto* d = v.getDynamicObject())
        return d->getProperties().size();

    // An array of 500 elements reports 128 children; getChildElement checks its index against this
    // same count, so index 128 gets a blank entry.
    if (auto* a = v.getArray())
        return juce::jmin (a->size(), maxArrayChildren);

    return 0;
}

DebugInformationBase::Ptr LambdaValueInformation::getChildElement (int index)
{
    // The local copy keeps the object or array alive while the child is built, even if cachedValue
    // is replaced meanwhile.
    const auto v = refreshedValue();

    if (auto* o = getDebugableObject (v))
        return o->getChildElement (index);

    juce::WeakReference<LambdaValueInformation> parent (this);

    if (auto* d = v.getDynamicObject())
    {
        const auto propertyId = d->getProperties().getName (index);

        // An index outside the property set yields a null identifier, answered with a blank entry
        // instead of null.
        if (propertyId.isNull())
            return new DebugInformationBase();

        // The property is looked up by name on each call, so the child stays with its property
        // when the parent's value is replaced or its properties change order.
        auto childFunction = [parent, propertyId]() -> juce::var
        {
            if (auto* p = parent.get())
                if (auto* o = p->refreshedValue().getDynamicObject())
                    if (auto* child = o->getProperties().getVarPointer (propertyId))
                        return *child;

            return {};
        };

        // The namespace travels separately and is not part of the name: property "b" of "a" in
        // namespace "N" is named "a.b" and shown as "N.a.b".
        return new LambdaValueInformation (childFunction, juce::Identifier (name.toString() + "." + propertyId.toString()),
                                           namespaceId, type, location);
    }

    if (v.isArray() && juce::isPositiveAndBelow (index, getNumChildElements()))
    {
        // If the array has shrunk below the index by the time of the call, Array's [] returns a
        // default var, so the child turns void.
        auto childFunction = [parent, index]() -> juce::var
        {
            if (auto* p = parent.get())
                if (auto* a = p->refreshedValue().getArray())
                    return (*a)[index];

            return {};
        };

        return new LambdaValueInformation (childFunction, juce::Identifier (name.toString() + "[" + juce::String (index) + "]"),
                                           namespaceId, type, location);
    }

    return new DebugInformationBase();
}

} // namespace quor
