// Small templates of the script interface: delayed safe calls, the depth-first component
// search, the collection of components under a component, and the preferred-size wrapper.

#include "scripting_base/support/ComponentSearch.h"
#include "scripting_base/support/PrefferedSizeWrapper.h"
#include "tools/events/SafeAsyncCall.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace script_interface_template_tests_testfile
{

// Counts its runs. The weak-reference macro lets a pending call find out that its target has been
// deleted.
struct Target
{
    int calls = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
};

TEST (ScriptInterfaceTemplates, DelayedCallsRunOnceAfterTheDelayAndOnlyWhileTheTargetLives)
{
    auto kept = std::make_unique<Target>();
    auto dropped = std::make_unique<Target>();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Stays negative if the call never runs, so the elapsed-time check at the end fails too.
    double ranAfter = -1.0;

    quor::SafeAsyncCall::callWithDelay (*kept, [&] (Target& t) {
        ++t.calls;
        ranAfter = juce::Time::getMillisecondCounterHiRes() - start;
    }, 300);
    quor::SafeAsyncCall::callWithDelay (*dropped, [] (Target& t) { ++t.calls; }, 300);
    // This one has no delay, but it still waits for the message loop, so deleting the target below
    // comes before both of its calls.
    quor::SafeAsyncCall::call (*dropped, [] (Target& t) { ++t.calls; });

    dropped.reset(); // before either call runs
    // A generous bound: on a loaded machine the message loop may be late by seconds.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return kept->calls > 0; }, 20000));
    // Pumping on gives a repeated call to the kept target, or the equally delayed call to the
    // deleted one, time to show up.
    quor::test::pumpMessages (100);

    EXPECT_EQ (kept->calls, 1);
    // The bound lies 20 ms under the requested 300 ms, which leaves room for timer granularity.
    EXPECT_GE (ranAfter, 280.0);
}

// A named component of a type the plain components around it don't have, so a typed search reports
// only these.
struct Edge : juce::ResizableEdgeComponent
{
    Edge (juce::Component* c, const juce::String& name) : juce::ResizableEdgeComponent (c, nullptr, rightEdge) { setName (name); }
};

TEST (ScriptInterfaceTemplates, CallRecursiveVisitsDepthFirstAndStopsAtTheFirstTrue)
{
    // addChildComponent takes no ownership. The edges are declared last and so destroyed first,
    // while the root they point to still exists.
    juce::Component root, a, b, a1;
    Edge e1 (&root, "e1"), e2 (&root, "e2"), e3 (&root, "e3");
    root.addChildComponent (a);
    a.addChildComponent (e1);
    a.addChildComponent (a1);
    a1.addChildComponent (e2);
    root.addChildComponent (b);
    b.addChildComponent (e3);

    juce::StringArray visited;
    // Returning false keeps the search going, so this records every match.
    auto record = [&] (juce::ResizableEdgeComponent* e) { visited.add (e->getName()); return false; };
    EXPECT_FALSE (quor::callRecursive<juce::ResizableEdgeComponent> (&root, record));
    // Depth first reaches e2 inside a1 before e3 inside b; a level-by-level walk would give
    // e1,e3,e2.
    EXPECT_EQ (visited.joinIntoString (","), "e1,e2,e3");

    visited.clear();
    EXPECT_TRUE (quor::callRecursive<juce::ResizableEdgeComponent> (&root, [&] (juce::ResizableEdgeComponent* e) {
        visited.add (e->getName());
        return e->getName() == "e2";
    }));
    EXPECT_EQ (visited.joinIntoString (","), "e1,e2");
    EXPECT_FALSE (quor::callRecursive<juce::ResizableEdgeComponent> (nullptr, record));
}

// The virtual destructor makes the type polymorphic, which a dynamic_cast from it to FakePanel
// needs.
struct FakeComponent
{
    virtual ~FakeComponent() = default;
    juce::String name;
    juce::ValueTree tree;
};

struct FakePanel : FakeComponent {};

TEST (ScriptInterfaceTemplates, ComponentsUnderAComponentInContentOrder)
{
    // Content tree: panel P with child panels P1 and P2 (P2 holds a knob K), and a panel Q
    // beside P. List order differs from tree order on purpose.
    juce::ValueTree content ("ContentProperties");
    juce::ValueTree tp ("Component"), tp1 ("Component"), tp2 ("Component"), tk ("Component"), tq ("Component");
    content.appendChild (tp, nullptr);
    tp.appendChild (tp1, nullptr);
    tp.appendChild (tp2, nullptr);
    tp2.appendChild (tk, nullptr);
    content.appendChild (tq, nullptr);

    FakePanel p, p1, p2, q, noTree;
    FakeComponent k;
    // A ValueTree is a handle to a shared node, so this copy still compares equal to the node
    // inside the content tree.
    p.name = "P"; p.tree = tp;
    p1.name = "P1"; p1.tree = tp1;
    p2.name = "P2"; p2.tree = tp2;
    k.name = "K"; k.tree = tk;
    q.name = "Q"; q.tree = tq;
    // Its tree stays invalid, as for a component with no node in the content.
    noTree.name = "NoTree";

    const std::vector<FakeComponent*> list { &p2, &q, &k, &p, &noTree, &p1 };
    auto treeOf = [] (const FakeComponent* c) { return c->tree; };

    auto names = [] (const auto& found) {
        juce::StringArray s;
        for (auto* c : found)
            s.add (c->name);
        return s.joinIntoString (",");
    };

    // Matches come in list order and include the start component itself. K is left out by its
    // type, Q by its place beside P.
    EXPECT_EQ (names (quor::collectComponentsUnder<FakePanel> (list, &p, treeOf)), "P2,P,P1");
    // With the base type K counts as well, although it lies two levels below P.
    EXPECT_EQ (names (quor::collectComponentsUnder<FakeComponent> (list, &p, treeOf)), "P2,K,P,P1");
    EXPECT_EQ (names (quor::collectComponentsUnder<FakePanel> (list, &k, treeOf)), ""); // K is no panel
    EXPECT_EQ (names (quor::collectComponentsUnder<FakePanel> (list, &q, treeOf)), "Q");
    // An invalid tree matches no other component, so only the start component remains.
    EXPECT_EQ (names (quor::collectComponentsUnder<FakePanel> (list, &noTree, treeOf)), "NoTree");
}

TEST (ScriptInterfaceTemplates, PreferredSizeWrapperGivesItsContentTheWholeArea)
{
    quor::PrefferedSizeWrapper<juce::Label, 200, 100> wrapper (std::make_unique<juce::Label>());
    EXPECT_EQ (wrapper.getPreferredWidth(), 200);
    EXPECT_EQ (wrapper.getPreferredHeight(), 100);
    // The content already fills the preferred size here, before any explicit setSize.
    EXPECT_EQ (wrapper.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (wrapper.getContent()->getParentComponent(), &wrapper);

    wrapper.setSize (321, 45);
    EXPECT_EQ (wrapper.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 321, 45));
}

} // namespace script_interface_template_tests_testfile
