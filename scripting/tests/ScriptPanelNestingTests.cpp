// Script panels that hold child panels, open as popups, play Lottie animations and change
// their value through the undo manager; the layout watcher of the content's property tree.

#include "LottieTestSupport.h"
#include "ScriptProcessorTestSupport.h"
#include "quor_test/MessagePump.h"
#include "scripting/content/PanelComplexDataUndoEvent.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/content/ValueTreeUpdateWatcher.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "scripting_base/engine/RootObject.h"

namespace quor
{
namespace
{
using namespace script_processor_test;

/** The interface script fixture, with a lookup of its panels. */
struct PanelScript : public InterfaceScript
{
    using InterfaceScript::InterfaceScript;

    // The cast gives nullptr both for a name that does not exist and for a component of another
    // type, so a test checks the pointer before its first use.
    ScriptPanel* panel (const char* name) { return dynamic_cast<ScriptPanel*> (p.getScriptingContent()->getComponentWithName (name)); }
};

// Only A gets isPopupPanel. B stays an ordinary panel, which lets the popup tests show that it can
// be opened as a popup too and how it behaves after closing.
const char* twoPanels = "const var A = Content.addPanel(\"A\", 0, 0);\n"
                        "const var B = Content.addPanel(\"B\", 0, 0);\n"
                        "A.set(\"isPopupPanel\", true);\n";

TEST (ScriptPanelChildren, ChildListsFollowAddRemoveAndRecompile)
{
    PanelScript s ("const var P = Content.addPanel(\"P\", 0, 0);\n"
                   "const var c1 = P.addChildPanel();\n"
                   "const var c2 = P.addChildPanel();\n");
    auto* parent = s.panel ("P");
    ASSERT_NE (parent, nullptr);

    struct Step { const char* code; int expected; };

    // The steps run on one script and build on each other. onInit leaves 2 children, removing c1
    // leaves 1, removing it again is no error and changes nothing, and a new child beside c2 makes
    // 2 again.
    for (auto step : { Step { "", 2 }, Step { "c1.removeFromParent();", 1 }, Step { "c1.removeFromParent();", 1 },
                       Step { "P.addChildPanel();", 2 } })
    {
        ASSERT_TRUE (s.run (step.code).wasOk()) << step.code;
        EXPECT_EQ (parent->getNumChildPanels(), step.expected) << step.code;
        // The script's list is compared with the C++ count after each step, so the two views
        // cannot drift apart unnoticed.
        EXPECT_EQ ((int) s.eval ("P.getChildPanelList().length"), step.expected) << step.code;
    }

    // A removed child has no parent; a listed one names it; neither is one of the content's
    // components nor in its property tree.
    EXPECT_TRUE (s.eval ("c1.getParentPanel()").isUndefined());
    // The script gets the panel object itself, so comparing pointers is enough.
    EXPECT_EQ (s.eval ("c2.getParentPanel()").getObject(), parent);
    // c1 left its parent in the steps above. A further removal answers false instead of raising a
    // script error.
    EXPECT_FALSE ((bool) s.eval ("c1.removeFromParent()"));
    // Two child panels exist at this point, yet both counts are 1, for P alone. Code that walks
    // the content's components or its tree does not meet child panels.
    EXPECT_EQ (s.content().getNumComponents(), 1);
    EXPECT_EQ (s.content().getContentProperties().getNumChildren(), 1);
    // Valid indices are 0 and 1 here; an index past the end gives nullptr.
    EXPECT_EQ (parent->getChildPanel (5), nullptr);

    // A recompile lets the old children go; onInit makes its two again.
    const auto r = compileAndWait (s.p);
    ASSERT_TRUE (r.r.wasOk());
    // The panel is looked up by name again, so the check does not depend on the old pointer. Had
    // the recompile kept the old children, the count would be 4: c2, the one added by the last
    // step, and two new ones.
    EXPECT_EQ (s.panel ("P")->getNumChildPanels(), 2);
    EXPECT_EQ (s.content().getNumComponents(), 1);
}

TEST (ScriptPanelChildren, NestingTooDeepOrOwnParentGivesALocatedError)
{
    PanelScript s ("const var P = Content.addPanel(\"P\", 0, 0);\n");

    // At compile time the error names its line.
    InterfaceProcessor deepScript (&s.mc);
    // The loop nests one panel deeper on each pass, and its 100 passes have to exceed
    // maxChildPanelDepth for the test to mean anything. The statement that goes too deep is on the
    // fourth line of this text, which is the line the error must name.
    ASSERT_TRUE (deepScript.parseSnippetsFromString (makeScript ("const var Q = Content.addPanel(\"Q\", 0, 0);\nvar c = Q;\n"
                                                                 "for (i = 0; i < 100; i++)\n    c = c.addChildPanel();\n")));
    const auto deep = compileAndWait (deepScript).r;
    ASSERT_TRUE (deep.failed());
    // The expected number comes from the constant, so changing the limit needs no change here as
    // long as it stays below what the loop reaches.
    EXPECT_TRUE (deep.getErrorMessage().contains ("at most " + juce::String (ScriptPanel::maxChildPanelDepth) + " levels deep"))
        << deep.getErrorMessage();
    EXPECT_TRUE (deep.getErrorMessage().contains ("Line 4")) << deep.getErrorMessage();

    // Accepting this would make a loop in the parent chain, and a walk up through the parents
    // would not end.
    const auto own = s.run ("P.set(\"parentComponent\", \"P\");");
    ASSERT_TRUE (own.failed());
    EXPECT_TRUE (own.getErrorMessage().contains ("can't be its own parentComponent")) << own.getErrorMessage();

    // A child panel's parent is the panel that made it, so the property is refused even when it
    // names that same panel.
    const auto child = s.run ("P.addChildPanel().set(\"parentComponent\", \"P\");");
    ASSERT_TRUE (child.failed());
    EXPECT_TRUE (child.getErrorMessage().contains ("takes no parentComponent")) << child.getErrorMessage();
}

TEST (ScriptPanelPopups, AModalPopupClosesTheOthersAndTheListHoldsEachOpenPanelOnce)
{
    PanelScript s (twoPanels);
    auto* a = s.panel ("A");
    auto* b = s.panel ("B");
    auto& c = s.content();

    EXPECT_FALSE (a->isVisibleInTree (true)) << "a popup panel is hidden until shown";

    // Showing an open popup again must not list it twice: two calls, one entry. A second entry
    // would still be there after a single close.
    ASSERT_TRUE (s.run ("A.showAsPopup(false); A.showAsPopup(false);").wasOk());
    EXPECT_EQ (c.getNumPopupPanels(), 1);
    EXPECT_TRUE (a->isVisibleInTree (true));
    EXPECT_TRUE ((bool) s.eval ("A.isVisibleAsPopup()"));

    // Modality is set before showing, as the panel is to be modal when it opens. B has no
    // isPopupPanel property set, and showAsPopup works on it all the same.
    ASSERT_TRUE (s.run ("B.setIsModalPopup(true); B.showAsPopup(true);").wasOk());
    EXPECT_FALSE ((bool) s.eval ("A.isVisibleAsPopup()"));
    EXPECT_FALSE (a->isVisibleInTree (true));
    EXPECT_TRUE (b->isModalPopup());
    // The count is 1 before and after, because A leaves the list as B enters it. The number alone
    // proves nothing, so the next two checks ask which panel is listed.
    EXPECT_EQ (c.getNumPopupPanels(), 1);
    EXPECT_TRUE (c.isPopupPanelListed (b));
    EXPECT_FALSE (c.isPopupPanelListed (a));

    ASSERT_TRUE (s.run ("B.closeAsPopup();").wasOk());
    EXPECT_EQ (c.getNumPopupPanels(), 0);
    EXPECT_FALSE (b->isShownAsPopup());
    // Closing affects the popup state only. A, which has isPopupPanel set, is hidden while closed;
    // B returns to its normal visibility.
    EXPECT_TRUE (b->isVisibleInTree (true)) << "a panel that is no popup panel stays visible";
}

TEST (ScriptPanelPopups, PopupDataKeepsTheDataWhenThePositionIsRefused)
{
    PanelScript s (twoPanels);
    auto* b = s.panel ("B");

    struct Case { const char* position; const char* error; };

    // A position needs exactly four elements: two are too few, five are too many, and a plain
    // number is no array and has its own message.
    for (auto k : { Case { "[10, 20]", "Rectangle array needs 4 elements" }, Case { "5", "Rectangle data is not an array" },
                    Case { "[1, 2, 3, 4, 5]", "Rectangle array needs 4 elements" } })
    {
        const auto r = s.run ("B.setPopupData({\"Type\": \"Note\"}, " + juce::String (k.position) + ");");
        ASSERT_TRUE (r.failed()) << k.position;
        EXPECT_TRUE (r.getErrorMessage().contains (k.error)) << r.getErrorMessage();
        // The call fails, but the data was already taken over. A script that catches the error
        // therefore finds the new data together with the old position.
        EXPECT_EQ (b->getPopupData()["Type"].toString(), "Note") << k.position;
        // No valid position was given before, so the old position is still the empty default
        // rectangle.
        EXPECT_EQ (b->getPopupPosition(), juce::Rectangle<int>()) << k.position;
    }

    // Another Type than in the refused calls, so that data left over from them cannot satisfy the
    // check.
    ASSERT_TRUE (s.run ("B.setPopupData({\"Type\": \"Tabs\"}, [10, 20, 300, 200]);").wasOk());
    EXPECT_EQ (b->getPopupData()["Type"].toString(), "Tabs");
    EXPECT_EQ (b->getPopupPosition(), juce::Rectangle<int> (10, 20, 300, 200));
}

TEST (ScriptPanelUndo, NumbersUndoTheAttributeAndArraysTheValueWithTheControlCallback)
{
    // The knob comes first so that the panel has index 1. With index 0, an undo step that wrote to
    // the first attribute by mistake would go unnoticed.
    PanelScript s ("const var K = Content.addKnob(\"K\", 0, 0);\n"
                   "const var P = Content.addPanel(\"P\", 0, 0);\n"
                   "inline function onPanel(c, v) { Test.hit(\"cb\", v); }\n"
                   "P.setControlCallback(onPanel);\n");
    auto* panel = s.panel ("P");
    const int index = s.content().getComponentIndex ("P");
    auto* undo = s.mc.getControlUndoManager();
    ASSERT_EQ (index, 1);

    // A number: the processor attribute at the panel's index, one undo step back.
    ASSERT_TRUE (s.run ("P.setPanelValueWithUndo(0, 1, \"\");").wasOk());
    EXPECT_FLOAT_EQ (s.p.getAttribute (index), 1.0f);
    EXPECT_TRUE (undo->undo());
    EXPECT_FLOAT_EQ (s.p.getAttribute (index), 0.0f);
    EXPECT_TRUE (undo->redo());
    EXPECT_FLOAT_EQ (s.p.getAttribute (index), 1.0f);

    // 0.3 replaces the 1 of the step before and one undo gives it back.
    ASSERT_TRUE (s.run ("P.setPanelValueWithUndo(P.getValue(), 0.3, \"\");").wasOk());
    EXPECT_NEAR (s.p.getAttribute (index), 0.3f, 1e-6);
    EXPECT_TRUE (undo->undo());
    EXPECT_FLOAT_EQ (s.p.getAttribute (index), 1.0f);

    // Arrays: a complex-data event that restores a copy and runs the control callback.
    auto lastArrayHeard = [&s] { const auto h = s.p.hitsNamed ("cb"); return h.isEmpty() || ! h.getLast().value.isArray() ? juce::String() : juce::JSON::toString (h.getLast().value, true); };
    // setValue puts [1, 2] into the panel first, so that the old value handed to the undo step is
    // the one it really replaces.
    ASSERT_TRUE (s.run ("P.setValue([1, 2]); P.setPanelValueWithUndo([1, 2], [3, 4], \"\");").wasOk());
    EXPECT_EQ (juce::JSON::toString (panel->getValue(), true), "[3, 4]");
    // The value is in place at once, but the control callback may run later, so messages are
    // pumped until it has been heard or five seconds have passed.
    EXPECT_TRUE (test::pumpUntil ([&] { return lastArrayHeard() == "[3, 4]"; }, 5000));

    EXPECT_TRUE (undo->undo());
    EXPECT_EQ (juce::JSON::toString (panel->getValue(), true), "[1, 2]");
    EXPECT_TRUE (test::pumpUntil ([&] { return lastArrayHeard() == "[1, 2]"; }, 5000));

    // The restored value is a copy: changing the array the script holds does not change it.
    ASSERT_TRUE (s.run ("var held = P.getValue(); held[0] = 9;").wasOk());
    EXPECT_TRUE (undo->redo());
    EXPECT_TRUE (undo->undo());
    EXPECT_EQ (juce::JSON::toString (panel->getValue(), true), "[1, 2]");
}

TEST (ScriptPanelUndo, TheComplexEventFailsOnceThePanelIsGone)
{
    PanelScript s ("const var P = Content.addPanel(\"P\", 0, 0);\n");
    ASSERT_TRUE (s.run ("var c = P.addChildPanel();").wasOk());
    // A weak reference, so that the test does not keep the child alive and can see when it is
    // deleted.
    juce::WeakReference<ScriptComponent> child (dynamic_cast<ScriptComponent*> (s.eval ("c").getObject()));
    ASSERT_NE (child.get(), nullptr);

    // The event is built by hand and not through the undo manager, so that the results of perform
    // and undo can be read directly. The first array is the old value, the second the new one.
    PanelComplexDataUndoEvent event (child.get(), -1, juce::var (juce::Array<juce::var> { 1 }), juce::var (juce::Array<juce::var> { 2 }));
    EXPECT_TRUE (event.perform());
    EXPECT_EQ (juce::JSON::toString (child->getValue(), true), "[2]");

    // The parent's list, the variable c and result__ can each hold a reference to the child, so
    // all three have to let go before it is deleted.
    ASSERT_TRUE (s.run ("c.removeFromParent(); c = undefined; result__ = undefined;").wasOk());
    // Without this check the calls below could run against a living panel.
    ASSERT_EQ (child.get(), nullptr);
    // Both directions have to notice that the panel is gone and report failure instead of touching
    // it.
    EXPECT_FALSE (event.perform());
    EXPECT_FALSE (event.undo());
}

TEST (ScriptPanelAnimation, FramesStayInsideTheAnimationAndTheDataFollows)
{
    PanelScript s ("const var P = Content.addPanel(\"P\", 0, 0);\n"
                   "P.set(\"width\", 200); P.set(\"height\", 100);\n");
    auto* panel = s.panel ("P");
    // Set as a property of the root object, the script reads the JSON text by name and needs no
    // escaping of its quotes.
    s.p.getScriptEngine()->getRootObject()->setProperty ("json", lottie_test::squareJson());

    // The script keeps this data object in a variable. The frame checks below read the same
    // variable without fetching it again.
    ASSERT_TRUE (s.run ("P.setAnimation(json); var data = P.getAnimationData();").wasOk());
    EXPECT_TRUE ((bool) s.eval ("data.active"));
    EXPECT_EQ ((int) s.eval ("data.numFrames"), 30);
    EXPECT_DOUBLE_EQ ((double) s.eval ("data.frameRate"), 30.0);
    EXPECT_EQ ((int) s.eval ("data.currentFrame"), 0);
    EXPECT_TRUE (panel->isAnimationActive());
    // The canvas takes the panel's size times two: 200 x 100 becomes 400 x 200.
    EXPECT_EQ (panel->getAnimation()->getCanvasBounds(), juce::Rectangle<int> (400, 200)) << "scale 2 at the panel's size";

    struct Case { const char* frame; int expected; };

    // Thirty frames have the indices 0 to 29. So -5 is held to 0, 30 is already one too many and
    // becomes 29, and 1e9 ends there too instead of overflowing.
    for (auto k : { Case { "-5", 0 }, Case { "12", 12 }, Case { "30", 29 }, Case { "1e9", 29 } })
    {
        ASSERT_TRUE (s.run ("P.setAnimationFrame(" + juce::String (k.frame) + ");").wasOk());
        EXPECT_EQ ((int) s.eval ("data.currentFrame"), k.expected) << k.frame << ": the object the script kept is refreshed";
        EXPECT_EQ (panel->getAnimation()->getCurrentFrame(), k.expected) << k.frame;
    }

    // A size change reaches a loaded animation without another setAnimation: the width 50 gives
    // 100, the unchanged height 100 still gives 200.
    ASSERT_TRUE (s.run ("P.set(\"width\", 50);").wasOk());
    EXPECT_EQ (panel->getAnimation()->getCanvasBounds(), juce::Rectangle<int> (100, 200));

    // An empty text removes it; frame requests then do nothing.
    ASSERT_TRUE (s.run ("P.setAnimation(\"\"); P.setAnimationFrame(3);").wasOk());
    EXPECT_EQ (panel->getAnimation(), nullptr);
    EXPECT_FALSE ((bool) s.eval ("P.getAnimationData().active"));
    EXPECT_EQ ((int) s.eval ("P.getAnimationData().numFrames"), 0);

    // Data the library cannot read gives an inactive animation without frames.
    ASSERT_TRUE (s.run ("P.setAnimation(\"{not json\");").wasOk());
    EXPECT_FALSE ((bool) s.eval ("P.getAnimationData().active"));
    EXPECT_EQ ((int) s.eval ("P.getAnimationData().frameRate"), 0);
}


TEST (ScriptPanelDrags, ExternalFileDragsOfferOnlyExistingFilesWithinTheLimit)
{
    PanelScript s ("const var P = Content.addPanel(\"P\", 0, 0);\n");
    juce::TemporaryFile one (".txt"), two (".wav");
    // TemporaryFile only chooses a path. The files have to be created, or they would count as
    // missing.
    ASSERT_TRUE (one.getFile().create() && two.getFile().create());
    const auto a = one.getFile().getFullPathName(), b = two.getFile().getFullPathName();
    const auto missing = one.getFile().getSiblingFile ("no-such-file.txt").getFullPathName();

    // The entries all name an existing file, so only their number can be the reason for refusal.
    // As repeated paths are otherwise merged into one, the limit must apply to the list as passed,
    // before merging.
    juce::Array<juce::var> many;
    for (int i = 0; i < 10000; ++i)
        many.add (a);

    struct Case { const char* what; juce::var files; juce::StringArray expected; };

    // A list is filtered and not refused as a whole: a, missing, b, a gives a and b, in order and
    // without the repeat. A single text is taken as a list of one path.
    for (auto& k : { Case { "an empty list", juce::Array<juce::var>(), {} },
                     Case { "a missing file", juce::Array<juce::var> { missing }, {} },
                     Case { "a relative path", juce::Array<juce::var> { "relative.txt" }, {} },
                     Case { "10000 entries", many, {} },
                     Case { "existing and missing", juce::Array<juce::var> { a, missing, b, a }, { a, b } },
                     Case { "one path", a, { a } } })
    {
        EXPECT_EQ (ScriptPanel::collectExternalDragFiles (k.files), k.expected) << k.what;

        if (k.expected.isEmpty())
        {
            // Handed over through the root object, so the paths need no escaping inside script
            // code. With no file left to offer, the call must answer false.
            s.p.getScriptEngine()->getRootObject()->setProperty ("files__", k.files);
            EXPECT_FALSE ((bool) s.eval ("P.startExternalFileDrag(files__, false, undefined)")) << k.what;
        }
    }
}

//==============================================================================
struct CountingListener : public ValueTreeUpdateWatcher::Listener
{
    void valueTreeNeedsUpdate() override
    {
        // Counted before the hook runs, so a change made inside the hook already sees this call in
        // the count.
        ++calls;

        if (onCall)
            onCall();
    }

