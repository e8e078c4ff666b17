// What every node answers the graph editor about its box: the bounds rules (title width,
// folding, help area, error text), the load text, the node colour and its inheritance, and
// the help panel the node's comment becomes (sizes, tooltip, colour, the comment button).
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerComponent.h"
#include "node_network/core/HelpManager.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
// Measures with the 14 point font and rounds to the nearest pixel, because the bounds tests
// compare whole widths exactly; another font size or rounding here would no longer match the box
// rule.
int titleWidth (const juce::String& title)
{
    return juce::roundToInt (juce::Font (14.0f).getStringWidthFloat (title));
}

// Counts the two callbacks apart, so a test can tell a size report from a mere repaint, and one
// report from two.
struct CountingHelpListener : public HelpManager::Listener
{
    void helpChanged (float w, float h) override
    {
        ++numChanges;
        lastSize = { w, h };
    }

    void repaintHelp() override { ++numRepaints; }

    int numChanges = 0;
    int numRepaints = 0;
    juce::Point<float> lastSize;
};

// Moves one node through its states in turn. Each block puts back what the next one must not see:
// the name is emptied and the fold undone before the error is added, so every expected size has a
// single cause.
TEST (NodeGraphGeometry, GraphBoundsFollowTitleFoldingAndErrors)
{
    TestNetwork t;
    auto* g1 = t.node ("g1");
    ASSERT_NE (g1, nullptr);

    // A short title keeps the 128 minimum; a long one gives its width + 96.
    EXPECT_EQ (g1->getGraphBounds ({ 5, 7, 0, 40 }), juce::Rectangle<int> (5, 7, 128, 40));
    // The name must be wide enough for its width plus 96 to pass the 128 minimum, that is, wider
    // than 32 pixels; otherwise the minimum would hide the sum.
    const juce::String longName ("A gain stage whose name is far too long for the minimum");
    g1->getValueTree().setProperty (ids::Name, longName, nullptr);
    EXPECT_EQ (g1->getGraphBounds ({}).getWidth(), titleWidth (longName) + 96);
    EXPECT_EQ (g1->getGraphBounds ({ 0, 0, 2000, 10 }).getWidth(), 2000) << "a wider box keeps its width";

    // An empty name reads as the id, so a box never has a title narrower than its id.
    g1->getValueTree().setProperty (ids::Name, "", nullptr);
    EXPECT_EQ (g1->getTitleText(), "g1");
    EXPECT_EQ (g1->getGraphBounds ({}).getWidth(), 128);

    g1->getValueTree().setProperty (ids::Folded, true, nullptr);
    // Folding replaces the height, 400 becoming 24, but keeps the given width of 300.
    EXPECT_EQ (g1->getGraphBounds ({ 0, 0, 300, 400 }), juce::Rectangle<int> (0, 0, 300, 24));
    EXPECT_EQ (g1->getBoundsWithoutHelp ({ 0, 0, 300, 400 }), juce::Rectangle<int> (0, 0, 300, 24));
    g1->getValueTree().setProperty (ids::Folded, false, nullptr);

    Error e;
    e.code = Error::CompileFail;
    t.network->getErrorRegistry().addError (g1, e, "broken");
    // The error sets a floor of 150 and adds nothing: 60 is raised to 150, while 260 below is
    // already higher and stays.
    EXPECT_EQ (g1->getGraphBounds ({ 0, 0, 128, 60 }).getHeight(), 150) << "an error text needs room";
    EXPECT_EQ (g1->getGraphBounds ({ 0, 0, 128, 260 }).getHeight(), 260);
    EXPECT_EQ (t.node ("g2")->getGraphBounds ({ 0, 0, 128, 60 }).getHeight(), 60) << "only the failing node grows";

    // The box sizes of the editor are these bounds: a folded knob box is one header row.
    g1->getValueTree().setProperty (ids::Folded, true, nullptr);
    // Shows the order of the rules: folding first brings the height down to 24, then the error
    // floor lifts it to 150. Applied the other way round, the box would end at 24 and hide the
    // error.
    EXPECT_EQ (ContainerComponent::getBoxSize (*g1).y, 150) << "the error still shows on a folded box";
    t.network->getErrorRegistry().removeError (g1);
    EXPECT_EQ (ContainerComponent::getBoxSize (*g1), juce::Point<int> (128, 24));
}

