// The property editor of nodes, parameters and networks: which row each property gets, the
// size of the panel, the node's own property rows (toggle, callback list, text), the slider
// with growing limits, the colour row, and every edit going into the tree through the
// network's undo manager.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/PropertyEditor.h"
#include "quor_test/MessagePump.h"
#include "scripting_base/engine/ScriptParser.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
// Gives the network's own undo manager with an empty history, so the undos in a test reach back
// over that test's edits and not over the building of the network.
juce::UndoManager& undoOf (TestNetwork& t)
{
    auto* um = t.network->getUndoManager();
    EXPECT_NE (um, nullptr);
    um->clearUndoHistory();
    return *um;
}

TEST (NodePropertyEditor, AnEmptyTreeGivesAnEditor400By0)
{
    // No node is needed for a plain tree. The width is fixed at 400 and the height is the sum of
    // the rows, here 0.
    PropertyEditor a (nullptr, false, juce::ValueTree ("Empty"), {}, false);
    EXPECT_EQ (a.getWidth(), 400);
    EXPECT_EQ (a.getHeight(), 0);
    EXPECT_EQ (a.p.properties.size(), 0);
    EXPECT_FALSE (a.p.useTwoColumns);

    // Hidden ids that are not in the tree change nothing.
    PropertyEditor b (nullptr, false, juce::ValueTree ("Empty"), { "ID", "Nothing" }, false);
    EXPECT_EQ (b.getHeight(), 0);
}

TEST (NodePropertyEditor, EachPropertyGetsTheRowOfItsIdAndHiddenIdsAreLeftOut)
{
    TestNetwork t;
    // This tree is not part of the network, so its properties are just those set here. A ValueTree
    // keeps them in the order they were added, and the rows follow that order.
    juce::ValueTree data ("Node");
    data.setProperty ("ID", "n", nullptr);
    data.setProperty ("FactoryPath", "core.gain", nullptr);
    data.setProperty ("NodeColour", (juce::int64) 0xFF00FF00, nullptr);
    data.setProperty ("MinValue", 0.0, nullptr);
    data.setProperty ("MaxValue", 1.0, nullptr);
    data.setProperty ("SplitSignal", true, nullptr);
    // The part after the dot decides the kind of row, so this gets the same toggle as a plain
    // "HasTail".
    data.setProperty ("x.HasTail", false, nullptr);
    data.setProperty ("Comment", "hello", nullptr);
    data.setProperty ("Name", "nice", nullptr);

    PropertyEditor e (t.node ("g1"), false, data, { "ID", "FactoryPath", "NotThere" }, false);

    struct Row { const char* name; const char* kind; };
    // Nine properties less the two hidden ones leave seven rows. "NotThere" in the hidden list
    // matches nothing and takes no row away.
    const Row rows[] = { { "NodeColour", "colour" }, { "MinValue", "slider" }, { "MaxValue", "slider" }, { "SplitSignal", "toggle" },
                         { "x.HasTail", "toggle" },   { "Comment", "text" },     { "Name", "text" } };

    ASSERT_EQ (e.p.properties.size(), (int) std::size (rows));
    int height = 0;
    for (int i = 0; i < e.p.properties.size(); ++i)
    {
        auto* pc = e.p.properties[i];
        // A row of an unexpected class ends up as "other" and fails the comparison with the
        // property's name in the message, instead of going unnoticed.
        const juce::String kind = dynamic_cast<ColourSelectorPropertyComponent*> (pc) != nullptr ? "colour"
                                  : dynamic_cast<SliderWithLimit*> (pc) != nullptr               ? "slider"
                                  : dynamic_cast<ToggleButtonPropertyComponent*> (pc) != nullptr ? "toggle"
                                  : dynamic_cast<juce::TextPropertyComponent*> (pc) != nullptr   ? "text"
                                                                                                 : "other";
        EXPECT_EQ (kind, rows[i].kind) << rows[i].name;
        EXPECT_TRUE (pc->isVisible());
        EXPECT_EQ (pc->getParentComponent(), &e.p);
        height += pc->getPreferredHeight();
    }

    // Text rows are labelled with the id's last part; the comment row is multi-line.
    auto* comment = dynamic_cast<juce::TextPropertyComponent*> (e.p.properties[5]);
    ASSERT_NE (comment, nullptr);
    EXPECT_TRUE (comment->isTextEditorMultiLine());
    EXPECT_EQ (comment->getText(), "hello");
    EXPECT_FALSE (dynamic_cast<juce::TextPropertyComponent*> (e.p.properties[6])->isTextEditorMultiLine());

    EXPECT_EQ (e.getWidth(), 400);
    EXPECT_EQ (e.getHeight(), height);
    EXPECT_EQ (e.p.totalHeight, height);

    // The panel stacks visible rows from the top; a hidden row takes no space.
    e.p.properties[1]->setVisible (false);
    e.setSize (400, height);
    // setSize with an unchanged size does not call resized(), so the layout is run by hand to take
    // the hidden row into account.
    e.resized();
    e.p.resized();
    EXPECT_EQ (e.p.properties[0]->getBounds(), juce::Rectangle<int> (0, 0, 400, 25));
    EXPECT_EQ (e.p.properties[2]->getY(), 25);
    EXPECT_EQ (e.p.properties[2]->getWidth(), 400);
}

