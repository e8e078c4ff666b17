#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/api/ScriptMethodError.h"

#include "scripting_base/builtins/ObjectWithJSONConverter.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/ScriptCallScope.h"
#include "scripting_base/engine/ScriptObject.h"
#include "scripting_base/engine/ScriptStackBudget.h"
#include "tools/helpers/ScriptSizeLimits.h"
#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace quor
{

namespace value_graph
{
    /** The stack a recursive JUCE walk (JSON text, clone, equality) takes per level. */
    static constexpr size_t bytesPerWalkLevel = 2048;
    static constexpr int maximumWalkDepth = 10000;

    static bool isPlainContainer (const juce::var& v)
    {
        return v.isArray() || v.getDynamicObject() != nullptr;
    }

    /** The children of an array or object, in order. */
    template <typename Visitor>
    static void forEachChild (const juce::var& v, Visitor&& visit)
    {
        if (auto* a = v.getArray())
        {
            for (auto& element : *a)
                visit (element);
        }
        else if (auto* o = v.getDynamicObject())
        {
            for (auto& property : o->getProperties())
                visit (property.value);
        }
    }

    /** The identity of a container: its array storage or its object. */
    static const void* identityOf (const juce::var& v)
    {
        if (auto* a = v.getArray())
            return a;

        return v.getObject();
    }

    /** The number of holders of the array a value holds, or -1 when it cannot be read.

        JUCE keeps an array in a reference-counted object whose only member is the array,
        but exposes no count for it. The object's layout is the counted base followed by
        the array; that is checked once against known counts before it is relied on. */
    static bool checkArrayLayout()
    {
        juce::var probe { juce::Array<juce::var>() };
        auto count = [] (const juce::var& x)
        {
            auto* base = reinterpret_cast<const juce::ReferenceCountedObject*> (
                reinterpret_cast<const char*> (x.getArray()) - sizeof (juce::ReferenceCountedObject));
            return base->getReferenceCount();
        };

        const auto one = count (probe);
        juce::var copy (probe);
        const auto two = count (probe);
        return one == 1 && two == 2;
    }

    // Checked when the program starts: the probe allocates, and the first use may come from
    // the audio thread (a script effect's loop), where nothing may allocate or wait on a guard.
    static const bool arrayLayoutMatches = checkArrayLayout();

    static int getArrayUseCount (const juce::var& v)
    {
        if (! arrayLayoutMatches)
            return -1;

        auto* base = reinterpret_cast<const juce::ReferenceCountedObject*> (
            reinterpret_cast<const char*> (v.getArray()) - sizeof (juce::ReferenceCountedObject));
        return base->getReferenceCount();
    }

    /** True when the slot is the only holder of a plain container. */
    static bool isSoleHolder (const juce::var& v)
    {
        if (v.isArray())
            return getArrayUseCount (v) == 1;

        // Only plain objects count (a call's scope object is one), so the exact type test
        // replaces the dynamic_cast.
        auto* o = v.getObject();
        return (ScriptObject::isPlainObject (o) || isExactType<ScriptCallScope> (o)) && o->getReferenceCount() == 1;
    }

    static bool hasContainerChild (const juce::var& v)
    {
        bool found = false;
        forEachChild (v, [&found] (const juce::var& child) { found = found || child.isObject() || child.isArray(); });
        return found;
    }

    /** The containers found and not yet taken apart, last in first out. The first ones are
        kept in room on the caller's stack, so that dropping an ordinary value (a few levels,
        a few containers side by side) allocates nothing, on the audio thread too; only a
        value with more containers pending at once than that room takes heap memory. The
        room is small: the release also runs on threads with small stacks. */
    class PendingContainers
    {
    public:
        static constexpr int inlineRoom = 32;

        PendingContainers() noexcept = default;

        ~PendingContainers()
        {
            while (numInline > 0)
                inlineItem (--numInline).~var();
        }

        void push (juce::var&& v)
        {
            if (numInline < inlineRoom && overflow.empty())
                new (storage + (size_t) numInline++ * sizeof (juce::var)) juce::var (std::move (v));
            else
                overflow.push_back (std::move (v));
        }

        /** Moves the last one pushed into the target (false when none is left). */
        bool pop (juce::var& target)
        {
            if (! overflow.empty())
            {
                target = std::move (overflow.back());
                overflow.pop_back();
                return true;
            }

            if (numInline == 0)
                return false;

            auto& item = inlineItem (--numInline);
            target = std::move (item);
            item.~var();
            return true;
        }

    private:
        juce::var& inlineItem (int i) noexcept
        {
            return *std::launder (reinterpret_cast<juce::var*> (storage + (size_t) i * sizeof (juce::var)));
        }

        alignas (juce::var) unsigned char storage[inlineRoom * sizeof (juce::var)];
        int numInline = 0;
        std::vector<juce::var> overflow; // allocates only once the inline room is full

        JUCE_DECLARE_NON_COPYABLE (PendingContainers)
    };

    /** Moves the children out of a container nobody else holds, so that its destruction
        does not recurse into them. */
    static void detachChildren (juce::var& v, PendingContainers& pending)
    {
        if (auto* a = v.getArray())
        {
            for (auto& element : *a)
                if (element.isObject() || element.isArray())
                    pending.push (std::move (element));

            a->clearQuick();
        }
        else if (auto* o = v.getDynamicObject())
        {
            auto& properties = o->getProperties();

            for (int i = 0; i < properties.size(); ++i)
            {
                auto& value = *properties.getVarPointerAt (i);

                if (value.isObject() || value.isArray())
                    pending.push (std::move (value));
            }

            o->clear();
        }
    }

    static void dismantle (juce::var&& dying)
    {
        if (! isSoleHolder (dying) || ! hasContainerChild (dying))
            return;

        PendingContainers pending;
        pending.push (std::move (dying));
        juce::var item;

        while (pending.pop (item))
        {
            if (isSoleHolder (item))
                detachChildren (item, pending);

            // Emptied (or held elsewhere too): it goes without recursing.
            item = juce::var();
        }
    }
} // namespace value_graph

namespace value_graph
{
    /** A list that keeps its first N items in room of its own and the rest on the heap, so
        that walking an ordinary value (a few levels, a few dozen containers) allocates
        nothing, on the audio thread too. T is trivially copyable. */
    template <typename T, int N>
    class InlineFirstList
    {
    public:
        int size() const noexcept { return numItems; }

        T& operator[] (int i) { return i < N ? room[i] : overflow[(size_t) (i - N)]; }
        T& back()             { return (*this)[numItems - 1]; }

        void push_back (const T& item)
        {
            if (numItems < N)
                room[numItems] = item;
            else
                overflow.push_back (item);

            ++numItems;
        }

        void pop_back()
        {
            if (--numItems >= N)
                overflow.pop_back();
        }

    private:
        T room[N];
        int numItems = 0;
        std::vector<T> overflow;
    };

    /** The containers a walk has met, each open while it is on the walk's path: searched in
        room of its own while there are few, kept in a hash map once there are more. */
    class MetContainers
    {
    public:
        enum class State { unseen, open, closed };

        /** The state of the container before; one not met before is now open. */
        State meet (const void* id)
        {
            if (! map.empty())
            {
                const auto [it, inserted] = map.emplace (id, true);
                return inserted ? State::unseen : (it->second ? State::open : State::closed);
            }

            for (int i = 0; i < numInline; ++i)
                if (room[i].id == id)
                    return room[i].open ? State::open : State::closed;

            if (numInline < inlineRoom)
            {
                room[numInline++] = { id, true };
                return State::unseen;
            }

            for (int i = 0; i < numInline; ++i)
                map.emplace (room[i].id, room[i].open);

            map.emplace (id, true);
            return State::unseen;
        }

        void close (const void* id)
        {
            if (! map.empty())
            {
                map[id] = false;
                return;
            }

            // The one closed is the one opened last of those still open: searched from the end.
            for (int i = numInline; --i >= 0;)
            {
                if (room[i].id == id)
                {
                    room[i].open = false;
                    return;
                }
            }
        }

    private:
        static constexpr int inlineRoom = 64;
        struct Entry { const void* id; bool open; };
        Entry room[inlineRoom];
        int numInline = 0;
        std::unordered_map<const void*, bool> map;
    };

    /** The child at the index of an array or object, or null past its last one. */
    static const juce::var* childAt (const juce::var& v, int index)
    {
        if (auto* a = v.getArray())
            return index < a->size() ? &a->getReference (index) : nullptr;

        if (auto* o = v.getDynamicObject())
            return index < o->getProperties().size() ? o->getProperties().getVarPointerAt (index) : nullptr;

        return nullptr;
    }
} // namespace value_graph

ScriptValueGraph::Shape ScriptValueGraph::inspect (const juce::var& value, int maxDepth)
{
    using namespace value_graph;

    if (! isPlainContainer (value))
        return Shape::acyclic;

    // The containers on the current path, each with the index of its next child. They are
    // read where they are: the value does not change during the call.
    struct Frame
    {
        const juce::var* container;
        int next;
    };

    MetContainers met;
    InlineFirstList<Frame, 32> path;

    auto enter = [&] (const juce::var& v) -> Shape
    {
        switch (met.meet (identityOf (v)))
        {
            case MetContainers::State::open:   return Shape::cyclic;
            case MetContainers::State::closed: return Shape::acyclic;
            case MetContainers::State::unseen: break;
        }

        if (path.size() >= maxDepth)
            return Shape::tooDeep;

        path.push_back ({ &v, 0 });
        return Shape::acyclic;
    };

    if (auto s = enter (value); s != Shape::acyclic)
        return s;

    while (path.size() > 0)
    {
        auto& top = path.back();
        const auto* child = childAt (*top.container, top.next);

        if (child == nullptr)
        {
            met.close (identityOf (*top.container));
            path.pop_back();
            continue;
        }

        ++top.next; // before enter(), whose push may move the frames

        if (isPlainContainer (*child))
            if (auto s = enter (*child); s != Shape::acyclic)
                return s;
    }

    return Shape::acyclic;
}

int ScriptValueGraph::getMaximumWalkDepth() noexcept
{
    const auto levels = ScriptStackBudget::getRemainingBytes() / value_graph::bytesPerWalkLevel;
    return (int) juce::jmin ((size_t) value_graph::maximumWalkDepth, levels);
}

bool ScriptValueGraph::checkWalkable (const juce::var& value, const char* operation)
{
    switch (inspect (value, getMaximumWalkDepth()))
    {
        case Shape::cyclic:  raiseMethodError (ScriptErrorText() << operation << ": the value refers to itself"); return false;
        case Shape::tooDeep: raiseMethodError ("Script nesting too deep"); return false;
        case Shape::acyclic: break;
    }

    return true;
}

namespace value_graph
{
    /** The number of values a clone of the acyclic value holds below it, each place of a
        shared part counted, up to limit + 1: each container is counted once and its count
        kept, so a shared part costs one walk. The value's nesting was checked against the
        walk depth, and a level here takes less stack than a level of JUCE's clone. */
    static juce::int64 countCopiedValues (const juce::var& v, juce::int64 limit,
                                          std::unordered_map<const void*, juce::int64>& counted)
    {
        if (! isPlainContainer (v))
            return 0;

        if (const auto found = counted.find (identityOf (v)); found != counted.end())
            return found->second;

        juce::int64 n = 0;

        forEachChild (v, [&] (const juce::var& child)
        {
            if (n <= limit)
                n = juce::jmin (limit + 1, n + 1 + countCopiedValues (child, limit, counted));
        });

        counted.emplace (identityOf (v), n);
        return n;
    }
} // namespace value_graph

bool ScriptValueGraph::checkCopyable (const juce::var& value, const char* operation)
{
    if (! checkWalkable (value, operation))
        return false;

    std::unordered_map<const void*, juce::int64> counted;

    if (value_graph::countCopiedValues (value, ScriptSizeLimits::arraySize, counted) > ScriptSizeLimits::arraySize)
    {
        raiseMethodError (ScriptErrorText() << operation << ": the copy would hold more than "
                                            << ScriptSizeLimits::arraySize << " values");
        return false;
    }

    return true;
}

namespace value_graph
{
    /** How many values a deep copy makes between two checks of its run's stop. */
    static constexpr int valuesBetweenCopyStopChecks = 4096;

    struct CopyStop
    {
        void countValue()
        {
            if (--valuesUntilCheck > 0)
                return;

            valuesUntilCheck = valuesBetweenCopyStopChecks;
            QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
        }

        int valuesUntilCheck = valuesBetweenCopyStopChecks;
    };

    /** A copy of the object with the same values, for the plain object kinds whose clone() is
        exactly that followed by cloneAllProperties(); null for any other kind. */
    static juce::DynamicObject::Ptr copyOfPlainObject (juce::DynamicObject& o)
    {
        if (isExactType<ScriptObject> (&o))
            return new ScriptObject (static_cast<ScriptObject&> (o));

        if (isExactType<NameIndexedObject> (&o))
            return new NameIndexedObject (static_cast<NameIndexedObject&> (o));

        if (isExactType<juce::DynamicObject> (&o))
            return new juce::DynamicObject (o);

        return nullptr;
    }

    static juce::var copyDeeply (const juce::var& v, CopyStop& stop)
    {
        stop.countValue();

        if (auto* elements = v.getArray())
        {
            juce::Array<juce::var> copy;
            copy.ensureStorageAllocated (elements->size());

            for (const auto& element : *elements)
                copy.add (copyDeeply (element, stop));

            return juce::var (std::move (copy));
        }

        if (auto* o = v.getDynamicObject())
        {
            auto copy = copyOfPlainObject (*o);

            if (copy == nullptr)
                return o->clone().get();

            // In the order cloneAllProperties copies them.
            auto& properties = copy->getProperties();

            for (int i = properties.size(); --i >= 0;)
                if (auto* property = properties.getVarPointerAt (i))
                    *property = copyDeeply (*property, stop);

            return copy.get();
        }

        return v.clone();
    }
} // namespace value_graph

juce::var ScriptValueGraph::copyDeeply (const juce::var& value)
{
    value_graph::CopyStop stop;
    return value_graph::copyDeeply (value, stop);
}

namespace value_graph
{
    /** Whether a long comparison is to end: a quietly stopping run (an audio-thread callback)
        past its budget notes its stop, any other stopped run throws "Execution timed out". */
    static bool comparisonRunStopped()
    {
        if (QuorJavascriptEngine::RunScope::stopInnermostRunIfOverdue())
            return true;

        QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
        return false;
    }
} // namespace value_graph

bool ScriptValueGraph::equals (const juce::var& a, const juce::var& b)
{
    if (! (a.isArray() && b.isArray() && a.getArray() != b.getArray()))
        return parser_text::equals (a, b);

    if (! checkWalkable (a, "Comparison") || ! checkWalkable (b, "Comparison"))
        return false;

    return parser_text::equals (a, b, value_graph::comparisonRunStopped);
}

namespace value_graph
{
    /** The stop checks left to the display comparison running on this thread; the comparison
        asks after every 4096 element pairs. */
    static thread_local int displayStopChecksLeft = 0;

    static bool displayComparisonTooLong() noexcept
    {
        return --displayStopChecksLeft < 0;
    }

    /** parser_text::equals with the stop, where two distinct arrays that hold themselves or
        nest too deep are unequal without being compared. */
    static bool equalsIfWalkable (const juce::var& a, const juce::var& b, bool (*shouldStop)())
    {
        if (! (a.isArray() && b.isArray() && a.getArray() != b.getArray()))
            return parser_text::equals (a, b);

        const auto maxDepth = ScriptValueGraph::getMaximumWalkDepth();
        using Shape = ScriptValueGraph::Shape;

        if (ScriptValueGraph::inspect (a, maxDepth) != Shape::acyclic || ScriptValueGraph::inspect (b, maxDepth) != Shape::acyclic)
            return false;

        return parser_text::equals (a, b, shouldStop);
    }
} // namespace value_graph

bool ScriptValueGraph::equalsWhereWalkable (const juce::var& a, const juce::var& b)
{
    return value_graph::equalsIfWalkable (a, b, value_graph::comparisonRunStopped);
}

bool ScriptValueGraph::equalsForDisplay (const juce::var& a, const juce::var& b)
{
    value_graph::displayStopChecksLeft = (1 << 20) / 4096;
    return value_graph::equalsIfWalkable (a, b, value_graph::displayComparisonTooLong);
}

void ScriptValueGraph::replaceContainer (juce::var& slot, const juce::var& newValue)
{
    auto old = std::move (slot);
    slot = newValue;
    value_graph::dismantle (std::move (old));
}

void ScriptValueGraph::releaseProperties (juce::DynamicObject& object)
{
    releaseValues (object.getProperties());
    object.clear();
}

void ScriptValueGraph::releaseValues (juce::NamedValueSet& values)
{
    for (int i = 0; i < values.size(); ++i)
    {
        auto& v = *values.getVarPointerAt (i);

        // Only containers can nest; plain values go as they are.
        if (v.isObject() || v.isArray())
            release (v);
    }
}

namespace value_graph
{
    /** A container reached by releaseCycles: where it was first seen, and how many of the
        reached values hold it. */
    struct ReachedContainer
    {
        const juce::var* value = nullptr;
        int heldInside = 0;
        bool keptOutside = false;
    };

    /** The holders of the container the value holds, or -1 when they cannot be counted. */
    static int getHolderCount (const juce::var& v)
    {
        if (v.isArray())
            return getArrayUseCount (v);

        return v.getObject()->getReferenceCount();
    }

    /** The children of a container as releaseCycles counts them: its elements or
        properties, and what it keeps as a KeptValues object. */
    template <typename Visitor>
    static void forEachHeldValue (const juce::var& v, Visitor&& visit)
    {
        forEachChild (v, visit);

        if (auto* keeper = dynamic_cast<const ScriptValueGraph::KeptValues*> (v.getObject()))
            keeper->forEachKeptValue (visit);
    }

    /** The walk of releaseCycles from the slots; references to the holder (null for none)
        are not followed. */
    static void releaseCyclesFrom (const void* holderId, const std::vector<const juce::var*>& slots);
} // namespace value_graph

void ScriptValueGraph::releaseCycles (juce::DynamicObject& holder, const std::vector<const juce::var*>& slots)
{
    std::vector<const juce::var*> all;
    all.reserve ((size_t) holder.getProperties().size() + slots.size());

    for (const auto& property : holder.getProperties())
        all.push_back (&property.value);

    all.insert (all.end(), slots.begin(), slots.end());
    value_graph::releaseCyclesFrom (static_cast<const juce::ReferenceCountedObject*> (&holder), all);
}

void ScriptValueGraph::releaseCycles (const std::vector<const juce::var*>& slots)
{
    value_graph::releaseCyclesFrom (nullptr, slots);
}

void value_graph::releaseCyclesFrom (const void* const holderId, const std::vector<const juce::var*>& slots)
{
    std::vector<ReachedContainer> reached;
    std::unordered_map<const void*, size_t> indexOf;
    std::vector<size_t> pending;

    // Every container reached from the holder's properties and the slots, each with the
    // number of reached values that hold it (the walk uses its own stack: nesting is unbounded).
    const auto reach = [&] (const juce::var& v)
    {
        if (! (v.isObject() || v.isArray()))
            return;

        const auto* id = value_graph::identityOf (v);

        if (id == nullptr || id == holderId)
            return;

        const auto [found, isNew] = indexOf.try_emplace (id, reached.size());

        if (isNew)
        {
            reached.push_back ({ &v });
            pending.push_back (found->second);
        }

        ++reached[found->second].heldInside;
    };

    for (const auto* slot : slots)
        reach (*slot);

    while (! pending.empty())
    {
        const auto* v = reached[pending.back()].value;
        pending.pop_back();
        value_graph::forEachHeldValue (*v, reach);
    }

    // A container with a holder outside the reach stays whole, and so does what it reaches.
    for (size_t i = 0; i < reached.size(); ++i)
    {
        if (value_graph::getHolderCount (*reached[i].value) != reached[i].heldInside)
        {
            reached[i].keptOutside = true;
            pending.push_back (i);
        }
    }

    while (! pending.empty())
    {
        const auto* v = reached[pending.back()].value;
        pending.pop_back();

        value_graph::forEachHeldValue (*v, [&] (const juce::var& child)
        {
            if (! (child.isObject() || child.isArray()))
                return;

            const auto found = indexOf.find (value_graph::identityOf (child));

            if (found != indexOf.end() && ! reached[found->second].keptOutside)
            {
                reached[found->second].keptOutside = true;
                pending.push_back (found->second);
            }
        });
    }

    // The rest only the reach holds. Each is held here while all are emptied, so that none
    // goes (and frees what the next one reads) before the last one is done.
    std::vector<juce::var> held;

    for (const auto& r : reached)
        if (! r.keptOutside)
            held.push_back (*r.value);

    for (auto& v : held)
    {
        if (auto* a = v.getArray())
            a->clear();
        else if (auto* o = v.getDynamicObject())
            o->clear();

        if (auto* keeper = dynamic_cast<ScriptValueGraph::KeptValues*> (v.getObject()))
            keeper->releaseKeptValues();
    }
}

juce::var ScriptValueGraph::parseJson (const juce::String& text)
{
    const auto check = parser_text::checkJson (text, getMaximumWalkDepth());

    if (check.fault == parser_text::Outcome::Fault::tooDeep)
    {
        raiseMethodError ("Script nesting too deep");
        return {};
    }

    if (check.fault == parser_text::Outcome::Fault::nulCharacter)
    {
        raiseMethodError ("JSON text can't hold a NUL character (\\u0000)");
        return {};
    }

    juce::var result;

    if (! check.wasOk() || parser_text::readCheckedJson (text, result, ScriptObject::jsonObjects()).failed())
        return {};

    return result;
}

namespace value_graph
{
    /** Collects written text up to the string limit, in storage that grows geometrically
        (a juce::MemoryOutputStream grows by at most 1 MB a step, which copies a long text
        over and over), checking the run now and then. */
    struct BoundedTextStream : public juce::OutputStream
    {
        bool write (const void* data, size_t numBytes) override
        {
            ScriptSizeLimits::checkStringBytes (text.size() + numBytes);

            if ((bytesSinceCheck += numBytes) > checkInterval)
            {
                bytesSinceCheck = 0;
                QuorJavascriptEngine::RunScope::throwIfInnermostRunStopped();
            }

            text.append (static_cast<const char*> (data), numBytes);
            return true;
        }

        bool writeRepeatedByte (juce::uint8 byte, size_t numTimes) override
        {
            ScriptSizeLimits::checkStringBytes (text.size() + numTimes);
            text.append (numTimes, (char) byte);
            return true;
        }

        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return (juce::int64) text.size(); }

        static constexpr size_t checkInterval = 1 << 16;
        size_t bytesSinceCheck = 0;
        std::string text;
    };
}

juce::String ScriptValueGraph::toJsonText (const juce::var& value, const char* operation)
{
    if (! checkWalkable (value, operation))
        return {};

    value_graph::BoundedTextStream out;

    // JUCE's writer knows DynamicObjects only; objects with a writer of their own use it.
    if (auto* converter = dynamic_cast<ObjectWithJSONConverter*> (value.getObject()))
        converter->writeAsJSON (out, 0, false, 15);
    else
        juce::JSON::writeToStream (out, value, false, 15);
    return juce::String::fromUTF8 (out.text.data(), (int) out.text.size());
}

} // namespace quor