TEST (NodeGraphGeometry, LoadTextIsTheShareOfTheBlockDuration)
{
    TestNetwork t;
    auto* g1 = t.node ("g1");
    EXPECT_EQ (g1->getCpuUsageText(), "") << "not prepared yet";

    t.network->setNumChannels (2);
    // 480 samples at 48000 Hz last 10 ms, so each millisecond of load counts as 10 percent: 0.25
    // ms gives 2.5%.
    t.network->prepareToPlay (48000.0, 480.0);
    // The percentages below hold only if this node itself received the block size, so the test
    // stops here if it did not.
    ASSERT_EQ (g1->getLastSpecs().blockSize, 480);

    struct Case { double ms; const char* text; };
    // The last case takes 20 ms of a 10 ms block and must read 200%: the text is not capped at
    // 100.
    for (const auto& c : { Case { 1.0, " - 10.0%" }, Case { 0.0, " - 0.0%" }, Case { 0.25, " - 2.5%" }, Case { 20.0, " - 200.0%" } })
    {
        g1->setCpuUsage (c.ms);
        EXPECT_EQ (g1->getCpuUsageText(), c.text) << c.ms;
    }
}

TEST (NodeGraphGeometry, NodeColourIsReadOnceAndInheritedFromTheParents)
{
    TestNetwork t (chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), {}));
    auto* a = t.node ("a");
    auto* sp = t.node ("sp");
    ASSERT_NE (a, nullptr);

    // A colour of 0 stands for "none"; here neither the node nor a parent sets one.
    EXPECT_EQ (a->getColour().getARGB(), 0u);
    EXPECT_EQ (NodeBase::findNodeColour (a->getValueTree()).getARGB(), 0u);

    sp->getValueTree().setProperty (ids::NodeColour, "0xff112233", nullptr);
    EXPECT_EQ (sp->getColour().getARGB(), 0xff112233u);
    EXPECT_EQ (NodeBase::findNodeColour (a->getValueTree()).getARGB(), 0xff112233u) << "inherited from the split";

    // The value is above the largest signed 32-bit integer, so it is stored as a 64-bit one and
    // stays positive. This also covers a colour kept as a number instead of a text.
    a->getValueTree().setProperty (ids::NodeColour, (juce::int64) 0xff445566, nullptr);
    EXPECT_EQ (NodeBase::findNodeColour (a->getValueTree()).getARGB(), 0xff445566u) << "its own colour first";
    // Alpha 00 makes the search go on to the parent, which still holds 0xff112233, although this
    // node has a property of its own.
    a->getValueTree().setProperty (ids::NodeColour, "#00ffffff", nullptr);
    EXPECT_EQ (NodeBase::findNodeColour (a->getValueTree()).getARGB(), 0xff112233u) << "a transparent colour is no colour";

    // A tree without a parent is not read.
    juce::ValueTree loose ("Node");
    // The colour is opaque and well formed, so the 0 expected next can only come from the missing
    // parent, not from a failed parse or a transparent value.
    loose.setProperty (ids::NodeColour, "#ff000000", nullptr);
    EXPECT_EQ (NodeBase::findNodeColour (loose).getARGB(), 0u);

    // Texts that are no number give no colour, and never a crash.
    for (const char* text : { "red", "", "12abc", "#", "0x", "--5", "#zzzzzz", "1e9999" })
        EXPECT_EQ (NodeBase::parseNodeColour (juce::String (text)).getARGB(), 0u) << text;
}