TEST (NodePropertyEditor, TogglesAndTextRowsWriteTheTreeAsUndoSteps)
{
    TestNetwork t;
    auto& um = undoOf (t);
    auto data = t.network->getValueTree();
    // The test starts from a missing property, not from one that is false: the last undo has to
    // remove it again.
    data.removeProperty ("HasTail", nullptr);

    // No panel takes this row over, so the test owns it.
    std::unique_ptr<juce::PropertyComponent> row (createNodePropertyComponent (&um, data, "HasTail"));
    auto* toggle = dynamic_cast<ToggleButtonPropertyComponent*> (row.get());
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getButton().getButtonText(), "Disabled") << "a missing property is off";
    EXPECT_EQ (toggle->getName(), "HasTail");
    EXPECT_EQ (toggle->getPreferredHeight(), 25);

    // Each edit opens its own transaction. Without this, the click and the later change in the
    // tree would fall into one step and the first undo would take back both.
    um.beginNewTransaction();
    toggle->getButton().triggerClick();
    // triggerClick posts a message, so the property shows up only after the queue has run.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return data.hasProperty ("HasTail"); }));
    EXPECT_TRUE ((bool) data["HasTail"]);
    EXPECT_EQ (toggle->getButton().getButtonText(), "Enabled");

    um.beginNewTransaction();
    // A change made in the tree reaches the button text at once, without pumping messages. The
    // undos below rely on the same path.
    data.setProperty ("HasTail", false, &um);
    EXPECT_EQ (toggle->getButton().getButtonText(), "Disabled") << "the row follows the tree";
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (toggle->getButton().getButtonText(), "Enabled");
    // The second undo takes back the click, which had created the property, and the text falls
    // back to that of a missing one.
    ASSERT_TRUE (um.undo());
    EXPECT_FALSE (data.hasProperty ("HasTail"));
    EXPECT_EQ (toggle->getButton().getButtonText(), "Disabled");

    // A text row writes through the same manager.
    std::unique_ptr<juce::PropertyComponent> text (createNodePropertyComponent (&um, data, "Comment"));
    auto* tp = dynamic_cast<juce::TextPropertyComponent*> (text.get());
    ASSERT_NE (tp, nullptr);
    um.beginNewTransaction();
    tp->setText ("note");
    EXPECT_EQ (data["Comment"].toString(), "note");
    ASSERT_TRUE (um.undo());
    // The network's tree may have a comment of its own, so the check only rules out that "note" is
    // still there.
    EXPECT_NE (data["Comment"].toString(), "note");
}

