// The container's macro parameter row: its toolbar (add with the name dialog, the edit-mode
// toggle), the macro knobs (range warning over all targets, copying the first target's
// range, delete only in edit mode, F11, the drag handle's description), the knob label and
// the refusal of drops on clones other than the first.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerParameterRow.h"
#include "core/main_controller/PresetHandler.h"
#include "nodeflow/core/InvertibleParameterRange.h"
#include "node_network/containers/CloneNode.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
// A continuous, linear parameter (step 0, skew 1) that starts at its minimum: macroTree ("Depth",
// 0.0, 1.0) has the value 0.
juce::ValueTree macroTree (const juce::String& id, double min, double max)
{
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, id, nullptr);
    p.setProperty (ids::MinValue, min, nullptr);
    p.setProperty (ids::MaxValue, max, nullptr);
    p.setProperty (ids::StepSize, 0.0, nullptr);
    p.setProperty (ids::SkewFactor, 1.0, nullptr);
    p.setProperty (ids::Value, min, nullptr);
    return p;
}

/** "net" with the macro parameters and three gains, the parameter row shown. */
juce::ValueTree networkWithMacros (const juce::StringArray& macroIds)
{
    // The gains are siblings inside the root, so a macro of the root can be connected to each of
    // them.
    auto tree = makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2"), makeNodeTree ("core.gain", "g3") });
    auto root = tree.getChild (0);
    root.setProperty (ids::ShowParameters, true, nullptr);
    auto params = root.getOrCreateChildWithName (ids::Parameters, nullptr);
    for (const auto& id : macroIds)
        params.appendChild (macroTree (id, 0.0, 1.0), nullptr);
    return tree;
}

/** Answers name dialogs from a list and records message windows and yes/no questions. */
struct Dialogs
{
    // Both handlers capture this object, so they may be called only while it lives. A test
    // therefore keeps it in a block around the call that asks.
    explicit Dialogs (juce::StringArray answersToGive, bool yes = true) : answers (std::move (answersToGive)), sayYes (yes)
    {
        // Setting a handler returns the one it replaces, which the destructor puts back, so no
        // later test meets a handler of a finished one.
        previousName = quor::PresetHandler::setNameFunction ([this] (const juce::String& title, const juce::String& message, const juce::String&) {
            asked.add (title + "|" + message);
            // Answers are given in turn and start over: with "Depth" and "Speed" the third
            // question gets "Depth" again. The check for an empty list keeps the modulo from
            // dividing by zero.
            return answers.isEmpty() ? juce::String() : answers[askedCount++ % answers.size()];
        });
        previousWindow = quor::PresetHandler::setWindowFunction ([this] (quor::PresetHandler::WindowKind, const juce::String& title, const juce::String& message, int icon) {
            // Title, message and icon number are joined by "|", so a test can compare one text or
            // just its start or end.
            windows.add (title + "|" + message + "|" + juce::String (icon));
            return sayYes;
        });
    }

    ~Dialogs()
    {
        quor::PresetHandler::setNameFunction (previousName);
        quor::PresetHandler::setWindowFunction (previousWindow);
    }

    juce::StringArray answers, asked, windows;
    int askedCount = 0;
    bool sayYes;
    quor::PresetHandler::NameFunction previousName;
    quor::PresetHandler::WindowFunction previousWindow;
};

// Members are destroyed in reverse order, so the box goes before the network whose nodes it shows.
// The raw pointers own nothing: root is the box itself, row comes from it.
struct MacroRow : public ::testing::Test
{
    // Each test calls this first, as the helpers below use the pointers it sets. The box is laid
    // out once before the row is fetched.
    void build (const juce::StringArray& macros)
    {
        t = std::make_unique<TestNetwork> (networkWithMacros (macros));
        rootBox = ContainerComponent::createComponentForNode (t->network->getRootNode());
        root = dynamic_cast<ContainerComponent*> (rootBox.get());
        ASSERT_NE (root, nullptr);
        root->relayout();
        row = root->getParameterComponent();
        ASSERT_NE (row, nullptr);
    }