// Takes one node's comment from none to one line, to a long text, to collapsed and back to none.
// The listener's counts build up over the steps, so inserting a comment change shifts the numbers
// expected later.
TEST (NodeGraphGeometry, HelpFollowsTheCommentWithItsSizesAndTooltip)
{
    TestNetwork t;
    auto* g1 = t.node ("g1");
    auto& help = g1->getHelpManager();
    CountingHelpListener listener;
    help.addHelpListener (&listener);
    help.addHelpListener (&listener);

    EXPECT_FALSE (help.hasRenderer());
    EXPECT_TRUE (help.getHelpSize().isEmpty()) << "no comment, no help";
    EXPECT_EQ (g1->getGraphBounds ({ 0, 0, 128, 100 }), juce::Rectangle<int> (0, 0, 128, 100));

    const juce::String line ("Twenty characters ok");
    g1->getValueTree().setProperty (ids::Comment, line, nullptr);
    // The help follows the property through the message loop, so its sizes may be read only after
    // this wait.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return help.hasRenderer(); }));
    EXPECT_EQ (listener.numChanges, 1) << "a listener added twice is told once";
    // A single short line is not wrapped: its width is the text's plus 10.
    EXPECT_FLOAT_EQ (help.getWidth(), juce::Font (14.0f).getStringWidthFloat (line) + 10.0f);
    EXPECT_GT (help.getHeight(), 0.0f);
    EXPECT_EQ (HelpManager::createTooltip (line), line);

    const auto size = help.getHelpSize();
    EXPECT_FLOAT_EQ (size.getWidth(), help.getWidth() + 30.0f);
    EXPECT_FLOAT_EQ (size.getHeight(), help.getHeight() + 20.0f);

    // Beside the box: its width is added, the height is at least the help's.
    const auto helpArea = g1->getHelpArea();
    const auto bounds = g1->getGraphBounds ({ 0, 0, 128, 30 });
    EXPECT_EQ (bounds.getWidth(), 128 + helpArea.getWidth());
    EXPECT_EQ (bounds.getHeight(), juce::jmax (30, helpArea.getHeight()));
    // Only the width is checked on the way back. It was a sum and can be undone, while the height
    // was a maximum, from which the original 30 cannot be recovered if the help was taller.
    EXPECT_EQ (g1->getBoundsWithoutHelp (bounds).getWidth(), 128);

    // Several lines: the tooltip is the first one with the hint.
    EXPECT_EQ (HelpManager::createTooltip ("First line\nSecond"), "First line [...] (click to show full content)");

    // A very long line stops at 300 and wraps.
    g1->getValueTree().setProperty (ids::Comment, juce::String::repeatedString ("wide words ", 80), nullptr);
    // Waits for the second report, because hasRenderer() has been true since the first comment and
    // would end the wait at once, before the new width is there.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.numChanges == 2; }));
    EXPECT_FLOAT_EQ (help.getWidth(), 300.0f);

    // A transparent colour falls back to the default help colour.
    g1->getValueTree().setProperty (ids::NodeColour, "0x00123456", nullptr);
    g1->getValueTree().setProperty (ids::NodeColour, "0xff123456", nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return help.getColour().getARGB() == 0xff123456u; }));
    // A lower bound, so the test does not depend on whether the two colour writes above are
    // reported together or one by one.
    EXPECT_GE (listener.numRepaints, 1);
    g1->getValueTree().setProperty (ids::NodeColour, "0x00ffffff", nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return help.getColour().getARGB() == HelpManager::defaultColour; }));

    // Collapsed: a 30 x 30 area and no size reports while the text changes.
    help.setCommentsVisible (false);
    EXPECT_EQ (help.getHelpSize(), juce::Rectangle<float> (0, 0, 30, 30));
    // The collapsed area is handled like the full help: the width is 128 + 30 = 158 and the height
    // the larger of 20 and 30.
    EXPECT_EQ (g1->getGraphBounds ({ 0, 0, 128, 20 }), juce::Rectangle<int> (0, 0, 158, 30));
    // Taken after collapsing, so that only reports caused by the text change below would count.
    const auto before = listener.numChanges;
    g1->getValueTree().setProperty (ids::Comment, "short", nullptr);
    // The wait looks at the text, since the listener's count is expected to stand still and cannot
    // signal that the change has arrived.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return help.getText() == "short"; }));
    EXPECT_EQ (listener.numChanges, before);

    g1->getValueTree().setProperty (ids::Comment, "", nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! help.hasRenderer(); }));
    // The empty text wins over the collapsed state, which would otherwise still give 30 x 30.
    EXPECT_TRUE (help.getHelpSize().isEmpty()) << "collapsed without text has no size";
    // The listener is a local declared after the network, so it is destroyed first; it is taken
    // out here while both still exist.
    help.removeHelpListener (&listener);
}

