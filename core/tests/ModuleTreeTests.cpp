/*
 * Saves processors to value trees and restores them, to fix the saved format and to show what a
 * damaged tree may and may not change. The round-trip tests load a saved tree into a fresh fixture
 * and compare or save it again. The tests for damaged trees write nodes by hand with makeNode and
 * withChildren, break one detail, and check the children that remain and the reason that was
 * logged. The text tests add the outer layers, a binary tree that is compressed and written as
 * base64. Restored processors belong to their fixture, and replaced ones are deleted later on the
 * message thread.
 */
#include "core/processors/ModuleTree.h"
#include "core/tests/TestProcessors.h"
#include "quor_test/MemoryLimit.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** Root container with attributes, editor states and nested dynamic children:
    Master Chain [FX [Gain1 (bypassed)], Mods, Filter1, Inner [FX, Mods, Gain2]]. */
void buildGoldenTree (TreeFixture& f)
{
    // Attributes, bypass and editor states get values at several depths, so that a level lost on
    // saving or loading shows in the comparison.
    auto& root = *f.root;
    root.setAttribute (0, 0.5f, dispatch::DispatchType::dontDispatch);
    root.setEditorState (Processor::Folded, true);
    root.setEditorState (4, true); // "OverviewFolded"

    // This gain goes into the internal FX chain, while the filter and the inner container below
    // are added to the root itself and so come after FX and Mods.
    auto* fxGain = f.addTo<TestGain> (*root.getInternalChain (0), "Gain1");
    fxGain->setAttribute (0, 0.25f, dispatch::DispatchType::dontDispatch);
    fxGain->setBypassed (true, dispatch::DispatchType::dontDispatch);

    auto* filter = f.addTo<TestFilter> (root, "Filter1");
    filter->setAttribute (0, 1200.0f, dispatch::DispatchType::dontDispatch);
    filter->setAttribute (2, 3.0f, dispatch::DispatchType::dontDispatch);
    filter->setEditorState (Processor::BodyShown, false);

    auto* inner = f.addTo<TestContainer> (root, "Inner");
    inner->setAttribute (0, 0.75f, dispatch::DispatchType::dontDispatch);
    auto* innerGain = f.addTo<TestGain> (*inner, "Gain2");
    innerGain->setAttribute (1, -0.5f, dispatch::DispatchType::dontDispatch);
}

juce::String toXml (const juce::ValueTree& v)
{
    return v.toXmlString();
}
} // namespace

TEST (ModuleTree, FreshProcessorExportsTheBaseKeysInOrder)
{
    TreeFixture f;
    // A processor outside the tree can be saved too. It is declared after the fixture because it
    // uses the fixture's controller and has to go first.
    TestGain g (&f.mc, "Gain");

    const auto v = g.saveToValueTree();
    ASSERT_EQ (v.getType().toString(), "Processor");

    // The base keys come first, then the attributes in index order. The loop compares by position,
    // because looking up names would miss a changed order.
    const juce::StringArray expectedProperties { "Type", "ID", "Bypassed", "Gain", "Balance" };
    ASSERT_EQ (v.getNumProperties(), expectedProperties.size());

    for (int i = 0; i < expectedProperties.size(); ++i)
        EXPECT_EQ (v.getPropertyName (i).toString(), expectedProperties[i]);

    EXPECT_EQ (v["Type"].toString(), "TestGain");
    EXPECT_EQ (v["ID"].toString(), "Gain");
    EXPECT_FALSE ((bool) v["Bypassed"]);

    // Both child trees are written even when there is nothing in them: a processor without
    // children still saves an empty list.
    ASSERT_EQ (v.getNumChildren(), 2);
    const auto states = v.getChild (0);
    EXPECT_EQ (states.getType().toString(), "EditorStates");
    ASSERT_EQ (states.getNumProperties(), 3);
    EXPECT_EQ (states.getPropertyName (0).toString(), "BodyShown");
    EXPECT_EQ (states.getPropertyName (1).toString(), "Visible");
    EXPECT_EQ (states.getPropertyName (2).toString(), "Solo");
    EXPECT_TRUE (states["BodyShown"].isString()); // strings "1"/"0", not bools
    EXPECT_EQ (states["BodyShown"].toString(), "1");
    EXPECT_EQ (states["Solo"].toString(), "0");

    EXPECT_EQ (v.getChild (1).getType().toString(), "ChildProcessors");
    EXPECT_EQ (v.getChild (1).getNumChildren(), 0);
}