    // Looks the knob up at each call, because a rebuild of the row can replace its component.
    // After a parameter is added, removed or renamed, call this again instead of using a kept
    // reference.
    MacroParameterSlider* knob (int i) const { return dynamic_cast<MacroParameterSlider*> (row->getKnobs()[i]); }
    ContainerComponent::MacroToolbar* toolbar() const { return dynamic_cast<ContainerComponent::MacroToolbar*> (row->getLeftComponent()); }

    /** Connects the macro knob's parameter to the first parameter of the node, as a drop of its handle's drag does. */
    void connect (MacroParameterSlider& m, const juce::String& nodeId)
    {
        // The target knob is needed only for the call. The connection is stored in the network's
        // trees and stays when this slider is gone.
        ParameterSlider target (t->node (nodeId), 0);
        ASSERT_FALSE (target.connectTo (m.createDragDescription()).isVoid()) << nodeId;
    }

    // A ValueTree is a handle to shared data, so setting a property on the returned tree changes
    // the node's live parameter.
    juce::ValueTree targetTree (const juce::String& nodeId) const { return t->node (nodeId)->getParameterFromIndex (0)->getTreeWithValue(); }

    std::unique_ptr<TestNetwork> t;
    std::unique_ptr<NodeComponent> rootBox;
    ContainerComponent* root = nullptr;
    ContainerComponent::ParameterComponent* row = nullptr;
};

TEST_F (MacroRow, TheRowSitsUnderTheHeaderWithTheToolbarAndOneMacroKnobPerParameter)
{
    build ({ "Depth", "Speed" });
    EXPECT_TRUE (row->isVisible());
    // The row starts below the 24 pixel header with a margin of 10 on each side. It ends at 24 +
    // 106 = 130, and 10 more give the root button's 140.
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (10, 24, root->getWidth() - 20, 106));
    EXPECT_EQ (root->getRootButton().getBounds(), juce::Rectangle<int> (10, 140, 16, 16)) << "10 below the row";
    ASSERT_EQ (row->getKnobs().size(), 2);
    ASSERT_NE (toolbar(), nullptr);
    // The top 15 pixels of the row stay free: 15 + 91 = 106, its full height. Knobs start right of
    // the 32 wide toolbar, 100 apart, so the second is at 132.
    EXPECT_EQ (toolbar()->getBounds(), juce::Rectangle<int> (0, 15, 32, 91));
    EXPECT_EQ (row->getKnobs()[0]->getBounds(), juce::Rectangle<int> (32, 15, 100, 91));
    EXPECT_EQ (row->getKnobs()[1]->getBounds(), juce::Rectangle<int> (132, 15, 100, 91));
    EXPECT_EQ (knob (0)->getSlider().getName(), "Depth");
    EXPECT_TRUE (toolbar()->getAddButton().isVisible());
    EXPECT_EQ (toolbar()->getAddButton().getTooltip(), "Create a new parameter");
    EXPECT_EQ (toolbar()->getDragButton().getTooltip(), "Edit parameters");

    // The knob's own layout: handle 20 high at the bottom, the buttons in the top corners.
    auto& k = *knob (0);
    // The slider takes what the handle leaves, 91 - 20 = 71. The warning button ends at the right
    // edge, 100 - 18 = 82.
    EXPECT_EQ (k.getDragger().getBounds(), juce::Rectangle<int> (0, 71, 100, 20));
    EXPECT_EQ (k.getSlider().getBounds(), juce::Rectangle<int> (0, 0, 100, 71));
    EXPECT_EQ (k.getWarningButton().getBounds(), juce::Rectangle<int> (82, 0, 18, 18));
    EXPECT_EQ (k.getDeleteButton().getBounds(), juce::Rectangle<int> (0, 0, 18, 18));
    EXPECT_EQ ((double) k.getSlider().getProperties()["circleOffsetY"], 12.0);
    EXPECT_EQ (k.getDragger().getTooltip(), "Drag to control other sliders");
    // Centred in the handle's width: (100 - 16) / 2 = 42.
    const auto icon = k.getDragger().getIconArea();
    EXPECT_EQ (icon, juce::Rectangle<float> (42.0f, 0.0f, 16.0f, 16.0f)) << "at most 16 square, touching the top";

    // Hidden with "ShowParameters" off: the root button goes 10 below the header.
    t->network->getRootNode()->getValueTree().setProperty (ids::ShowParameters, false, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! row->isVisible(); }));
    // The header's 24 plus the margin of 10; the hidden row takes no space.
    EXPECT_EQ (root->getRootButton().getY(), 34);
}

