#pragma once

#include "scripting_base/api/ApiClass.h"
#include "tools/helpers/SaturatingConversions.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/PooledIdentifier.h"

#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quor::api_wrapper
{

/** Turns a member function of an API object into the wrapper of its argument count.

    register<&Engine::getSampleRate> (*this, "getSampleRate") stores a wrapper that casts
    the object, converts each script value to the declared parameter type with the value's
    own conversion (no type or presence check) and converts the result back:
    - int, int64, double, float, bool, String, var parameters take the value's integer,
      64-bit, number, truth, text conversion or the value unchanged (the integer
      conversions of floating-point numbers saturate: NaN gives 0, numbers past the range
      the nearest end; the number is parser_text::toDouble's, so a text whose digits JUCE's
      reader cannot read safely gives 0);
    - no result gives undefined, float widens to double, a reference-counted object pointer
      becomes an object value, an array an array value.
    The argument count comes from the C++ signature, so a table cannot disagree with the
    method it calls. A fallback wrapper ignores its arguments and returns a fixed value.

    Threads: wrappers run on the thread that runs the script; they hold no state.
*/

/** The fixed results of registered names whose body is not built yet. */
enum class Fallback
{
    undefinedValue, // a method without a result
    voidValue,      // an object factory that built nothing
    falseValue,
    zero,
    minusOne,
    zeroDouble,
    emptyString,
    emptyArray,
    emptyObject
};

juce::var makeFallbackValue (Fallback kind);

// The saturating integer conversions live with the other value helpers.
using quor::toIntSaturating;
using quor::toInt64Saturating;

template <typename T>
T fromVar (const juce::var& v)
{
    using D = std::decay_t<T>;

    if constexpr (std::is_same_v<D, juce::var>)
        return v;
    else if constexpr (std::is_same_v<D, juce::String>)
        return v.toString();
    else if constexpr (std::is_same_v<D, bool>)
        return (bool) v;
    else if constexpr (std::is_same_v<D, float>)
        return (float) parser_text::toDouble (v);
    else if constexpr (std::is_same_v<D, double>)
        return parser_text::toDouble (v);
    else if constexpr (std::is_same_v<D, juce::int64>)
        return toInt64Saturating (v);
    else if constexpr (std::is_same_v<D, int>)
        return toIntSaturating (v);
    else
        static_assert (std::is_same_v<D, void>, "no script conversion for this parameter type");
}

template <typename R>
juce::var toVar (R&& r)
{
    using D = std::decay_t<R>;

    if constexpr (std::is_same_v<D, float>)
        return juce::var ((double) r);
    else if constexpr (std::is_pointer_v<D>)
        return juce::var (static_cast<juce::ReferenceCountedObject*> (r));
    else if constexpr (std::is_same_v<D, juce::Array<juce::var>>)
        return juce::var (std::forward<R> (r));
    else
        return juce::var (std::forward<R> (r));
}

template <typename F>
struct MethodTraits;

template <class C, class R, class... A>
struct MethodTraits<R (C::*) (A...)>
{
    using Class = C;
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
    static constexpr int numArgs = (int) sizeof...(A);
};

template <class C, class R, class... A>
struct MethodTraits<R (C::*) (A...) const> : MethodTraits<R (C::*) (A...)>
{
};

template <auto Method, std::size_t... I>
juce::var invoke (ApiClass* object, const juce::var* args, std::index_sequence<I...>)
{
    using T = MethodTraits<decltype (Method)>;
    using Args = typename T::Args;
    auto* self = static_cast<typename T::Class*> (object);
    juce::ignoreUnused (args);

    if constexpr (std::is_void_v<typename T::Result>)
    {
        (self->*Method) (fromVar<std::tuple_element_t<I, Args>> (args[I])...);
        return juce::var::undefined();
    }
    else
    {
        return toVar ((self->*Method) (fromVar<std::tuple_element_t<I, Args>> (args[I])...));
    }
}

template <auto Method>
juce::var call (ApiClass* o, const juce::var* args)
{
    constexpr int n = MethodTraits<decltype (Method)>::numArgs;
    return invoke<Method> (o, args, std::make_index_sequence<(size_t) n> {});
}

template <auto M> juce::var call0 (ApiClass* o) { return call<M> (o, nullptr); }
template <auto M> juce::var call1 (ApiClass* o, juce::var a) { const juce::var v[] = { a }; return call<M> (o, v); }
template <auto M> juce::var call2 (ApiClass* o, juce::var a, juce::var b) { const juce::var v[] = { a, b }; return call<M> (o, v); }
template <auto M> juce::var call3 (ApiClass* o, juce::var a, juce::var b, juce::var c) { const juce::var v[] = { a, b, c }; return call<M> (o, v); }
template <auto M> juce::var call4 (ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d) { const juce::var v[] = { a, b, c, d }; return call<M> (o, v); }
template <auto M> juce::var call5 (ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d, juce::var e) { const juce::var v[] = { a, b, c, d, e }; return call<M> (o, v); }

/** Registers the member function under the name with the adder of its argument count. */
template <auto Method>
void add (ApiClass& target, const char* name)
{
    constexpr int n = MethodTraits<decltype (Method)>::numArgs;
    static_assert (n <= ApiClass::maxArguments, "API methods take at most five arguments");
    const auto id = pooledIdentifier (name); // made by the thousand: not from JUCE's pool each time

    if constexpr (n == 0) target.addFunction (id, &call0<Method>);
    else if constexpr (n == 1) target.addFunction1 (id, &call1<Method>);
    else if constexpr (n == 2) target.addFunction2 (id, &call2<Method>);
    else if constexpr (n == 3) target.addFunction3 (id, &call3<Method>);
    else if constexpr (n == 4) target.addFunction4 (id, &call4<Method>);
    else target.addFunction5 (id, &call5<Method>);
}

/** Registers a name whose wrapper ignores its arguments and returns the fixed value. Every
    such name is recorded under the object's class (getRegisteredFallbacks), so a check can
    hold them against the list of methods documented to do nothing. */
void addFallback (ApiClass& target, const char* name, int numArguments, Fallback result);

/** "<Class>.<name>" of every name registered through addFallback so far in this process,
    each once, in registration order. Any thread. */
juce::StringArray getRegisteredFallbacks();

/** Whether an object of the class registered the name through addFallback. Any thread. */
bool isRegisteredAsFallback (const juce::String& className, const juce::String& methodName);

/** Registers a name whose subsystem is not built yet: a call raises the one shared script
    error "<Class>.<name> is not available in this build: <what>" (getUnavailableMethodText),
    located at the call; it ends the running callback. The class is the object's name.

    Each distinct (class, name) pair takes one of 256 wrapper slots per argument count, kept
    for the life of the process; registering the same pair again reuses its slot. */
void addUnavailable (ApiClass& target, const char* name, int numArguments, const char* what);

/** Whether an object of the class registered the name through addUnavailable (its calls
    raise the "not available in this build" error). Any thread. */
bool isRegisteredAsUnavailable (const juce::String& className, const juce::String& methodName);

} // namespace quor::api_wrapper