TEST (ModuleTree, FoldedIsAppendedAfterSolo)
{
    TreeFixture f;
    TestGain g (&f.mc, "Gain");
    // Only a state that was set gets written: the fresh processor above saves three states and
    // this one four, with the new one last.
    g.setEditorState (Processor::Folded, true);

    const auto states = g.saveToValueTree().getChild (0);
    ASSERT_EQ (states.getNumProperties(), 4);
    EXPECT_EQ (states.getPropertyName (3).toString(), "Folded");
    EXPECT_EQ (states["Folded"].toString(), "1");
}

TEST (ModuleTree, GoldenTreeRoundTripsThroughAFreshTree)
{
    juce::String firstXml;
    juce::ValueTree saved;

    {
        TreeFixture f;
        buildGoldenTree (f);
        saved = f.root->saveToValueTree();
        firstXml = toXml (saved);
    }

    // The fresh root has only its own internal chains, so the load has to create the other
    // processors from the types in the tree.
    TreeFixture fresh;
    fresh.root->loadFromValueTree (saved);
    // The XML text covers property order, values and nesting in one comparison, so a second save
    // has to match the first in all of them.
    EXPECT_EQ (toXml (fresh.root->saveToValueTree()), firstXml);

    auto& root = *fresh.root;
    EXPECT_FLOAT_EQ (root.getAttribute (0), 0.5f);
    // Two internal chains plus the two added children. Internal chains come first, which is why
    // Filter1 has index 2.
    ASSERT_EQ (root.getNumChildProcessors(), 4);
    EXPECT_EQ (root.getChildProcessor (0)->getId(), "FX");
    EXPECT_EQ (root.getChildProcessor (1)->getId(), "Mods");
    EXPECT_EQ (root.getChildProcessor (2)->getId(), "Filter1");
    EXPECT_EQ (root.getChildProcessor (3)->getId(), "Inner");

    auto* fxGain = root.getInternalChain (0)->getChildProcessor (0);
    ASSERT_NE (fxGain, nullptr);
    EXPECT_EQ (fxGain->getType().toString(), "TestGain");
    EXPECT_TRUE (fxGain->isBypassed());
    EXPECT_FLOAT_EQ (fxGain->getAttribute (0), 0.25f);
    // A restored child has to point to the chain that holds it, and not to the root above it.
    EXPECT_EQ (fxGain->getParentProcessor(), root.getInternalChain (0));

    auto* filter = root.getChildProcessor (2);
    EXPECT_FLOAT_EQ (filter->getAttribute (0), 1200.0f);
    EXPECT_FLOAT_EQ (filter->getAttribute (2), 3.0f);
    EXPECT_FALSE (filter->isBypassed());

    auto* inner = root.getChildProcessor (3);
    ASSERT_EQ (inner->getNumChildProcessors(), 3);
    EXPECT_FLOAT_EQ (inner->getAttribute (0), 0.75f);
    EXPECT_FLOAT_EQ (inner->getChildProcessor (2)->getAttribute (1), -0.5f);
    EXPECT_EQ (inner->getChildProcessor (2)->getParentProcessor(), inner);
}

TEST (ModuleTree, RestoringBypassSendsNoSynchronousNotification)
{
    TreeFixture f;
    auto* g = f.addTo<TestGain> (*f.root, "Gain1");

    struct Counter : Processor::BypassListener
    {
        using BypassListener::BypassListener;
        void bypassStateChanged (Processor*, bool) override { ++calls; }
        int calls = 0;
    } listener (f.mc.getRootDispatcher());

    // With synchronous dispatch a notification would arrive inside the load call itself, so the
    // counter can be checked right afterwards without pumping messages.
    ASSERT_TRUE (g->addBypassListener (&listener, dispatch::DispatchType::sync));

    auto v = g->saveToValueTree();
    v.setProperty ("Bypassed", true, nullptr);
    g->loadFromValueTree (v);

    EXPECT_TRUE (g->isBypassed());
    EXPECT_EQ (listener.calls, 0);
}

