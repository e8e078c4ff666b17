/*
 * Turns script calls into objects and containers of one fixed memory layout, and picks the
 * comparison by which containers find and order elements. The constructor works out the layout
 * once; create and createContainer then check its result, set up memory of that size and keep a
 * counted reference to what they made. setCompareFunction stores one comparator in compareFunction
 * and hands copies to the containers in createdArrays, while a new container gets the current one
 * at creation. A script function is not installed directly: it sits in compareCallback and is
 * reached through DefaultCompare and defaultCompare, which otherwise compare bytes.
 */
#include "scripting_base/builtins/fixobj/Factory.h"

#include "scripting_base/builtins/fixobj/Array.h"
#include "tools/helpers/ScriptSizeLimits.h"

namespace quor::fixobj
{

namespace factory_detail
{
    using V = juce::var;

    // The cast is unchecked: these wrappers may be registered on a Factory alone, as its
    // constructor does.
    Factory& self (ApiClass* o) { return *static_cast<Factory*> (o); }

    V create (ApiClass* o)               { return self (o).create(); }
    V createArray (ApiClass* o, V n)     { return self (o).createArray (toIntSaturating (n)); }
    V createStack (ApiClass* o, V n)     { return self (o).createStack (toIntSaturating (n)); }
    V setCompareFunction (ApiClass* o, V f) { self (o).setCompareFunction (f); return V::undefined(); }

    /** The built-in comparison without a script function: the same memory, or equal bytes
        of two elements of the layout whose first member is firstItem, count as equal; any
        other pair is ordered by object identity. */
    int compareBuiltIn (const LayoutBase::MemoryLayoutItem* firstItem, const ObjectReference& a, const ObjectReference& b) noexcept
    {
        // Two references without memory do not count as equal here; they fall through to the
        // ordering by address.
        if (a.data != nullptr && a.data == b.data)
            return 0;

        // Layout items are shared by pointer between a factory and what it makes, so the address
        // of the first item identifies the layout. firstItem is compared but never dereferenced,
        // which lets it outlive the item it points to.
        const bool sameLayout = ! a.layout.isEmpty() && ! b.layout.isEmpty() && a.layout.getUnchecked (0).get() == firstItem
                                && b.layout.getUnchecked (0).get() == firstItem;

        // The comparison is bitwise, so floats 0.0 and -0.0 differ although they are numerically
        // equal, while two NaNs with the same bits match.
        if (sameLayout && a.data != nullptr && b.data != nullptr && a.elementSize == b.elementSize
            && std::memcmp (a.data, b.data, (size_t) (a.elementSize / 4) * 4) == 0)
            return 0;

        // The addresses of the two reference objects decide, not their contents, so the resulting
        // order says nothing about the values and can change from run to run.
        return &a > &b ? 1 : -1;
    }

    /** The factory's built-in compare function as its arrays hold it: the factory is held
        weakly (an array may outlive it), its first member item only by address. */
    struct DefaultCompare
    {
        int operator() (const ObjectReference& a, const ObjectReference& b) const
        {
            // While the factory lives, the call goes through it so that a script compare function
            // can decide. Afterwards the byte comparison is all that remains.
            if (auto* f = factory.get())
                return static_cast<Factory*> (f)->defaultCompare (a, b);

            return compareBuiltIn (firstItem, a, b);
        }

        juce::WeakReference<LayoutBase> factory;
        const LayoutBase::MemoryLayoutItem* firstItem = nullptr;
    };

    /** The pieces of a comma-separated list, untrimmed ("a, b" gives "a" and " b"). */
    juce::StringArray splitAtCommas (const juce::String& text)
    {
        juce::StringArray pieces;
        int start = 0;

        // Ends after adding the piece behind the last comma, so there is at least one piece, and
        // empty ones are kept: "a,,b" gives "a", "" and "b".
        for (;;)
        {
            const int comma = text.indexOfChar (start, ',');
            pieces.add (text.substring (start, comma < 0 ? text.length() : comma));

            if (comma < 0)
                return pieces;

            start = comma + 1;
        }
    }

    template <typename T>
    Factory::CompareFunction makeNumberComparator (const LayoutBase::MemoryLayoutItem& item)
    {
        // Offset and value count are copied out of the item, so the comparator needs no reference
        // to the layout.
        ObjectReference::NumberComparator<T> c;
        c.offset = item.offset;
        c.numElements = item.numElements;
        return c;
    }

