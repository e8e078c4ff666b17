/*
 * Registers script names that have no working method behind them: a call either returns a fixed
 * value or raises the "not available" error. A wrapper receives nothing but the object and the
 * script arguments, so whatever else it needs is compiled in as a template argument: the kind of
 * result, or the number of a slot in a process-wide table. The two add functions first record the
 * name in their table, then hand the matching wrapper to the target. At call time a fallback
 * wrapper reads no shared state, while an unavailable wrapper looks up its texts by argument count
 * and slot.
 */
#include "scripting/api_objects/ApiMethodWrapper.h"

#include "scripting_base/api/UnavailableMethod.h"

#include <array>
#include <mutex>

namespace quor::api_wrapper
{

// Arrays and objects are made anew on each call, so a script that writes into one result does not
// find its changes in the next. An undefined value and a void one are different states of a
// juce::var, hence the two separate kinds.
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

    // Reached when the number held by the enum matches none of the kinds above.
    return juce::var::undefined();
}

namespace
{
// One template per argument count, because the signature must match the adder it is passed to. The
// kind is a template argument since a wrapper has no place to keep it.
template <Fallback K> juce::var fallback0 (ApiClass*) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback1 (ApiClass*, juce::var) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback2 (ApiClass*, juce::var, juce::var) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback3 (ApiClass*, juce::var, juce::var, juce::var) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback4 (ApiClass*, juce::var, juce::var, juce::var, juce::var) { return makeFallbackValue (K); }
template <Fallback K> juce::var fallback5 (ApiClass*, juce::var, juce::var, juce::var, juce::var, juce::var) { return makeFallbackValue (K); }

// Picks the wrapper and the adder by the same count, so the two cannot drift apart. A count
// outside 0 to 5 asserts in debug builds and adds no function.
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

namespace
{
/** The names registered with a fixed result: appended under the mutex, never removed. */
struct FallbackTable
{
    std::mutex lock;
    // Entries have the form "Class.method"; isRegisteredAsFallback builds the same form for its
    // search, so the two must change together.
    juce::StringArray names;