TEST (ModuleTree, ChainRestoreRebuildsDynamicChildrenFromScratch)
{
    TreeFixture f;
    auto& fx = *f.root->getInternalChain (0);
    f.addTo<TestGain> (fx, "Old");

    // The new child list comes from two free-standing processors. They serve only as a source of
    // saved states; the chain builds its own from them.
    juce::ValueTree children ("ChildProcessors");
    TestGain a (&f.mc, "A");
    TestFilter b (&f.mc, "B");
    a.setAttribute (0, 0.1f, dispatch::DispatchType::dontDispatch);
    b.setAttribute (1, 4.0f, dispatch::DispatchType::dontDispatch);
    children.addChild (a.saveToValueTree(), -1, nullptr);
    children.addChild (b.saveToValueTree(), -1, nullptr);

    auto v = fx.saveToValueTree();
    // The old list has to go first: a lookup by name returns the first match, so a second list of
    // the same type would stay unread.
    v.removeChild (v.getChildWithName ("ChildProcessors"), nullptr);
    v.addChild (children, -1, nullptr);
    fx.loadFromValueTree (v);

    // The restored children replace "Old" instead of joining it, which would give three.
    ASSERT_EQ (fx.getNumChildProcessors(), 2);
    EXPECT_EQ (fx.getChildProcessor (0)->getId(), "A");
    EXPECT_EQ (fx.getChildProcessor (1)->getType().toString(), "TestFilter");
    EXPECT_FLOAT_EQ (fx.getChildProcessor (0)->getAttribute (0), 0.1f);
    EXPECT_FLOAT_EQ (fx.getChildProcessor (1)->getAttribute (1), 4.0f);

    // The old child leaves at once and is deleted later on the message thread.
    EXPECT_EQ (tree_services::getNumPendingDeletions(), 1);
    // Lets the replaced child be deleted while the fixture still exists.
    EXPECT_TRUE (TreeFixture::waitForDeferredDeletions());
}

//==============================================================================
// Damaged and hostile trees

namespace
{
// Has the layout of a saved processor, base keys and both child trees, but no attributes. A test
// adds those it needs or removes a part to damage the node.
juce::ValueTree makeNode (const juce::String& type, const juce::String& id)
{
    juce::ValueTree v ("Processor");
    v.setProperty ("Type", type, nullptr);
    v.setProperty ("ID", id, nullptr);
    v.setProperty ("Bypassed", false, nullptr);
    v.addChild (juce::ValueTree ("EditorStates"), -1, nullptr);
    v.addChild (juce::ValueTree ("ChildProcessors"), -1, nullptr);
    return v;
}

// The node needs a "ChildProcessors" list already, as makeNode gives it. Passing by value copies
// only the handle, so the children are added to the caller's tree too; the return value is there
// for nesting calls. A child must not have another parent yet.
juce::ValueTree withChildren (juce::ValueTree node, std::initializer_list<juce::ValueTree> children)
{
    auto list = node.getChildWithName ("ChildProcessors");

    for (const auto& c : children)
        list.addChild (c, -1, nullptr);

    return node;
}

// Counts internal chains as children, so the lists for a test container begin with "FX" and
// "Mods".
juce::StringArray childIds (Processor& p)
{
    juce::StringArray ids;

    for (int i = 0; i < p.getNumChildProcessors(); ++i)
        ids.add (p.getChildProcessor (i)->getId());

    return ids;
}
} // namespace

