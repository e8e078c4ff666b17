#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::api_wrapper
{

juce::var makeFallbackValue (Fallback kind)
{
    switch (kind)
    {
        case Fallback::undefinedValue: return juce::var::undefined();
        case Fallback::voidValue:      return {};
        case Fallback::falseValue:     return false;
        case Fallback::zero:           return 0;
        case Fallback::minusOne:       return -1;
        case Fallback::zeroDouble:     return 0.0;
        case Fallback::emptyString:    return juce::String();
        case Fallback::emptyArray:     return juce::Array<juce::var>();
        case Fallback::emptyObject:    return new juce::DynamicObject();
    }

    return juce::var::undefined();
}

namespace
{
template <Fallback K> juce::var fallback0 (ApiClass*) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback1 (ApiClass*, juce::var) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback2 (ApiClass*, juce::var, juce::var) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback3 (ApiClass*, juce::var, juce::var, juce::var) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback4 (ApiClass*, juce::var, juce::var, juce::var, juce::var) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback5 (ApiClass*, juce::var, juce::var, juce::var, juce::var, juce::var) { return makeFallbackValue (K); }

template <Fallback K>
void addOfKind (ApiClass& target, const juce::Identifier& id, int numArguments)
{
    switch (numArguments)
    {
        case 0: target.addFunction (id, &fallback0<K>); break;
        case 1: target.addFunction1 (id, &fallback1<K>); break;
        case 2: target.addFunction2 (id, &fallback2<K>); break;
        case 3: target.addFunction3 (id, &fallback3<K>); break;
        case 4: target.addFunction4 (id, &fallback4<K>); break;
        case 5: target.addFunction5 (id, &fallback5<K>); break;
        default: jassertfalse; break;
    }
}
} // namespace

void addFallback (ApiClass& target, const char* name, int numArguments, Fallback result)
{
    const juce::Identifier id (name);

    switch (result)
    {
        case Fallback::undefinedValue: addOfKind<Fallback::undefinedValue> (target, id, numArguments); break;
        case Fallback::voidValue:      addOfKind<Fallback::voidValue> (target, id, numArguments); break;
        case Fallback::falseValue:     addOfKind<Fallback::falseValue> (target, id, numArguments); break;
        case Fallback::zero:           addOfKind<Fallback::zero> (target, id, numArguments); break;
        case Fallback::minusOne:       addOfKind<Fallback::minusOne> (target, id, numArguments); break;
        case Fallback::zeroDouble:     addOfKind<Fallback::zeroDouble> (target, id, numArguments); break;
        case Fallback::emptyString:    addOfKind<Fallback::emptyString> (target, id, numArguments); break;
        case Fallback::emptyArray:     addOfKind<Fallback::emptyArray> (target, id, numArguments); break;
        case Fallback::emptyObject:    addOfKind<Fallback::emptyObject> (target, id, numArguments); break;
    }
}

} // namespace quor::api_wrapper