TEST_F (MacroRow, AnEmptyRowSaysNoParametersAndARenameOrANewParameterRebuildsIt)
{
    build ({});
    EXPECT_TRUE (row->getKnobs().isEmpty());

    // "No parameters" is drawn in white at alpha 0x4C over the row's dark fill.
    juce::Image img (juce::Image::ARGB, row->getWidth(), row->getHeight(), true);
    {
        // The block ends the Graphics before the pixels are read below.
        juce::Graphics g (img);
        row->paintEntireComponent (g, false);
    }
    // Counts the pixels whose alpha is over 0x40 (64), which the text's 0x4C (76) passes. Asking
    // for more than 20 leaves room for differences in font rendering.
    int bright = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 0x40)
                ++bright;
    EXPECT_GT (bright, 20) << "the text's pixels";

    auto params = t->network->getRootNode()->getValueTree().getChildWithName (ids::Parameters);
    // A new parameter may reach the row with a delay, so the test waits here; the rename below is
    // checked without running any messages.
    params.appendChild (macroTree ("Depth", 0.0, 1.0), nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return row->getKnobs().size() == 1; }));

    params.getChild (0).setProperty (ids::ID, "Width", nullptr);
    ASSERT_EQ (row->getKnobs().size(), 1);
    // The count is 1 before and after the rename, so only the name on the knob fetched again shows
    // the rebuild.
    auto* rebuilt = dynamic_cast<MacroParameterSlider*> (row->getKnobs()[0]);
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->getSlider().getName(), "Width") << "an id change rebuilds at once";
}

TEST_F (MacroRow, AddAsksUntilTheNameIsNewAndMakesOneUndoableParameter)
{
    build ({ "Depth" });
    auto* um = t->network->getUndoManager();
    // With an empty history, the undo below can only take back what addParameter did.
    um->clearUndoHistory();

    {
        // The first answer is taken already, so one message window and a second question follow;
        // the second answer is new and ends the asking.
        Dialogs d ({ "Depth", "Speed" });
        EXPECT_EQ (toolbar()->addParameter(), "Speed");
        // The two questions differ in their message: the repeated one asks for a "new" name.
        EXPECT_EQ (d.asked.joinIntoString ("#"), "Enter Parameter|Enter the parameter name#Enter Parameter|Enter a new parameter name");
        ASSERT_EQ (d.windows.size(), 1);
        EXPECT_EQ (d.windows[0], "Already there|The parameter Depth already exists. You need to be more creative.|0");
    }

    auto params = t->network->getRootNode()->getValueTree().getChildWithName (ids::Parameters);
    ASSERT_EQ (params.getNumChildren(), 2);
    EXPECT_EQ (params.getChild (1)[ids::ID].toString(), "Speed");
    EXPECT_EQ ((double) params.getChild (1)[ids::MaxValue], 1.0);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return row->getKnobs().size() == 2; }));

    // A single undo has to bring the count from 2 back to 1, so adding may not be spread over
    // several undo steps.
    um->undo();
    EXPECT_EQ (params.getNumChildren(), 1);

    {
        Dialogs cancel ({ "" });
        EXPECT_EQ (toolbar()->addParameter(), "");
    }
    EXPECT_EQ (params.getNumChildren(), 1) << "a cancelled dialog adds nothing";
}