TEST (ModuleTreeHostile, DamagedNodesAreSkippedAndTheRestIsRestored)
{
    struct Case
    {
        const char* label;
        juce::ValueTree badNode;
        const char* logged;
    };

    // Type and id are removed altogether in two of the cases, as an empty property is not the same
    // as a missing one. The last text of a case is the reason expected in the log.
    const std::vector<Case> cases {
        { "unknown type", makeNode ("NoSuchModule", "Ghost"), "unknown type" },
        { "missing type", [] { auto n = makeNode ("", "Ghost"); n.removeProperty ("Type", nullptr); return n; }(), "no type" },
        { "not a processor node", juce::ValueTree ("Something"), "not a processor node" },
        { "missing id", [] { auto n = makeNode ("TestGain", ""); n.removeProperty ("ID", nullptr); return n; }(), "no id" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TreeFixture f;
        ScopedLogCapture log;

        auto gain = makeNode ("TestGain", "Gain1");
        gain.setProperty ("Gain", 0.3, nullptr);
        auto filter = makeNode ("TestFilter", "Filter1");
        filter.setProperty ("Q", 2.0, nullptr);

        // The damaged node stands between two good ones. If the load stopped there, Filter1 would
        // be missing; if it merely lost its place, Filter1 would get the wrong values.
        auto tree = withChildren (makeNode ("TestContainer", "Master Chain"),
                                  { makeNode ("TestChain", "FX"), makeNode ("TestChain", "Mods"), gain, c.badNode, filter });
        f.root->loadFromValueTree (tree);

        EXPECT_EQ (childIds (*f.root), juce::StringArray ({ "FX", "Mods", "Gain1", "Filter1" }));
        EXPECT_FLOAT_EQ (f.root->getChildProcessor (2)->getAttribute (0), 0.3f);
        EXPECT_FLOAT_EQ (f.root->getChildProcessor (3)->getAttribute (1), 2.0f);
        EXPECT_TRUE (log.contains (c.logged)) << log.lines.joinIntoString ("\n");
    }
}

TEST (ModuleTreeHostile, TreeWithoutChildListKeepsDynamicChildren)
{
    TreeFixture f;
    f.addTo<TestGain> (*f.root, "Gain1");

    auto tree = makeNode ("TestContainer", "Master Chain");
    // Without a list the load has no word on the children, so Gain1 stays. The node's own
    // properties are still restored, as the bypass state shows.
    tree.removeChild (tree.getChildWithName ("ChildProcessors"), nullptr);
    tree.setProperty ("Bypassed", true, nullptr);
    f.root->loadFromValueTree (tree);

    EXPECT_TRUE (f.root->isBypassed());
    EXPECT_EQ (childIds (*f.root), juce::StringArray ({ "FX", "Mods", "Gain1" }));
}

TEST (ModuleTreeHostile, RestoreHonoursTheConstrainer)
{
    struct NoFilters : FactoryType::Constrainer
    {
        bool allowType (const juce::Identifier& t) override { return t != juce::Identifier ("TestFilter"); }
        juce::String getDescription() const override { return "No filters"; }
    };

    TreeFixture f;
    ScopedLogCapture log;
    // The rule is set on the factory the root uses to build its children, so it applies to a
    // restored tree as well.
    f.root->getFactoryType()->setConstrainer (new NoFilters());

    auto tree = withChildren (makeNode ("TestContainer", "Master Chain"),
                              { makeNode ("TestFilter", "Filter1"), makeNode ("TestGain", "Gain1") });
    f.root->loadFromValueTree (tree);

    // The tree lists neither FX nor Mods. They remain because the container makes them itself, and
    // only the refused filter is left out.
    EXPECT_EQ (childIds (*f.root), juce::StringArray ({ "FX", "Mods", "Gain1" }));
    EXPECT_TRUE (log.contains ("No filters"));
    EXPECT_TRUE (log.contains ("Filter1"));
}

TEST (ModuleTreeHostile, NodeOfAnotherTypeDoesNotRestoreAnInternalChain)
{
    TreeFixture f;
    ScopedLogCapture log;
    f.addTo<TestGain> (*f.root->getInternalChain (0), "Kept");

    // An "FX" node that claims to be a filter, with children of its own.
    auto fakeFx = withChildren (makeNode ("TestFilter", "FX"), { makeNode ("TestGain", "Intruder") });
    f.root->loadFromValueTree (withChildren (makeNode ("TestContainer", "Master Chain"), { fakeFx }));

    EXPECT_EQ (childIds (*f.root->getInternalChain (0)), juce::StringArray ({ "Kept" }));
    EXPECT_TRUE (log.contains ("does not match"));
}

TEST (ModuleTreeHostile, CopiedIdsRestoreEachChildFromItsOwnNode)
{
    TreeFixture f;

    // Two nodes share one id but hold 0.1 and 0.9. A restore that looked up nodes by id would find
    // the first one twice and give both children 0.1.
    auto first = makeNode ("TestGain", "Twin");
    first.setProperty ("Gain", 0.1, nullptr);
    auto second = makeNode ("TestGain", "Twin");
    second.setProperty ("Gain", 0.9, nullptr);

    f.root->loadFromValueTree (withChildren (makeNode ("TestContainer", "Master Chain"), { first, second }));

    ASSERT_EQ (f.root->getNumChildProcessors(), 4);
    EXPECT_FLOAT_EQ (f.root->getChildProcessor (2)->getAttribute (0), 0.1f);
    EXPECT_FLOAT_EQ (f.root->getChildProcessor (3)->getAttribute (0), 0.9f);
}

TEST (ModuleTreeHostile, DeepNestingIsCutAtTheDepthLimit)
{
    TreeFixture f;
    ScopedLogCapture log;

    // Built from the inside out: each pass wraps the tree so far in another chain, which ends 20
    // wrappers beyond the limit.
    auto tree = makeNode ("TestChain", "Level");

    for (int i = 0; i < module_tree::maxDepth + 20; ++i)
        tree = withChildren (makeNode ("TestChain", "Level"), { tree });

    auto* top = f.addTo<TestChain> (*f.root, "Top");
    top->loadFromValueTree (tree);

    int depth = 0;

    // Each level has a single child, so following the first one measures the restored depth below
    // top.
    for (Processor* p = top; p->getNumChildProcessors() > 0; p = p->getChildProcessor (0))
        ++depth;

    // The lower bound shows that the upper levels were restored and only the rest was cut off.
    // Refusing the whole tree would leave a depth of 0.
    EXPECT_GT (depth, 10);
    EXPECT_LE (depth, module_tree::maxDepth);
    EXPECT_TRUE (log.contains ("nested deeper"));
}

TEST (ModuleTreeHostile, EverySkipIsAlsoAConsoleLineOfTheEngine)
{
    // Every part of a tree that is not restored (a newer preset's unknown module, a damaged
    // node, a refused type, a too deep nesting) is said in the engine's console, where the
    // development tools show it, and not only in the process log.
    struct NoFilters : FactoryType::Constrainer
    {
        bool allowType (const juce::Identifier& t) override { return t != juce::Identifier ("TestFilter"); }
        juce::String getDescription() const override { return "No filters"; }
    };

    // The whole nest is put into a root node here, as this test loads at the root and not into a
    // chain below it.
    const auto deep = [] {
        auto tree = makeNode ("TestChain", "Level");

        for (int i = 0; i < module_tree::maxDepth + 20; ++i)
            tree = withChildren (makeNode ("TestChain", "Level"), { tree });

        return withChildren (makeNode ("TestContainer", "Master Chain"), { tree });
    };

    const auto withChild = [] (juce::ValueTree child) { return withChildren (makeNode ("TestContainer", "Master Chain"), { child }); };

    const struct
    {
        const char* label;
        // A function and not a finished tree, so each case builds its nodes only when it runs.
        std::function<juce::ValueTree()> tree;
        bool constrained;
        const char* said;
    } cases[] = {
        { "newer module", [&] { return withChild (makeNode ("FutureEffect", "Future1")); }, false, "\"Future1\" (Processor of type \"FutureEffect\")" },
        { "missing type", [&] { auto n = makeNode ("", "Ghost"); n.removeProperty ("Type", nullptr); return withChild (n); }, false, "Ghost" },
        { "not a processor node", [&] { return withChild (juce::ValueTree ("Something")); }, false, "not a processor node" },
        { "refused type", [&] { return withChild (makeNode ("TestFilter", "Filter1")); }, true, "No filters" },
        { "type mismatch", [&] { return withChild (withChildren (makeNode ("TestFilter", "FX"), {})); }, false, "does not match" },
        { "deep nesting", deep, false, "nested deeper" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TreeFixture f;
        ScopedLogCapture log;

        // Only the refused type needs the rule; in the other cases the node itself is the reason
        // for the skip.
        if (c.constrained)
            f.root->getFactoryType()->setConstrainer (new NoFilters());

        f.root->loadFromValueTree (c.tree());

        juce::StringArray console;
        // Takes the waiting messages out of the console and keeps their text. The fixture is new
        // for each case, so no lines of an earlier case are among them.
        f.mc.getConsoleHandler().drainConsole ([&console] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
        const auto said = console.joinIntoString ("\n");
        EXPECT_TRUE (said.contains (c.said)) << said;
        // The prefix tells the reader where the message comes from. It is checked at the start of
        // the joined text, so on the first line.
        EXPECT_TRUE (said.startsWith ("Module tree: ")) << said;
        EXPECT_TRUE (log.contains (c.said)) << "still in the process log";
    }
}

TEST (ModuleTreeHostile, HugeAndOddPropertiesAreHarmless)
{
    TreeFixture f;
    auto node = makeNode ("TestGain", "Gain1");
    // A text that is no number reads as 0, which is the gain expected below.
    node.setProperty ("Gain", "not a number", nullptr);
    node.setProperty ("Bypassed", "yes", nullptr);
    // Named like an attribute but known to no processor here; the child still has to be restored.
    node.setProperty ("Attribute99999", 5.0, nullptr);
    node.getChildWithName ("EditorStates").setProperty ("Folded", "maybe", nullptr);

    f.root->loadFromValueTree (withChildren (makeNode ("TestContainer", "Master Chain"), { node }));

    ASSERT_EQ (f.root->getNumChildProcessors(), 3);
    EXPECT_FLOAT_EQ (f.root->getChildProcessor (2)->getAttribute (0), 0.0f);
}

// A restored tree's editor states are saved again through a value tree: they went through an
// XML element and JUCE's conversion of it, which reads a name starting "base64:" as a binary
// value and reserves whatever its count claims, so a state named "base64:x" of "2000000000.A"
// took 2 GB at every save, and one of "-1.A" threw std::bad_alloc out of it.
TEST (ModuleTreeHostile, EditorStatesNamedLikeBinaryValuesSaveAsTheirText)
{
    // The first two claim an impossible size. The third has a small count that would do no harm to
    // memory, so only the comparison of the text can show it being taken for a binary value.
    for (const char* claim : { "2000000000.A", "-1.A", "4.AAAAAA" })
    {
        SCOPED_TRACE (claim);
        TreeFixture f;
        auto root = makeNode ("TestContainer", "Master Chain");
        root.getChildWithName ("EditorStates").setProperty ("base64:x", claim, nullptr);
        f.root->loadFromValueTree (root);

        // The first save runs under a limit of 64 MB, far below the 2 GB the first claim asks for,
        // so a large allocation ends as a failed check and not as a machine out of memory.
        const bool withinMemory = runsWithinMemory (64 * 1024 * 1024, [&] { f.root->saveToValueTree(); });
        EXPECT_TRUE (withinMemory);

        // Saving once more outside the limited run would repeat the allocation, so the remaining
        // checks are skipped.
        if (! withinMemory)
            continue;

        const auto states = f.root->saveToValueTree().getChildWithName ("EditorStates");
        EXPECT_EQ (states["base64:x"].toString(), claim);
        EXPECT_TRUE (states["base64:x"].isString()) << toXml (states);
    }

    // The states of a fresh processor save as before: each as its text.
    TreeFixture f;
    f.root->setEditorState (Processor::Folded, true);
    const auto states = f.root->saveToValueTree().getChildWithName ("EditorStates");
    EXPECT_EQ (states.getNumProperties(), f.root->getEditorStateValues().size());

    // Compares each saved state with the processor's own value. Together with the equal count
    // above, this shows that none is missing, added or changed.
    for (const auto& nv : f.root->getEditorStateValues())
    {
        EXPECT_TRUE (states[nv.name].isString()) << nv.name.toString();
        EXPECT_EQ (states[nv.name].toString(), nv.value.toString()) << nv.name.toString();
    }
}

//==============================================================================
// Text form

TEST (ModuleTreeText, ExportAndImportRestoreTheSameStateAndKeepTheId)
{
    TreeFixture f;
    auto* source = f.addTo<TestFilter> (*f.root, "Source");
    source->setAttribute (0, 440.0f, dispatch::DispatchType::dontDispatch);
    source->setBypassed (true, dispatch::DispatchType::dontDispatch);

    const auto text = exportStateAsBase64 (source->saveToValueTree());
    // The dot separates the byte count from the data in JUCE's own base64 form.
    EXPECT_TRUE (text.containsChar ('.'));

    auto* target = f.addTo<TestFilter> (*f.root, "Target");
    // State moves between processors of one type. The id in the text is passed over, as taking it
    // would leave two processors called "Source" in the same tree.
    ASSERT_TRUE (module_tree::importStateFromBase64 (*target, text).wasOk());

    EXPECT_EQ (target->getId(), "Target");
    EXPECT_TRUE (target->isBypassed());
    EXPECT_FLOAT_EQ (target->getAttribute (0), 440.0f);
}

TEST (ModuleTreeText, TheTextIsZlibCompressedBinaryTree)
{
    TreeFixture f;
    TestGain g (&f.mc, "Gain");
    const auto v = g.saveToValueTree();

    juce::MemoryBlock compressed;
    // Has to be JUCE's reader, since the text begins with a byte count that standard base64 does
    // not have.
    ASSERT_TRUE (compressed.fromBase64Encoding (exportStateAsBase64 (v)));

    // RFC 1950: CMF 0x78 (deflate, 32K window); the header checksum divides by 31.
    ASSERT_GE (compressed.getSize(), 2u);
    const auto cmf = (uint8_t) compressed[0];
    const auto flg = (uint8_t) compressed[1];
    EXPECT_EQ (cmf, 0x78);
    // Both bytes together form one big-endian number. The header 0x78 0xDA, for example, is 30938
    // = 31 * 998.
    EXPECT_EQ (((cmf << 8) | flg) % 31, 0);

    // JUCE's own reader has to accept the data, so the format holds no private framing.
    // isEquivalentTo compares content, as the tree read back is a different object.
    EXPECT_TRUE (juce::ValueTree::readFromGZIPData (compressed.getData(), compressed.getSize()).isEquivalentTo (v));
}

TEST (ModuleTreeText, ImportRefusesOtherTypesAndDamagedText)
{
    TreeFixture f;
    auto* gain = f.addTo<TestGain> (*f.root, "Gain1");
    // 0.7 is the mark that has to survive each case. The same processor is used throughout, so a
    // half-finished import would show up.
    gain->setAttribute (0, 0.7f, dispatch::DispatchType::dontDispatch);

    TestFilter filter (&f.mc, "Filter");
    const auto filterText = exportStateAsBase64 (filter.saveToValueTree());

    // Gives a base64 text that is well formed but whose bytes are no compressed stream, so it gets
    // past the first stage and has to fail at the next.
    juce::MemoryOutputStream garbage;
    garbage.writeString ("not a tree at all");

    struct Case { const char* label; juce::String text; const char* message; };
    // The truncated text keeps the full byte count in front of half the data, so count and content
    // no longer agree. The first case is a sound text of another type and gets a message of its
    // own.
    const std::vector<Case> cases {
        { "another type", filterText, "not \"TestGain\"" },
        { "empty", {}, "can't be read" },
        { "not base64", "12.%%%%", "can't be read" },
        { "negative byte count", "-110.3o8Bnn7SN0hKN+hXfQVBoxBRkAF4h0PRs3RbOwLyiAOcgAFYmUPLMjAmprfDKt3TSgAFY", "can't be read" },
        { "byte count beyond the text", "100000000.AAAA", "can't be read" },
        { "not compressed", garbage.getMemoryBlock().toBase64Encoding(), "can't be read" },
        { "truncated", filterText.substring (0, filterText.length() / 2), "can't be read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto r = module_tree::importStateFromBase64 (*gain, c.text);
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.message)) << r.getErrorMessage();
        // A refused text must leave the processor as it was, so the type and the data have to be
        // checked before anything is applied.
        EXPECT_FLOAT_EQ (gain->getAttribute (0), 0.7f);
        EXPECT_EQ (gain->getId(), "Gain1");
    }
}

TEST (ModuleTreeText, ForgedCountsAreRefusedBeforeTheTreeIsRead)
{
    // A binary tree whose child count claims two billion children.
    juce::MemoryOutputStream raw;
    // Written by hand in JUCE's binary layout: the type name, the number of properties, then the
    // number of children. The last, 0x7fffffff, is 2147483647, and no child follows.
    raw.writeString ("Processor");
    raw.writeCompressedInt (0);
    raw.writeCompressedInt (0x7fffffff);

    juce::MemoryOutputStream compressed;
    {
        // The inner scope is needed: the compressor writes the end of its stream when it is
        // destroyed, and only then is the output complete.
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        zipper.write (raw.getData(), raw.getDataSize());
    }

    // Base64 and compression are both valid here, so the refusal has to come from the count
    // itself, before room is made for that many children.
    EXPECT_FALSE (module_tree::readStateFromBase64 (compressed.getMemoryBlock().toBase64Encoding()).isValid());
}