TEST (NodePropertyEditor, TheSliderStepFollowsTheTypedPrecisionAndItsLimitsGrow)
{
    struct Case { const char* text; double step; };
    // The step is one decimal finer than the typed number: two decimals in 0.25 give 0.001, one in
    // 0.5 gives 0.01, and a whole number gives 0.1. Six decimals would give 1e-7, but the step
    // stops at 1e-5.
    const Case cases[] = { { "0.25", 0.001 }, { "3", 0.1 }, { "0.123456", 1e-5 }, { "0.5", 0.01 }, { "-2", 0.1 } };

    for (const auto& c : cases)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        // A new row for each case, since reading a text changes the slider's step and may widen
        // its limits for the next one.
        SliderWithLimit row (p, "MinValue", nullptr);
        const double b = row.slider.getValueFromText (c.text);
        EXPECT_DOUBLE_EQ (b, juce::String (c.text).getDoubleValue());
        EXPECT_NEAR (row.slider.getInterval(), c.step, c.step * 1e-9) << c.text;
        // The static function gets the same step from the number alone, so the spelling of the
        // text plays no part.
        EXPECT_DOUBLE_EQ (SliderWithLimit::getStepForTypedValue (b), row.slider.getInterval());
    }

    // A typed value above the maximum raises the slider's maximum, and the value is written
    // into the row's own property only.
    juce::UndoManager um;
    juce::ValueTree p ("Parameter");
    p.setProperty ("MinValue", 0.0, nullptr);
    p.setProperty ("MaxValue", 1.0, nullptr);
    SliderWithLimit row (p, "MaxValue", &um);
    EXPECT_DOUBLE_EQ (row.slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (row.slider.getMaximum(), 1.0);
    EXPECT_DOUBLE_EQ (row.slider.getInterval(), 0.01) << "a missing step size is 0.01";
    // getValueFromText raises the maximum to 5 before setValue is called. The order matters,
    // because a slider clamps a value to its limits and would store 1 otherwise. The synchronous
    // notification writes the tree before the next line.
    row.slider.setValue (row.slider.getValueFromText ("5"), juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (row.slider.getMaximum(), 5.0);
    EXPECT_DOUBLE_EQ ((double) p["MaxValue"], 5.0);
    EXPECT_DOUBLE_EQ ((double) p["MinValue"], 0.0);
    EXPECT_TRUE (um.canUndo());
    // Reading the text is enough to lower the minimum; no value is set here.
    row.slider.getValueFromText ("-3");
    EXPECT_DOUBLE_EQ (row.slider.getMinimum(), -3.0) << "a value below the minimum lowers it";

    // Missing limits fall back to 0 and 1; the current value widens them.
    juce::ValueTree bare ("Parameter");
    // The row's own value of 4 lies above the default maximum of 1, so the upper limit opens to 4
    // while the lower one stays at 0.
    bare.setProperty ("MinValue", 4.0, nullptr);
    SliderWithLimit wide (bare, "MinValue", nullptr);
    EXPECT_DOUBLE_EQ (wide.slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (wide.slider.getMaximum(), 4.0);

    // The number texts of the node library.
    EXPECT_EQ (row.slider.getTextFromValue (3.0), "3.0");
    EXPECT_EQ (row.slider.getTextFromValue (12.0004), "12.0");
    EXPECT_EQ (row.slider.getTextFromValue (0.25), "0.25");
}

TEST (NodePropertyEditor, TheColourRowShowsHexAndWritesTypedColours)
{
    juce::UndoManager um;
    juce::ValueTree n ("Node");
    // The colour is stored as a 64-bit integer because 0xFF000000 is 4278190080, more than a
    // signed 32-bit number can hold.
    n.setProperty ("NodeColour", (juce::int64) 0xFF000000, nullptr);
    ColourSelectorPropertyComponent row (n, "NodeColour", &um);
    EXPECT_EQ (row.comp.label.getText(), "#FF000000");

    // The synchronous notification stands for a finished edit in the label, so the tree can be
    // read on the next line.
    row.comp.label.setText ("#FF00FF00", juce::sendNotificationSync);
    EXPECT_EQ (ColourSelectorPropertyComponent::readColour (n["NodeColour"]), 0xFF00FF00u);
    EXPECT_EQ (row.comp.label.getText(), "#FF00FF00");
    EXPECT_TRUE (um.canUndo());

    row.comp.label.setText ("#zz", juce::sendNotificationSync);
    EXPECT_EQ (ColourSelectorPropertyComponent::readColour (n["NodeColour"]), 0u) << "no hex digits: transparent black";

    struct Case { juce::var value; juce::uint32 colour; };
    // A decimal string counts as the number it spells: 4278190335 is 0xFF0000FF. Integers of both
    // sizes are taken as they are, while a floating-point value or a void one gives 0.
    const Case cases[] = { { juce::var ("4278190335"), 0xFF0000FFu }, { juce::var ((juce::int64) 0x80123456), 0x80123456u }, { juce::var (12), 12u },
                           { juce::var (1.5), 0u }, { juce::var(), 0u } };
    for (const auto& c : cases)
        EXPECT_EQ (ColourSelectorPropertyComponent::readColour (c.value), c.colour) << c.value.toString();
}

TEST (NodePropertyEditor, NodePropertyRowsEditTheirValue)
{
    TestNetwork t;
    auto& um = undoOf (t);
    auto* node = t.node ("g1");
    auto props = node->getValueTree().getOrCreateChildWithName (PropertyIds::Properties, nullptr);
    // The node's own property rows are cleared out first, so the indices 0 to 3 below belong to
    // the four rows added here.
    props.removeAllChildren (nullptr);

    juce::ValueTree fill ("Property");
    fill.setProperty ("ID", "FillMode", nullptr);
    fill.setProperty ("Value", false, nullptr);
    juce::ValueTree reset ("Property");
    reset.setProperty ("ID", "x.UseResetValue", nullptr);
    reset.setProperty ("Value", true, nullptr);
    juce::ValueTree text ("Property");
    text.setProperty ("ID", "Label", nullptr);
    text.setProperty ("Value", "abc", nullptr);
    juce::ValueTree cb ("Property");
    cb.setProperty ("ID", "p.Callback", nullptr);
    cb.setProperty ("Value", "", nullptr);
    for (auto c : { fill, reset, text, cb })
        props.appendChild (c, nullptr);

    // The data tree is empty, so the rows come from the node's Properties child alone, which the
    // last argument asks for. Four rows of 25 px make 100.
    PropertyEditor e (node, false, juce::ValueTree ("Empty"), {}, true);
    ASSERT_EQ (e.p.properties.size(), 4);
    EXPECT_EQ (e.getHeight(), 100);
    EXPECT_EQ (e.p.properties[1]->getName(), "x.UseResetValue");

    // The reference points into a row held by the editor `e`, so it is valid only as long as `e`
    // and its rows exist.
    auto& fillComp = dynamic_cast<NodePropertyComponent*> (e.p.properties[0])->comp;
    auto* fillButton = dynamic_cast<juce::TextButton*> (fillComp.editor.get());
    ASSERT_NE (fillButton, nullptr);
    EXPECT_FALSE (fillButton->getToggleState());
    EXPECT_TRUE (dynamic_cast<juce::TextButton*> (dynamic_cast<NodePropertyComponent*> (e.p.properties[1])->comp.editor.get())->getToggleState());
    um.beginNewTransaction();
    fillButton->triggerClick();
    // The click is delivered through the message queue, so the stored value is waited for. The
    // undo after it has to bring back false.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return (bool) fill["Value"]; }));
    ASSERT_TRUE (um.undo());
    EXPECT_FALSE ((bool) fill["Value"]);

    // Text: Return stores the text, escape puts the stored value back, focus loss stores.
    auto& textComp = dynamic_cast<NodePropertyComponent*> (e.p.properties[2])->comp;
    auto* te = dynamic_cast<juce::TextEditor*> (textComp.editor.get());
    ASSERT_NE (te, nullptr);
    EXPECT_EQ (te->getText(), "abc");
    // The text is set without a notification, so what is stored afterwards comes from the key
    // press and not from setText.
    te->setText ("typed", juce::dontSendNotification);
    te->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return text["Value"].toString() == "typed"; }));
    te->setText ("discarded", juce::dontSendNotification);
    te->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Waits for the editor's text to go back, and only then looks at the tree, which must still
    // hold the text stored by Return.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return te->getText() == "typed"; }));
    EXPECT_EQ (text["Value"].toString(), "typed");
    um.beginNewTransaction();
    text.setProperty ("Value", "fromTree", &um);
    // The open text editor follows a change in the tree right away, so an undo elsewhere is not
    // left with a stale text on screen.
    EXPECT_EQ (te->getText(), "fromTree");

    // A prefixed "Callback" is a combo box; the gain's network has no script processor.
    auto* box = dynamic_cast<juce::ComboBox*> (dynamic_cast<NodePropertyComponent*> (e.p.properties[3])->comp.editor.get());
    // The combo box has to be made even when there is no script to take names from; its list is
    // just empty.
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getNumItems(), 0);
}

TEST (NodePropertyEditor, TheCallbackListIsTheRootNamespaceFirstThenNamespacedNames)
{
    quor::QuorJavascriptEngine engine;
    // Only functions with exactly one parameter can be callbacks: none() has too few and two(a, b)
    // too many. N stands first in the script, yet N.b comes last in the list because the root's
    // names go first.
    const auto r = engine.execute ("namespace N { inline function b(y) { return y; } inline function two(a, b) { return a; } }\n"
                                   "inline function first(x) { return x; }\n"
                                   "inline function none() { return 1; }\n"
                                   "inline function second(z) { return z; }\n");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (NodePropertyComponent::getCallbackNames (&engine), juce::StringArray ({ "first", "second", "N.b" }));
    // The cast picks the overload that takes an engine, as a bare nullptr does not say which one
    // is meant. No engine gives no names.
    EXPECT_TRUE (NodePropertyComponent::getCallbackNames ((quor::QuorJavascriptEngine*) nullptr).isEmpty());
}

} // namespace
} // namespace nodeflow::graphtest
