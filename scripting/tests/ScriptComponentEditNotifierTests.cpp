// The interface designer's selection: selection rules, listeners by processor, undoable
// property changes, and the selection being emptied by a compilation.

#include "ScriptProcessorTestSupport.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

struct FakeComponent : public EditableScriptComponent
{
    FakeComponent (Processor* p, FakeComponent* parentComponent = nullptr) : owner (p), parent (parentComponent) {}

    EditableScriptComponent* getParentScriptComponent() const override { return parent; }
    Processor* getOwningProcessor() const override { return owner; }
    juce::var getScriptProperty (const juce::Identifier& id) const override { return properties[id]; }
    void setScriptProperty (const juce::Identifier& id, const juce::var& v) override { properties.set (id, v); }

    Processor* owner;
    FakeComponent* parent;
    juce::NamedValueSet properties;
};

struct CountingListener : public ScriptComponentEditListener
{
    using ScriptComponentEditListener::ScriptComponentEditListener;
    void selectionChanged() override { ++selections; }
    void propertyChanged (EditableScriptComponent*, const juce::Identifier&, const juce::var&) override { ++properties; }
    int selections = 0, properties = 0;
};

TEST (ScriptComponentEditNotifier, SelectionRulesAndListenersByProcessor)
{
    MainController mc;
    TestScriptProcessor a (&mc, "A"), b (&mc, "B");
    auto& n = mc.getScriptComponentEditNotifier();

    CountingListener showsA (&a), showsB (&b);
    auto dead = std::make_unique<CountingListener> (&a);
    n.addListener (&showsA);
    n.addListener (&showsB);
    n.addListener (dead.get());
    dead.reset();

    FakeComponent::Ptr panel (new FakeComponent (&a));
    FakeComponent::Ptr child1 (new FakeComponent (&a, static_cast<FakeComponent*> (panel.get())));
    FakeComponent::Ptr child2 (new FakeComponent (&a, static_cast<FakeComponent*> (panel.get())));

    n.addToSelection (child1.get());
    n.addToSelection (child2.get());
    EXPECT_EQ (n.getSelection().size(), 2);
    EXPECT_TRUE (n.isCurrentProcessor (&a));
    EXPECT_EQ (n.getNumListeners(), 2) << "the dead listener was dropped at the first message";

    // The parent replaces its selected children; a child of a selected parent changes nothing.
    n.addToSelection (panel.get());
    ASSERT_EQ (n.getSelection().size(), 1);
    EXPECT_EQ (n.getSelection()[0].get(), panel.get());
    n.addToSelection (child1.get());
    EXPECT_EQ (n.getSelection().size(), 1);

    EXPECT_EQ (showsA.selections, 3);
    EXPECT_EQ (showsB.selections, 0) << "a listener of another processor hears nothing";

    // Setting an equal selection sends nothing.
    auto same = n.getSelection();
    n.setSelection (same);
    EXPECT_EQ (showsA.selections, 3);
    EXPECT_TRUE (same.isEmpty());

    n.setComponentProperty (panel.get(), "text", "Hello", true);
    EXPECT_EQ (showsA.properties, 1);
    EXPECT_EQ (showsB.properties, 0);
}

TEST (ScriptComponentEditNotifier, UndoablePropertyChangesAndCompilationsClearTheSelection)
{
    MainController mc;
    TestScriptProcessor a (&mc, "A");
    auto& n = mc.getScriptComponentEditNotifier();

    juce::ReferenceCountedObjectPtr<FakeComponent> knob (new FakeComponent (&a));
    knob->properties.set ("x", 10);
    n.selectOnly (knob.get());

    ASSERT_TRUE (n.performUndoablePropertyChange ("x", 42, false));
    EXPECT_EQ (knob->properties["x"], juce::var (42));
    ASSERT_TRUE (n.getUndoManager().undo());
    EXPECT_EQ (knob->properties["x"], juce::var (10));

    a.setScript (makeScript ("var n = 1;\n"));
    ASSERT_TRUE (compileAndWait (a).r.wasOk());
    EXPECT_TRUE (n.getSelection().isEmpty());
}

} // namespace