TEST_F (MacroRow, TheDragToggleSwitchesEditModeAndDeleteWorksOnlyThere)
{
    build ({ "Depth", "Speed" });
    auto params = t->network->getRootNode()->getValueTree().getChildWithName (ids::Parameters);
    auto& k = *knob (0);
    EXPECT_FALSE (k.isEditModeEnabled());
    EXPECT_FALSE (k.getDeleteButton().isVisible());

    // Outside edit mode Delete is taken but removes nothing.
    EXPECT_TRUE (k.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    // Called directly as well, so edit mode must be checked in the removal itself and not just in
    // the key handler.
    k.removeParameter();
    // That nothing happens can't be waited for with a condition; the 50 ms give a posted removal
    // the time to show up.
    quor::test::pumpMessages (50);
    EXPECT_EQ (params.getNumChildren(), 2);

    // The synchronous notification runs the toggle's handler before the loop below looks at the
    // knobs.
    toolbar()->getDragButton().setToggleState (true, juce::sendNotificationSync);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (knob (i)->isEditModeEnabled()) << i;
        EXPECT_TRUE (knob (i)->getDeleteButton().isVisible()) << i;
        EXPECT_FALSE (knob (i)->getSlider().isEnabled()) << i;
        auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (knob (i)->getSlider().getParameter());
        ASSERT_NE (macro, nullptr);
        EXPECT_TRUE (macro->isEditEnabled()) << "the parameter remembers it for the next rebuild";
    }

    // Only the plain key deletes: with Shift it is left for others. Backspace does the same as
    // Delete.
    EXPECT_FALSE (knob (0)->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (knob (0)->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    // The parameter's removal and the rebuilt row are awaited one after the other. From here on
    // the first knob belongs to "Speed", so k is no longer used.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return params.getNumChildren() == 1; }));
    EXPECT_EQ (params.getChild (0)[ids::ID].toString(), "Speed");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return row->getKnobs().size() == 1; }));
    EXPECT_TRUE (knob (0)->isEditModeEnabled()) << "the rebuilt knob keeps edit mode";

    // The removal went through the undo manager, so the deleted parameter comes back in one step.
    t->network->getUndoManager()->undo();
    EXPECT_EQ (params.getNumChildren(), 2);

    // Switched off before the wait for the second knob, so the first knob must be out of edit mode
    // whether the row was rebuilt before or after the toggle.
    toolbar()->getDragButton().setToggleState (false, juce::sendNotificationSync);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return row->getKnobs().size() == 2; }));
    EXPECT_FALSE (knob (0)->isEditModeEnabled());
}

TEST_F (MacroRow, TheRangeWarningShowsWhenAnyScaledTargetDiffers)
{
    build ({ "Depth" });
    auto& k = *knob (0);

    // Make g1 and g3 share the macro's 0..1 range, g2 differs.
    for (auto id : { "g1", "g2", "g3" })
    {
        // The local tree shares its data with the node's parameter, so storing the macro's range
        // in it changes the target itself.
        auto tt = targetTree (id);
        InvertibleParameterRange::storeInTree (InvertibleParameterRange::fromTree (k.getSlider().getParameterTree()), tt, nullptr);
    }
    // Only the minimum differs now: g2 has -100 to 1 against the macro's 0 to 1. One differing end
    // is enough for a warning.
    targetTree ("g2").setProperty (ids::MinValue, -100.0, nullptr);

    connect (k, "g1");
    // Waits for the button and the computed answer together, as the button may lag behind the
    // connection.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! k.getWarningButton().isVisible() && ! k.anyTargetRangeDiffers(); }));

    // The differing target in the middle: the equal one checked after it must not hide the warning.
    connect (k, "g2");
    connect (k, "g3");
    // The comparison itself is right at once; only the button that shows it is waited for.
    EXPECT_TRUE (k.anyTargetRangeDiffers());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return k.getWarningButton().isVisible(); }));

    // g2's range made equal: the watcher hides the warning.
    targetTree ("g2").setProperty (ids::MinValue, 0.0, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! k.getWarningButton().isVisible(); }));

    // The macro's own range changed: all three differ now.
    k.getSlider().getParameterTree().setProperty (ids::MaxValue, 4.0, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return k.getWarningButton().isVisible(); }));

    // Every connection removed: hidden.
    k.getSlider().getParameterTree().getChildWithName (ids::Connections).removeAllChildren (nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! k.getWarningButton().isVisible(); }));
}

