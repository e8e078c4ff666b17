// ScriptValueGraph::inspect, the walk behind every check of a value before a recursive walk
// (JSON text, clone, comparison, a server's response, a preset's custom data): it keeps its
// path and the containers it met in room of its own for ordinary values and on the heap
// beyond. Each shape is found on both sides of that room, and an ordinary value is walked
// without an allocation.

#include "scripting_base/builtins/ScriptValueGraph.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

namespace quor::value_graph_shape_tests
{
using Shape = ScriptValueGraph::Shape;

namespace
{
    juce::var array (std::initializer_list<juce::var> elements = {})
    {
        return juce::Array<juce::var> (elements);
    }

    /** n arrays, each holding the next; the innermost is given back in `innermost`. */
    juce::var chain (int n, juce::var& innermost)
    {
        auto outer = array();
        innermost = outer;

        for (int i = 1; i < n; ++i)
        {
            auto next = array();
            innermost.append (next);
            innermost = next;
        }

        return outer;
    }

    juce::var chain (int n)
    {
        juce::var innermost;
        return chain (n, innermost);
    }

    /** An array holding n distinct empty arrays and then the given value. */
    juce::var wide (int n, const juce::var& last)
    {
        auto a = array();

        for (int i = 0; i < n; ++i)
            a.append (array());

        a.append (last);
        return a;
    }
}

TEST (ValueGraphShape, EveryShapeIsFoundWithinItsOwnRoomAndBeyondIt)
{
    // Cycles made here are taken apart at the end, so that the values go.
    std::vector<juce::var> cyclic;

    auto chainBackToItself = [&] (int n)
    {
        juce::var innermost;
        auto outer = chain (n, innermost);
        innermost.append (outer);
        cyclic.push_back (innermost);
        return outer;
    };

    auto arrayHoldingItselfLast = [&] (int widthBefore)
    {
        auto a = wide (widthBefore, juce::var());
        a.getArray()->getReference (widthBefore) = a;
        cyclic.push_back (a);
        return a;
    };

    auto objectHoldingItself = [&]
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("list", array ({ 1, 2 }));
        o->setProperty ("self", juce::var (o.get()));
        cyclic.push_back (juce::var (o.get()));
        return juce::var (o.get());
    };

    auto sharedLevels = [] (int n)
    {
        auto d = array ({ 1 });

        for (int i = 0; i < n; ++i)
            d = array ({ d, d });

        return d;
    };

    // A shared part met again after many others: closed, so no cycle.
    auto sharedAfterMany = [] (int n)
    {
        auto s = array ({ array() });
        auto a = wide (n, s);
        a.append (s);
        return a;
    };

    struct Case { const char* name; juce::var value; int maxDepth; Shape expected; };

    const Case cases[] = {
        { "a number", 5, 10, Shape::acyclic },
        { "a flat array", array ({ 1, 2, 3 }), 1, Shape::acyclic },
        { "a flat array with no depth left", array ({ 1 }), 0, Shape::tooDeep },
        { "10 levels within 10", chain (10), 10, Shape::acyclic },
        { "11 levels past 10", chain (11), 10, Shape::tooDeep },
        { "300 levels within 300", chain (300), 300, Shape::acyclic },
        { "301 levels past 300", chain (301), 300, Shape::tooDeep },
        { "5 levels back to the first", chainBackToItself (5), 100, Shape::cyclic },
        { "200 levels back to the first", chainBackToItself (200), 1000, Shape::cyclic },
        { "an array holding itself after 3 others", arrayHoldingItselfLast (3), 10, Shape::cyclic },
        { "an array holding itself after 500 others", arrayHoldingItselfLast (500), 10, Shape::cyclic },
        { "an object holding itself", objectHoldingItself(), 10, Shape::cyclic },
        { "one array held twice on each of 60 levels", sharedLevels (60), 100, Shape::acyclic },
        { "a shared array met again after 10 others", sharedAfterMany (10), 10, Shape::acyclic },
        { "a shared array met again after 500 others", sharedAfterMany (500), 10, Shape::acyclic },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) ScriptValueGraph::inspect (c.value, c.maxDepth), (int) c.expected) << c.name;

    for (auto& v : cyclic)
        v.getArray() != nullptr ? v.getArray()->clear() : v.getDynamicObject()->clear();
}

TEST (ValueGraphShape, AnOrdinaryValueIsWalkedWithoutAnAllocation)
{
    auto leaf = array ({ 1, 2 });
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("k", array ({ leaf, leaf }));
    const auto value = array ({ chain (20), juce::var (o.get()), wide (30, leaf) });

    Shape shape = Shape::tooDeep;
    int allocations = -1;

    {
        const test::ScopedAllocationCounter counter;
        shape = ScriptValueGraph::inspect (value, 100);
        allocations = counter.getNumAllocations();
    }

    EXPECT_EQ (shape, Shape::acyclic);
    EXPECT_EQ (allocations, 0);
}

} // namespace quor::value_graph_shape_tests
