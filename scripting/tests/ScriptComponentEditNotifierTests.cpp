// The interface designer's selection: selection rules, listeners by processor, undoable
// property changes, the selection being emptied by a compilation, and a debug entry's
// double-click selecting a script component.

#include "ScriptProcessorTestSupport.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting_base/debug/DoubleClickSelection.h"
#include "scripting_base/debug/EngineDebugEntries.h"

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

// A component without a script behind it, so the notifier's rules can be tested alone. It owns
// neither its processor nor its parent, and both must outlive it.
struct FakeComponent : public EditableScriptComponent
{
    FakeComponent (Processor* p, FakeComponent* parentComponent = nullptr) : owner (p), parent (parentComponent) {}

    EditableScriptComponent* getParentScriptComponent() const override { return parent; }
    Processor* getOwningProcessor() const override { return owner; }
    // An id that was never set reads as a void var.
    juce::var getScriptProperty (const juce::Identifier& id) const override { return properties[id]; }
    void setScriptProperty (const juce::Identifier& id, const juce::var& v) override { properties.set (id, v); }

    Processor* owner;
    FakeComponent* parent;
    juce::NamedValueSet properties;
};

// Counts the messages that reach one processor's listeners. The inherited constructor takes the
// processor to listen for.
struct CountingListener : public ScriptComponentEditListener
{
    using ScriptComponentEditListener::ScriptComponentEditListener;
    void selectionChanged() override { ++selections; }
    void propertyChanged (EditableScriptComponent*, const juce::Identifier&, const juce::var&) override { ++properties; }
    int selections = 0, properties = 0;
};

TEST (ScriptComponentEditNotifier, SelectionRulesAndListenersByProcessor)
{
    // The controller is declared first and so destroyed last, after the processors and listeners
    // that work with its notifier.
    MainController mc;
    TestScriptProcessor a (&mc, "A"), b (&mc, "B");
    auto& n = mc.getScriptComponentEditNotifier();

    CountingListener showsA (&a), showsB (&b);
    // This listener is destroyed while still registered and without a call to removeListener, so
    // the notifier has to notice by itself that it has gone.
    auto dead = std::make_unique<CountingListener> (&a);
    n.addListener (&showsA);
    n.addListener (&showsB);
    n.addListener (dead.get());
    dead.reset();

    FakeComponent::Ptr panel (new FakeComponent (&a));
    // FakeComponent inherits its Ptr type from the base, so the parent has to be cast back for the
    // constructor.
    FakeComponent::Ptr child1 (new FakeComponent (&a, static_cast<FakeComponent*> (panel.get())));
    FakeComponent::Ptr child2 (new FakeComponent (&a, static_cast<FakeComponent*> (panel.get())));

    n.addToSelection (child1.get());
    n.addToSelection (child2.get());
    EXPECT_EQ (n.getSelection().size(), 2);
    EXPECT_TRUE (n.isCurrentProcessor (&a));
    // Three listeners were added and one was destroyed before any message went out, which leaves
    // showsA and showsB.
    EXPECT_EQ (n.getNumListeners(), 2) << "the dead listener was dropped at the first message";

    // The parent replaces its selected children; a child of a selected parent changes nothing.
    n.addToSelection (panel.get());
    ASSERT_EQ (n.getSelection().size(), 1);
    EXPECT_EQ (n.getSelection()[0].get(), panel.get());
    n.addToSelection (child1.get());
    EXPECT_EQ (n.getSelection().size(), 1);

    // One message each for child1, child2 and the panel that replaced them. Adding child1 under
    // its selected parent was the fourth call and sent none.
    EXPECT_EQ (showsA.selections, 3);
    EXPECT_EQ (showsB.selections, 0) << "a listener of another processor hears nothing";

    // Setting an equal selection sends nothing.
    auto same = n.getSelection();
    n.setSelection (same);
    EXPECT_EQ (showsA.selections, 3);
    // setSelection empties the array it is given even when the selection stays the same, so a
    // caller must not read its array afterwards.
    EXPECT_TRUE (same.isEmpty());

    // The panel belongs to processor A, so the change is counted by showsA and not by showsB.
    n.setComponentProperty (panel.get(), "text", "Hello", true);
    EXPECT_EQ (showsA.properties, 1);
    EXPECT_EQ (showsB.properties, 0);
}

TEST (ScriptComponentEditNotifier, UndoablePropertyChangesAndCompilationsClearTheSelection)
{
    MainController mc;
    TestScriptProcessor a (&mc, "A");
    auto& n = mc.getScriptComponentEditNotifier();

    // The pointer is typed to FakeComponent, unlike its Ptr, because the test reads and writes the
    // properties member directly.
    juce::ReferenceCountedObjectPtr<FakeComponent> knob (new FakeComponent (&a));
    // Written straight into the set, past the notifier, so this value is no undo step: it is the
    // state that undo has to bring back.
    knob->properties.set ("x", 10);
    // performUndoablePropertyChange is given no component and acts on the selection, so the knob
    // must be selected first.
    n.selectOnly (knob.get());

    ASSERT_TRUE (n.performUndoablePropertyChange ("x", 42, false));
    EXPECT_EQ (knob->properties["x"], juce::var (42));
    ASSERT_TRUE (n.getUndoManager().undo());
    EXPECT_EQ (knob->properties["x"], juce::var (10));

    a.setScript (makeScript ("var n = 1;\n"));
    // The test's own pointer keeps the knob alive here, so the selection is emptied by the
    // compilation and not by the knob's deletion.
    ASSERT_TRUE (compileAndWait (a).r.wasOk());
    EXPECT_TRUE (n.getSelection().isEmpty());
}