TEST_F (MacroRow, TheWarningCopiesTheFirstTargetsRangeAfterAskingAndF11SelectsTheTargets)
{
    build ({ "Depth" });
    auto& k = *knob (0);
    auto g1 = targetTree ("g1");
    // Gives g1 the range -12 to 6, unlike the macro's 0 to 1. As g1 is connected before g3, it is
    // the first target and the one to be copied.
    g1.setProperty (ids::MinValue, -12.0, nullptr);
    g1.setProperty (ids::MaxValue, 6.0, nullptr);
    connect (k, "g1");
    connect (k, "g3");

    const auto q = k.createRangeQuestion();
    EXPECT_TRUE (q.startsWith ("Do you want to copy the range of the first target to this parameter?  \n> Parameter Range: `"));
    // The expected text is built with toText, so the test checks which range is named and not how
    // a range is written.
    EXPECT_TRUE (q.contains ("`  First target Range: `" + InvertibleParameterRange::fromTree (g1).toText() + "`  "));

    auto own = k.getSlider().getParameterTree();
    // Cleared after the setup, so that the undo below concerns the copied range alone.
    t->network->getUndoManager()->clearUndoHistory();
    {
        // Answers the question with no: it must have been asked exactly once, with icon number 2,
        // and the range must stay.
        Dialogs no ({}, false);
        k.copyFirstTargetRange();
        EXPECT_EQ (no.windows.size(), 1);
        EXPECT_TRUE (no.windows[0].startsWith ("Range mismatch|"));
        EXPECT_TRUE (no.windows[0].endsWith ("|2"));
    }
    EXPECT_EQ ((double) own[ids::MinValue], 0.0) << "no keeps the range";
    {
        Dialogs yes ({}, true);
        k.copyFirstTargetRange();
    }
    // Compares the ranges as a whole, so every part the comparison covers has to be copied, not
    // just the two ends.
    EXPECT_TRUE (InvertibleParameterRange::fromTree (own) == InvertibleParameterRange::fromTree (g1));
    // One undo restores both ends, 0 and 1, so the copy is a single undo step.
    t->network->getUndoManager()->undo();
    EXPECT_EQ ((double) own[ids::MinValue], 0.0);
    EXPECT_EQ ((double) own[ids::MaxValue], 1.0);

    // Selecting g2, which is no target, beforehand shows that F11 replaces the selection instead
    // of adding to it.
    t->network->addToSelection (t->node ("g2"), 0);
    EXPECT_TRUE (k.keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_FALSE (t->network->isSelected (t->node ("g2")));
    EXPECT_TRUE (t->network->isSelected (t->node ("g1")));
    EXPECT_TRUE (t->network->isSelected (t->node ("g3")));
    // A key the knob has no use for is not consumed, so it can go on to its parents.
    EXPECT_FALSE (k.keyPressed (juce::KeyPress ('a')));
}

TEST_F (MacroRow, TheHandlesDescriptionConnectsTheMacroToAKnob)
{
    build ({ "Depth" });
    auto& k = *knob (0);
    // The macro is named by its container's id, here the root "net", and its parameter's id.
    const auto d = k.createDragDescription();
    EXPECT_EQ (d[ids::ID].toString(), "net");
    EXPECT_EQ (d[ids::ParameterId].toString(), "Depth");
    // The fallback is true, so a description that lacks the property fails here too.
    EXPECT_FALSE ((bool) d.getProperty ("Automated", true));

    ParameterSlider target (t->node ("g2"), 0);
    EXPECT_FALSE (target.getDropRefusal (d).isRefused());
    ASSERT_FALSE (target.connectTo (d).isVoid());
    const auto connections = k.getSlider().getParameterTree().getChildWithName (ids::Connections);
    ASSERT_EQ (connections.getNumChildren(), 1);
    EXPECT_EQ (connections.getChild (0)[ids::NodeId].toString(), "g2");
    // The connection is kept with the macro, while the target's own tree carries the mark that it
    // is driven. Its knob is then disabled, which may come with a later message.
    EXPECT_TRUE ((bool) targetTree ("g2")[ids::Automated]);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! target.isEnabled(); }));
}