    // The caller must have filled at least N keys. They are copied, so its array may be a local
    // one.
    template <int N>
    Factory::CompareFunction makeMultiComparator (const juce::uint32* keys)
    {
        ObjectReference::MultiComparator<N> c;

        for (int i = 0; i < N; ++i)
            c.keys[(size_t) i] = keys[i];

        return c;
    }
} // namespace factory_detail

//==============================================================================
Factory::Factory (ScriptObjectOwner* owner, const juce::var& prototype)
    : ConstScriptingObject (owner, 1),
      compareCallback (owner, nullptr, juce::var(), 2)
{
    // The allocator has to exist before createLayout, which passes it to each member item.
    allocator = new Allocator();

    addFunction ("create", factory_detail::create);
    addFunction1 ("createArray", factory_detail::createArray);
    addFunction1 ("createStack", factory_detail::createStack);
    addFunction1 ("setCompareFunction", factory_detail::setCompareFunction);
    addConstant ("prototype", prototype);

    // A failure is stored in initialisationResult instead of being thrown; the creating methods
    // test it later.
    layout = createLayout (allocator, prototype, initialisationResult);
    layoutHash = computeLayoutHash (layout);
    // Must follow createLayout, because the default comparison records the address of the first
    // layout item.
    compareFunction = makeDefaultCompare();
}

Factory::~Factory()
{
    // The arrays may outlive the factory: their compare functions hold it weakly.
    createdArrays.clear();
    createdObjects.clear();
}

juce::Identifier Factory::getObjectName() const
{
    static const juce::Identifier id ("FixObjectFactory");
    return id;
}

juce::var Factory::create()
{
    if (initialisationResult.failed())
        return {};

    ObjectReference::Ptr o (new ObjectReference());
    // init writes the default values into the fresh memory, so it needs room for one whole
    // element.
    o->init (this, allocator->allocate (getElementSizeInBytes()));
    // This reference is dropped in the destructor, so an object lives at least as long as its
    // factory even when the script lets go of it.
    createdObjects.add (o);
    return juce::var (o.get());
}

juce::var Factory::createArray (int numElements)
{
    return createContainer<Array> (numElements, "Fixed array");
}

juce::var Factory::createStack (int numElements)
{
    return createContainer<Stack> (numElements, "Fixed stack");
}

// Shared by createArray and createStack. ContainerType must derive from Array to fit into
// createdArrays. The size checks run before anything is allocated, so a refused request leaves no
// trace.
template <class ContainerType>
juce::var Factory::createContainer (int numElements, const char* what)
{
    if (initialisationResult.failed())
        return {};

    const auto length = (juce::int64) juce::jmax (0, numElements);

    // Checking the length first also keeps the products below small: at most 2^20 slots times 2^16
    // bytes is 2^36, far inside 64 bits.
    if (length > maxContainerLength)
        throw juce::String (what) + " size out of range: " + juce::String (length);

    // Counts one reference for the element, one for each member and one more for each value of an
    // array member. A prototype { a: 1, b: [0, 0, 0] } gives 1 + 1 + (1 + 3) = 6, so the limit of
    // 1048576 references allows 174762 elements.
    juce::int64 referencesPerElement = 1;

    for (const auto& item : layout)
        referencesPerElement += 1 + (item->numElements > 1 ? item->numElements : 0);

    if (length * (juce::int64) getElementSizeInBytes() > maxContainerBytes || length * referencesPerElement > maxContainerObjects)
        throw juce::String (what) + " too large: " + juce::String (length) + " elements of " + juce::String ((juce::int64) getElementSizeInBytes())
              + " bytes";

    juce::ReferenceCountedObjectPtr<ContainerType> c (new ContainerType (getOwner(), (int) length));
    c->init (*this);
    c->setCompareFunction (compareFunction);
    // Registering the container is what lets a later setCompareFunction reach it.
    createdArrays.add (c.get());
    return juce::var (c.get());
}

Factory::CompareFunction Factory::makeDefaultCompare()
{
    factory_detail::DefaultCompare c;
    c.factory = this;
    c.firstItem = layout.isEmpty() ? nullptr : layout.getUnchecked (0).get();
    return c;
}

int Factory::defaultCompare (const ObjectReference& a, const ObjectReference& b)
{
    // Without a callable script function the byte comparison at the end decides.
    if (compareCallback.canCallNow())
    {
        // The script may drop the last reference to this factory while it runs.
        const juce::ReferenceCountedObjectPtr<Factory> keepAlive (this);
        // A var holds a non-const object pointer, hence the casts. The script receives the
        // elements themselves, not copies, so what it writes to them stays.
        const juce::var arguments[2] = { juce::var (const_cast<ObjectReference*> (&a)), juce::var (const_cast<ObjectReference*> (&b)) };
        juce::var result;
        const auto r = compareCallback.callSync (arguments, 2, &result);

        // One report per compare function: a sort calls it thousands of times.
        if (r.failed() && ! reportedCompareError)
        {
            reportedCompareError = true;
            raiseScriptError ("compare function: " + r.getErrorMessage());
        }

        return toIntSaturating (result);
    }

    return factory_detail::compareBuiltIn (layout.isEmpty() ? nullptr : layout.getUnchecked (0).get(), a, b);
}

// Strings select member comparators, callable objects become the script callback, and other values
// select the default comparison. A string leaves compareCallback in place, so a later call with
// neither a string nor a function brings the earlier script function back.
void Factory::setCompareFunction (const juce::var& f)
{
    if (f.isString())
    {
        const auto text = f.toString();

        if (text.containsChar (','))
            installMemberListCompare (text);
        else
            installMemberCompare (text);
    }
    else if (dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr)
    {
        compareCallback = WeakCallbackHolder (getOwner(), this, f, 2);
        // Keeps a function alive that the script wrote inline and holds nowhere else.
        compareCallback.holdStrongReference();
        // The new function gets an error report of its own.
        reportedCompareError = false;
        // Needed even though the callback has changed: a member comparator may be installed, and
        // it would never ask the callback.
        compareFunction = makeDefaultCompare();
    }
    else
    {
        // A script function set earlier still decides while it lives.
        compareFunction = makeDefaultCompare();
    }

    // Containers hold their own copies, so a change of compareFunction alone would not reach them.
    for (auto* a : createdArrays)
        a->setCompareFunction (compareFunction);
}

void Factory::installMemberCompare (const juce::String& name)
{
    // The empty name is caught first because juce::Identifier asserts on an empty string.
    auto* item = name.isEmpty() ? nullptr : findItem (juce::Identifier (name));

    if (item == nullptr)
    {
        raiseScriptError ("Can't find property " + name);
        return;
    }

    switch (item->type)
    {
        case Integer: compareFunction = factory_detail::makeNumberComparator<juce::int32> (*item); break;
        case Boolean: compareFunction = factory_detail::makeNumberComparator<bool> (*item); break;
        case Float:   compareFunction = factory_detail::makeNumberComparator<float> (*item); break;
        // An illegal member has no stored value to compare, so the previous comparator stays.
        default:      break;
    }
}

void Factory::installMemberListCompare (const juce::String& list)
{
    constexpr int maxKeys = 4;
    juce::uint32 keys[maxKeys] = {};
    int numKeys = 0;
    bool someUnknown = false, someOutOfRange = false;

    for (const auto& piece : factory_detail::splitAtCommas (list))
    {
        auto* item = piece.isEmpty() ? nullptr : findItem (juce::Identifier (piece));

        if (item == nullptr)
        {
            someUnknown = true;
            continue;
        }

        // A key holds the offset in 16 bits and the value count in 8 bits.
        if (item->offset > 0x7fff || item->numElements > 0xff)
            someOutOfRange = true;
        else if (numKeys < maxKeys)
            keys[numKeys] = ObjectReference::MultiComparator<2>::makeKey (item->offset, item->type, item->numElements);

        // Counts beyond maxKeys on purpose: a fifth member is not stored, but numKeys becomes 5
        // and the switch below ends in its error case.
        ++numKeys;
    }

    if (someUnknown)
        raiseScriptError ("unknown properties: " + list);

    if (numKeys < 2)
        raiseScriptError ("Redundant comma");

    // One such member rejects the whole list. A member that follows 8192 single values starts at
    // byte 32768, just past the largest offset of 32767; an array of 300 values exceeds the count
    // limit of 255.
    if (someOutOfRange)
    {
        raiseScriptError ("A member of " + list + " lies beyond what a member list can compare: use a custom function");
        return;
    }

    // The number of keys is a template argument, so each supported length needs its own case.
    switch (numKeys)
    {
        case 2: compareFunction = factory_detail::makeMultiComparator<2> (keys); break;
        case 3: compareFunction = factory_detail::makeMultiComparator<3> (keys); break;
        case 4: compareFunction = factory_detail::makeMultiComparator<4> (keys); break;
        default: raiseScriptError ("At this point you might want to use a custom function"); break;
    }
}

} // namespace quor::fixobj