    static FallbackTable& get()
    {
        // Built on the first call, whichever thread makes it; C++ guarantees a single
        // construction.
        static FallbackTable table;
        return table;
    }
};
} // namespace

juce::StringArray getRegisteredFallbacks()
{
    auto& t = FallbackTable::get();
    const std::lock_guard<std::mutex> sl (t.lock);
    // The copy is made before the guard releases the mutex, so the caller gets a list that later
    // registrations do not touch.
    return t.names;
}

bool isRegisteredAsFallback (const juce::String& className, const juce::String& methodName)
{
    // The match is case-sensitive and copies the whole list first, which suits a check better than
    // a path that runs often.
    return getRegisteredFallbacks().contains (className + "." + methodName);
}

void addFallback (ApiClass& target, const char* name, int numArguments, Fallback result)
{
    const juce::Identifier id (name);

    {
        // The inner block releases the mutex before the target is called, so no code of the target
        // runs under it.
        auto& t = FallbackTable::get();
        const std::lock_guard<std::mutex> sl (t.lock);
        // A second object of the same class registers the same names again; the list still keeps
        // one entry for each.
        t.names.addIfNotAlreadyThere (target.getObjectName().toString() + "." + name);
    }

    // Turns the run-time kind into a compile-time one. A new Fallback value needs a case here and
    // in makeFallbackValue.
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

//==============================================================================
namespace
{
// Also the number of wrappers compiled for each argument count: with counts 0 to 5 that makes 6 x
// 256 = 1536 small functions, so raising it costs code size.
constexpr int maxUnavailablePerCount = 256;

struct UnavailableEntry
{
    juce::String className, methodName, reason;
};

/** The texts of the unavailable wrappers by argument count and slot: written under the mutex
    at registration, never changed afterwards (a slot is read only after its wrapper was handed
    out, which happened after the write). */
struct UnavailableTable
{
    std::mutex lock;
    // Indexed by argument count, then slot. The arrays have a fixed size and never move, so a
    // reference to an entry stays valid while other slots are filled.
    std::array<std::array<UnavailableEntry, maxUnavailablePerCount>, ApiClass::maxArguments + 1> entries;
    // For each count, the slots below this number are filled; it is also the next free slot.
    std::array<int, ApiClass::maxArguments + 1> numUsed {};

    static UnavailableTable& get()
    {
        static UnavailableTable table;
        return table;
    }

    // Searches every argument count, since the caller gives no count.
    bool contains (const juce::String& className, const juce::String& methodName)
    {
        const std::lock_guard<std::mutex> sl (lock);

        for (size_t count = 0; count < entries.size(); ++count)
            for (int i = 0; i < numUsed[count]; ++i)
                if (entries[count][(size_t) i].className == className && entries[count][(size_t) i].methodName == methodName)
                    return true;

        return false;
    }

    /** The slot of the pair (registered on first use); -1 when every slot is taken. */
    int getSlot (int numArguments, const juce::String& className, const juce::String& methodName, const juce::String& reason)
    {
        const std::lock_guard<std::mutex> sl (lock);
        auto& list = entries[(size_t) numArguments];
        auto& n = numUsed[(size_t) numArguments];

        // The pair is looked up within its own argument count, and the first reason stays:
        // registering it again with another text returns the old slot unchanged.
        for (int i = 0; i < n; ++i)
            if (list[(size_t) i].className == className && list[(size_t) i].methodName == methodName)
                return i;

        if (n == maxUnavailablePerCount)
            return -1;

        list[(size_t) n] = { className, methodName, reason };
        // Returns the slot just filled and then counts it: the first pair of a count gets slot 0
        // and leaves the number at 1.
        return n++;
    }
};

/** Raises the slot's error; undefined when the run goes on quietly to its stop. */
juce::var raiseUnavailable (int numArguments, int slot)
{
    // Reads without the mutex. The texts belong to the table, so the raw character pointers passed
    // on below stay valid during the call.
    const auto& e = UnavailableTable::get().entries[(size_t) numArguments][(size_t) slot];
    raiseUnavailableMethod (e.className.toRawUTF8(), e.methodName.toRawUTF8(), e.reason.toRawUTF8());
    return juce::var::undefined();
}

// The digit in the name is the argument count and N the slot; together they address one table
// entry.
template <int N> juce::var unavailable0 (ApiClass*) { return raiseUnavailable (0, N); }
template <int N> juce::var unavailable1 (ApiClass*, juce::var) { return raiseUnavailable (1, N); }
template <int N> juce::var unavailable2 (ApiClass*, juce::var, juce::var) { return raiseUnavailable (2, N); }
template <int N> juce::var unavailable3 (ApiClass*, juce::var, juce::var, juce::var) { return raiseUnavailable (3, N); }
template <int N> juce::var unavailable4 (ApiClass*, juce::var, juce::var, juce::var, juce::var) { return raiseUnavailable (4, N); }
template <int N> juce::var unavailable5 (ApiClass*, juce::var, juce::var, juce::var, juce::var, juce::var) { return raiseUnavailable (5, N); }

// Expands the sequence 0 to 255 into one array per argument count, so position s of an array holds
// the wrapper compiled for slot s. The order of the tuple must follow the argument count, as
// addUnavailable picks the array by it.
template <std::size_t... I>
constexpr auto makeWrappers (std::index_sequence<I...>)
{
    return std::make_tuple (std::array<ApiClass::call0, sizeof...(I)> { &unavailable0<(int) I>... },
                            std::array<ApiClass::call1, sizeof...(I)> { &unavailable1<(int) I>... },
                            std::array<ApiClass::call2, sizeof...(I)> { &unavailable2<(int) I>... },
                            std::array<ApiClass::call3, sizeof...(I)> { &unavailable3<(int) I>... },
                            std::array<ApiClass::call4, sizeof...(I)> { &unavailable4<(int) I>... },
                            std::array<ApiClass::call5, sizeof...(I)> { &unavailable5<(int) I>... });
}

const auto& getWrappers()
{
    static const auto wrappers = makeWrappers (std::make_index_sequence<(size_t) maxUnavailablePerCount> {});
    return wrappers;
}
} // namespace

bool isRegisteredAsUnavailable (const juce::String& className, const juce::String& methodName)
{
    return UnavailableTable::get().contains (className, methodName);
}

void addUnavailable (ApiClass& target, const char* name, int numArguments, const char* what)
{
    // Must come before getSlot, which uses the count as an array index without a check of its own.
    if (! juce::isPositiveAndNotGreaterThan (numArguments, ApiClass::maxArguments))
    {
        jassertfalse;
        return;
    }

    const juce::Identifier id (name);
    const auto slot = UnavailableTable::get().getSlot (numArguments, target.getObjectName().toString(), name, what);

    if (slot < 0)
    {
        jassertfalse; // more unavailable methods than slots: raise maxUnavailablePerCount
        return;
    }

    const auto& w = getWrappers();
    const auto s = (size_t) slot;

    // std::get needs a constant index, hence a switch instead of a look-up. With two arguments and
    // slot 7, std::get<2> (w)[7] is unavailable2<7>, which reads entries[2][7] when called.
    switch (numArguments)
    {
        case 0: target.addFunction (id, std::get<0> (w)[s]); break;
        case 1: target.addFunction1 (id, std::get<1> (w)[s]); break;
        case 2: target.addFunction2 (id, std::get<2> (w)[s]); break;
        case 3: target.addFunction3 (id, std::get<3> (w)[s]); break;
        case 4: target.addFunction4 (id, std::get<4> (w)[s]); break;
        case 5: target.addFunction5 (id, std::get<5> (w)[s]); break;
        default: break;
    }
}

} // namespace quor::api_wrapper