TEST (NodeGraphKnobLabel, ShowsTheNameOrTheValueAndThePostedNameNeedsTheLabel)
{
    TestNetwork t;
    auto knob = std::make_unique<ParameterSlider> (t.node ("g1"), 0);
    // Gives the knob an area, so that its label has a place to be laid out in.
    knob->setSize (100, 70);
    auto* label = knob->getSliderLabel();
    ASSERT_NE (label, nullptr) << "the look-and-feel makes the knob's label";
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label->findColour (juce::TextEditor::highlightColourId), juce::Colour (0x8090FFB1));
    EXPECT_EQ (label->findColour (juce::Label::outlineWhenEditingColourId), juce::Colour (0xFF90FFB1));
    // The label gets its text in a posted update, so it may not show the name right after the knob
    // is made.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return label->getText() == knob->getName(); }));

    // The open field shows the value text; Return shows the name on the next layout.
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (label->isShowingName());
    EXPECT_EQ (editor->getText(), knob->getTextFromValue (knob->getValue()));
    // Set without a notification, so that only the Return handler called next reacts to the typed
    // text.
    editor->setText ("-6", juce::dontSendNotification);
    label->textEditorReturnKeyPressed (*editor);
    EXPECT_TRUE (label->isShowingName());
    EXPECT_EQ (label->getCurrentTextEditor(), nullptr);
    // JUCE lays a component out again only if its size really changes, hence the one pixel more.
    label->setSize (label->getWidth() + 1, label->getHeight());
    EXPECT_EQ (label->getText(), knob->getName());

    // A label whose knob goes before the posted update keeps its text.
    auto other = std::make_unique<juce::Slider>();
    other->setName ("Other");
    // Made directly on a plain slider, so that the slider can be destroyed while the label lives
    // on.
    ParameterKnobLookAndFeel::SliderLabel loose (*other);
    // The slider goes before any message has run, so the label's pending update meets a knob that
    // no longer exists. It must notice this and not read the name "Other" from it.
    other.reset();
    quor::test::pumpMessages (30);
    EXPECT_EQ (loose.getText(), "");
}

TEST (NodeGraphKnobLabel, AKnobInAnyCloneButTheFirstRefusesDrops)
{
    juce::Array<juce::ValueTree> clones;
    // Three equal clones whose ids carry their index: c0 holds cg0, c1 holds cg1 and c2 holds cg2.
    for (int i = 0; i < 3; ++i)
        clones.add (makeNodeTree ("container.chain", "c" + juce::String (i), { makeNodeTree ("core.gain", "cg" + juce::String (i)) }));
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.pma", "pma"), makeNodeTree ("container.clone", "cl", clones) }));

    auto* pma = t.node ("pma");
    ASSERT_NE (pma, nullptr);
    // The object is reference counted and belongs to the var made from it below, so it is not
    // deleted by hand.
    auto* d = new juce::DynamicObject();
    d->setProperty (ids::ID, "pma");
    // The opposite of a macro handle's description, which has false here: the source is the pma
    // node itself, and no parameter is named.
    d->setProperty ("Automated", true);
    const juce::var description (d);

    // Starts at 1, as only the later clones refuse; the first one is checked after the loop.
    for (int i = 1; i < 3; ++i)
    {
        auto* n = t.node ("cg" + juce::String (i));
        ASSERT_NE (n, nullptr) << i;
        ParameterSlider knob (n, 0);
        const auto r = knob.getDropRefusal (description);
        EXPECT_EQ (r.title, "Must connect to first clone") << i;
        EXPECT_EQ (r.text, "You need to connect the first clone");
        // connectTo refuses by itself too, so a caller that did not ask for the refusal first
        // still makes no connection.
        EXPECT_TRUE (knob.connectTo (description).isVoid());
    }

    ParameterSlider first (t.node ("cg0"), 0);
    // The same description is accepted here, so the refusals above come from the clone's position
    // and not from the dragged source.
    EXPECT_FALSE (first.getDropRefusal (description).isRefused());
}

} // namespace
} // namespace nodeflow::graphtest