TEST (NodeGraphGeometry, CommentButtonShowsWhileCommentsAreHiddenAndOpensTheHelp)
{
    TestNetwork t;
    auto* g1 = t.node ("g1");
    g1->getValueTree().setProperty (ids::Comment, "Lowers the level\nby the gain in dB", nullptr);
    // The rest relies on comments being hidden at the start; with them shown there would be no
    // collapsed button to click.
    ASSERT_FALSE ((bool) t.network->getValueTree()["ShowComments"]);

    auto rootBox = ContainerComponent::createComponentForNode (t.network->getRootNode());
    auto* root = dynamic_cast<ContainerComponent*> (rootBox.get());
    ASSERT_NE (root, nullptr);
    // The boxes get their sizes and places from this call, so it has to come before any bounds are
    // read.
    root->relayout();
    NodeComponent* box = nullptr;
    for (auto* c : root->getChildNodeComponents())
        if (c->getName() == "g1")
            box = c;
    ASSERT_NE (box, nullptr);

    auto* button = box->getCommentButton();
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getName(), "comment");
    EXPECT_EQ (button->getTooltip(), "Lowers the level [...] (click to show full content)");
    EXPECT_EQ (box->getWidth(), ContainerComponent::getBoxSize (*g1).x);
    EXPECT_EQ (button->getBounds(), HelpManager::getCommentButtonBounds (box->getHelpArea().toFloat()));
    EXPECT_EQ (button->getWidth(), 24) << "30 less 3 on each side";

    // Both widths are kept before the click, which changes them.
    const auto collapsedWidth = box->getWidth();
    const auto rootWidth = root->getWidth();
    button->triggerClick();
    // triggerClick() only posts the click, so the messages must be pumped before the help opens
    // and the button hides.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! button->isVisible(); }));
    EXPECT_FALSE (g1->getHelpManager().isCollapsed());
    EXPECT_GT (box->getWidth(), collapsedWidth) << "the box takes the whole help";
    EXPECT_EQ (box->getWidth(), ContainerComponent::getBoxSize (*g1).x);
    EXPECT_GT (root->getWidth(), rootWidth) << "the outermost box grows with it";

    // A box and its help beside it are centred together in a serial chain.
    const auto content = box->getContentArea();
    EXPECT_EQ (box->getWidth(), content.getWidth() + box->getHelpArea().getWidth());
    // The centred width includes the help: with a content area of 500 and a box of 300, of which
    // 172 is help, x is 100, not the 186 that centring the 128 alone would give.
    EXPECT_EQ (box->getX(), (root->getContentArea().getWidth() - box->getWidth()) / 2);

    // Without a comment there is no button.
    g1->getValueTree().setProperty (ids::Comment, "", nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! g1->getHelpManager().hasRenderer(); }));
    // Called again once the comment is gone, so that the box decides anew whether it has a button.
    box->initCommentButton();
    EXPECT_EQ (box->getCommentButton(), nullptr);
}

TEST (NodeGraphGeometry, HelpBelowTheBoxInASideBySideChain)
{
    auto chain = makeNodeTree ("container.chain", "row", { makeNodeTree ("core.gain", "x") });
    // Set before the network is built from the tree. This property of the parent chain is what
    // puts the child's help below instead of beside it.
    chain.setProperty ("IsVertical", false, nullptr);
    TestNetwork t (makeNetworkTree ("net", { chain }));
    auto* x = t.node ("x");
    ASSERT_NE (x, nullptr);
    x->getValueTree().setProperty (ids::Comment, "Below", nullptr);
    auto& help = x->getHelpManager();
    ASSERT_TRUE (help.isHelpBelow());

    const auto area = x->getHelpArea();
    // An empty area would let the sums below hold without any help being placed, so its height is
    // checked first.
    ASSERT_GT (area.getHeight(), 0);
    const auto bounds = x->getGraphBounds ({ 0, 0, 128, 50 });
    // The axes swap roles compared with help beside the box: the heights add up and the width is
    // the larger of the two, so here it is the height, 50, that can be recovered exactly.
    EXPECT_EQ (bounds.getHeight(), 50 + area.getHeight());
    EXPECT_EQ (bounds.getWidth(), juce::jmax (128, area.getWidth()));
    EXPECT_EQ (x->getBoundsWithoutHelp (bounds).getHeight(), 50);
}
} // namespace
} // namespace nodeflow::graphtest