// Every kind of engine entry that the watch table shows: an entry over an interface component
// (as an object or as a variable's value) selects that component alone for editing, through
// its edit handle, which keeps the component's parent for the selection rules; an entry of a
// plain value or of another debuggable object, and any entry inside a component that blocks the
// selection (a panel connected to one processor), changes nothing.
TEST (ScriptComponentEditNotifier, DebugEntryDoubleClickSelectsTheScriptComponent)
{
    // Inner is created at the top level and becomes a child of Panel1 through its
    // "parentComponent" property.
    InterfaceScript s ("const var knob = Content.addKnob(\"Knob1\", 0, 0);\n"
                       "const var panel = Content.addPanel(\"Panel1\", 0, 60);\n"
                       "const var inner = Content.addButton(\"Inner\", 0, 0);\n"
                       "inner.set(\"parentComponent\", \"Panel1\");\n");
    auto* knob = s.content().getComponentWithName ("Knob1");
    auto* panel = s.content().getComponentWithName ("Panel1");
    auto* inner = s.content().getComponentWithName ("Inner");
    ASSERT_TRUE (knob != nullptr && panel != nullptr && inner != nullptr);
    ASSERT_EQ (inner->getParentScriptComponent(), panel);
    // The handles mirror the component tree: the parent of a handle is the handle of the
    // component's parent. The selection rules see only handles here, so they depend on this.
    EXPECT_EQ (inner->getEditHandle()->getParentScriptComponent(), panel->getEditHandle());
    EXPECT_EQ (knob->getEditHandle(), knob->getEditHandle()) << "one handle per component";
    EXPECT_EQ (knob->getEditHandle()->getOwningProcessor(), &s.p);

    // The barrier has no members; its type alone marks it. A double-click is blocked when the
    // notified component is a barrier or sits inside one, and the cases below cover both.
    struct Barrier : public juce::Component, public DoubleClickSelectionBarrier {};
    Barrier barrier;
    juce::Component insideBarrier, free;
    barrier.addChildComponent (insideBarrier);

    DynamicDebugableObjectWrapper otherObject (new juce::DynamicObject(), "Other", "other");

    using Entry = DebugInformationBase::Ptr;
    // The first helper wraps the object itself, the second a function that returns a value when
    // asked. A component must be found either way.
    const auto objectEntry = [] (DebugableObjectBase* o) { return Entry (new DebugableObjectInformation (o, "x", DebugInformation::Variables)); };
    const auto valueEntry = [] (juce::var v) { return Entry (new LambdaValueInformation ([v] { return v; }, "x", {}, DebugInformation::Variables, {})); };

    struct Case
    {
        const char* what;
        Entry entry;
        juce::Component* notified;
        // The names selected after the double-click, joined by "|". As each case starts with
        // Panel1 selected, "Panel1" means that nothing changed.
        juce::String expected;
    };

    // Without a component to notify there is no barrier to find, so the null case still selects
    // Knob1.
    const Case cases[] = {
        { "a component entry", objectEntry (knob), &free, "Knob1" },
        { "a variable holding a component", valueEntry (juce::var (knob)), &free, "Knob1" },
        { "a child component", objectEntry (inner), &free, "Inner" },
        { "nothing to notify", objectEntry (knob), nullptr, "Knob1" },
        { "a plain value", valueEntry (0.5), &free, "Panel1" },
        { "another debuggable object", objectEntry (&otherObject), &free, "Panel1" },
        { "inside a blocking panel", objectEntry (knob), &insideBarrier, "Panel1" },
        { "on the blocking panel", valueEntry (juce::var (knob)), &barrier, "Panel1" },
    };

    auto& n = s.mc.getScriptComponentEditNotifier();

    for (const auto& c : cases)
    {
        // Starting from the panel rather than from nothing tells an untouched selection ("Panel1")
        // from one wrongly emptied (""). It also shows that a successful double-click replaces the
        // old selection instead of adding to it.
        n.selectOnly (panel->getEditHandle());
        // A double-click (2 clicks) whose event names the free component in every case, so the
        // barrier cases can only be decided by the notified component passed beside it.
        juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &free, &free, juce::Time(), {}, juce::Time(), 2, false);
        c.entry->doubleClickCallback (e, c.notified);

        juce::StringArray names;
        // The selection holds edit handles, so each name is read through the handle's component. A
        // handle whose component has gone adds no name.
        for (auto* sel : n.getSelection())
            if (auto* h = dynamic_cast<ScriptComponentEditHandle*> (sel); h != nullptr && h->getComponent() != nullptr)
                names.add (h->getComponent()->getName().toString());

        EXPECT_EQ (names.joinIntoString ("|"), c.expected) << c.what;
    }

    // The last case leaves a handle selected. It is dropped here, before the script fixture and
    // its components are destroyed.
    n.clearSelection (false);
}

} // namespace