    int calls = 0;
    // Empty in most cases, hence the check before calling: an empty std::function throws when
    // called.
    std::function<void()> onCall;
};

TEST (ValueTreeUpdateWatcher, OnlyLayoutChangesReportAndDelayersBatchThem)
{
    juce::ValueTree tree ("ContentProperties");
    juce::ValueTree knob ("Component");
    // Added before the watcher exists, so it is not part of any count.
    tree.addChild (knob, -1, nullptr);
    CountingListener l;
    // Held by pointer so that the test can delete it below while a delayer is still open.
    auto watcher = std::make_unique<ValueTreeUpdateWatcher> (tree, &l);

    struct Case { const char* what; std::function<void()> change; int calls; };

    // The cases share one tree and depend on their order. The added child makes two, the move puts
    // the knob at index 1, the removal takes index 1 and leaves one child. Three adds then make
    // four, of which the nested delayers remove two.
    const Case cases[] = {
        { "a colour", [&] { knob.setProperty ("itemColour", (juce::int64) 0xff00ff00, nullptr); }, 0 },
        { "x", [&] { knob.setProperty ("x", 10, nullptr); }, 0 },
        { "the id", [&] { knob.setProperty ("id", "K", nullptr); }, 1 },
        { "parentComponent", [&] { knob.setProperty ("parentComponent", "P", nullptr); }, 1 },
        { "a child", [&] { tree.addChild (juce::ValueTree ("Component"), -1, nullptr); }, 1 },
        { "a move", [&] { tree.moveChild (0, 1, nullptr); }, 1 },
        { "a removal", [&] { tree.removeChild (1, nullptr); }, 1 },
        { "three adds in one delayer", [&]
          {
              // The delayer ends with the lambda, so the single batched call arrives before the
              // loop compares the count, and three adds give 1.
              ValueTreeUpdateWatcher::ScopedDelayer d (watcher.get());
              for (int i = 0; i < 3; ++i)
                  tree.addChild (juce::ValueTree ("Component"), -1, nullptr);
              EXPECT_EQ (l.calls, 0) << "held back inside the scope";
          }, 1 },
        { "nested delayers", [&]
          {
              ValueTreeUpdateWatcher::ScopedDelayer outer (watcher.get());
              {
                  // Only the end of the outermost delayer sends. The removal in here and the one
                  // after it are reported together as one call.
                  ValueTreeUpdateWatcher::ScopedDelayer inner (watcher.get());
                  tree.removeChild (0, nullptr);
              }
              EXPECT_EQ (l.calls, 0) << "the inner end does not send";
              tree.removeChild (0, nullptr);
          }, 1 },
        { "a later delayer without changes", [&] { ValueTreeUpdateWatcher::ScopedDelayer d (watcher.get()); }, 0 },
        { "a delayer without watcher", [&] { ValueTreeUpdateWatcher::ScopedDelayer d (nullptr); tree.addChild (juce::ValueTree ("C"), -1, nullptr); }, 1 },
    };

    for (auto& c : cases)
    {
        l.calls = 0;
        c.change();
        EXPECT_EQ (l.calls, c.calls) << c.what;
        // After each case nothing may stay held back, or it would be counted in the next one.
        EXPECT_FALSE (watcher->hasPendingUpdate()) << c.what;
    }

    // The listener's own change during its call gives no second call.
    l.calls = 0;
    // The hook adds a child on each call. If that add were reported as well, listener and watcher
    // would call each other without end.
    l.onCall = [&] { tree.addChild (juce::ValueTree ("FromListener"), -1, nullptr); knob.setProperty ("id", "L", nullptr); };
    tree.addChild (juce::ValueTree ("Component"), -1, nullptr);
    EXPECT_EQ (l.calls, 1);
    l.onCall = nullptr;

    // A delayer whose watcher went meanwhile does nothing at its end.
    {
        // The delayer outlives the watcher: reset runs first, the delayer's end after it. It must
        // notice this, and the held-back change is dropped.
        ValueTreeUpdateWatcher::ScopedDelayer d (watcher.get());
        tree.addChild (juce::ValueTree ("Component"), -1, nullptr);
        watcher.reset();
    }

    // A watcher without listener takes changes and calls nothing.
    ValueTreeUpdateWatcher silent (tree, nullptr);
    tree.addChild (juce::ValueTree ("Component"), -1, nullptr);
    EXPECT_FALSE (silent.hasPendingUpdate());
}

} // namespace
} // namespace quor
