// The boxes of a clone container: only the displayed clones, a card stack with the count of
// the hidden ones that edits the displayed range, and the options strip that hides, deletes
// and duplicates clones, asking first and as one undoable step.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerComponent.h"
#include "core/main_controller/PresetHandler.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
// Each clone is a chain with its own id and one gain. The ids count from clone0, while the
// displayed ranges in the tests count from 1, so range entry 1 means clone0.
juce::ValueTree cloneNetwork (int numClones)
{
    juce::Array<juce::ValueTree> clones;
    for (int i = 0; i < numClones; ++i)
        clones.add (makeNodeTree ("container.chain", "clone" + juce::String (i), { makeNodeTree ("core.gain", "g" + juce::String (i)) }));
    return makeNetworkTree ("net", { makeNodeTree ("container.clone", "cl", clones) });
}

/** Answers every name dialog with the text while it lives, and records what was asked. */
struct ScriptedDialog
{
    // Replaces the name function that PresetHandler uses for all dialogs and keeps the previous
    // one for the destructor. The lambda captures this object, so it has to stay alive until the
    // dialog has been asked.
    explicit ScriptedDialog (juce::String answerToGive) : answer (std::move (answerToGive))
    {
        previous = quor::PresetHandler::setNameFunction ([this] (const juce::String& title, const juce::String& message, const juce::String& pre) {
            asked.add (title + "|" + message + "|" + pre);
            return answer;
        });
    }

    ~ScriptedDialog() { quor::PresetHandler::setNameFunction (previous); }

    juce::String answer;
    juce::StringArray asked;
    quor::PresetHandler::NameFunction previous;
};

struct CloneBoxes : public ::testing::Test
{
    // Called by each test with its own clone count, which is why it is not SetUp. A failing ASSERT
    // ends build() but not the calling test.
    void build (int numClones)
    {
        t = std::make_unique<TestNetwork> (cloneNetwork (numClones));
        clone = dynamic_cast<CloneNode*> (t->node ("cl"));
        ASSERT_NE (clone, nullptr);
        rootBox = ContainerComponent::createComponentForNode (t->network->getRootNode());
        root = dynamic_cast<ContainerComponent*> (rootBox.get());
        ASSERT_NE (root, nullptr);
        root->relayout();
    }

    // Looks the box up on each call instead of caching it, because changes to the tree can rebuild
    // the boxes and leave an old pointer dangling. The container under test is the root's single
    // child.
    ContainerComponent* cloneBox() const { return dynamic_cast<ContainerComponent*> (root->getChildNodeComponents()[0]); }

    juce::StringArray shownIds() const
    {
        juce::StringArray s;
        for (auto* c : cloneBox()->getChildNodeComponents())
            s.add (c->getName());
        return s;
    }

    // Counts the clones in the tree, which changes at once. The boxes follow after messages have
    // been handled, so the tests wait for those separately.
    int numClones() const { return clone->getValueTree().getChildWithName (ids::Nodes).getNumChildren(); }

    // The raw pointers do not own anything: clone belongs to the network and root points into
    // rootBox. As rootBox is declared after t, the boxes are destroyed before the network.
    std::unique_ptr<TestNetwork> t;
    CloneNode* clone = nullptr;
    std::unique_ptr<NodeComponent> rootBox;
    ContainerComponent* root = nullptr;
};

TEST_F (CloneBoxes, OnlyTheDisplayedClonesShowAndACardStackCountsTheRest)
{
    build (10);
    auto* box = cloneBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getChildNodeComponents().size(), 10) << "all clones show by default";
    EXPECT_EQ (box->getDuplicateComponent(), nullptr);
    ASSERT_NE (box->getCloneOptions(), nullptr);
    EXPECT_EQ (box->getCloneOptions()->getBounds().getWidth(), 24);
    EXPECT_EQ (box->getCloneOptions()->getBounds().getHeight(), 90);
    EXPECT_LE (box->getCloneOptions()->getRight(), box->getWidth());

    clone->getValueTree().setProperty ("ShowClones", false, nullptr);
    // Applies while ShowClones is off. The numbers start at 1, so "1-3,5,8" shows clone0, clone1,
    // clone2, clone4 and clone7, and the other 5 of the 10 make up the "+5" on the stack.
    clone->getValueTree().setProperty ("DisplayedClones", "1-3,5,8", nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return cloneBox()->getDuplicateComponent() != nullptr; }));
    EXPECT_EQ (shownIds(), juce::StringArray ({ "clone0", "clone1", "clone2", "clone4", "clone7" }));
    EXPECT_EQ (cloneBox()->getDuplicateComponent()->getText(), "+5");

    // The stack sits after the last displayed clone, as large as a clone, inside the box.
    root->relayout();
    // Fetched again, since the box from before the change may have been replaced by the rebuild.
    box = cloneBox();
    const auto* stack = box->getDuplicateComponent();
    const auto* last = box->getChildNodeComponents().getLast();
    // The clones run side by side or from top to bottom depending on the class of the box, so the
    // 10 px gap to the stack is measured along that direction.
    if (dynamic_cast<ParallelNodeComponent*> (box) != nullptr)
        EXPECT_EQ (stack->getX(), last->getRight() + 10) << "beside the last clone";
    else
        EXPECT_EQ (stack->getY(), last->getBottom() + 10) << "below the last clone";
    EXPECT_EQ (stack->getHeight(), box->getChildNodeComponents()[0]->getHeight());
    EXPECT_TRUE (box->getLocalBounds().contains (stack->getBounds()));
    // The size computed from the node alone has to match the box as laid out, including the room
    // for the card stack.
    EXPECT_EQ (ContainerComponent::getBoxSize (*clone), box->getBounds().getBottomRight() - box->getPosition());

    struct Case { const char* text; int shown; };
    // A semicolon separates like a comma, an end past the last clone is held at 10, and a
    // reversed, empty or unreadable range still leaves one clone on show. Shown and hidden clones
    // add up to 10 in each case.
    for (const auto& c : { Case { "1;2;3", 3 }, Case { "1,2,3", 3 }, Case { "3-1", 1 }, Case { "1-999999999", 10 },
                           Case { "", 1 }, Case { "abc", 1 } })
    {
        clone->getValueTree().setProperty ("DisplayedClones", c.text, nullptr);
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return cloneBox()->getChildNodeComponents().size() == c.shown; })) << c.text;
        EXPECT_EQ (ContainerComponent::getNumHiddenClones (*clone), 10 - c.shown) << c.text;
    }

    // 10,000 ranges: a bounded layout.
    juce::StringArray many;
    // As i runs, i % 12 and i % 7 give 84 different pairs that keep repeating. They include
    // reversed ranges such as "7-0" and numbers outside 1 to 10, such as 0 and 11.
    for (int i = 0; i < 10000; ++i)
        many.add (juce::String (i % 12) + "-" + juce::String (i % 7));
    clone->getValueTree().setProperty ("DisplayedClones", many.joinIntoString (","), nullptr);
    // The hidden count is computed from the node and is up to date at once, while the box lags
    // behind. The sum reaches 10 when the box has caught up with the new ranges.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return cloneBox()->getChildNodeComponents().size() + ContainerComponent::getNumHiddenClones (*clone) == 10
                                                      && cloneBox()->getChildNodeComponents().size() < 10; }));
    EXPECT_GE (cloneBox()->getChildNodeComponents().size(), 1);
    EXPECT_LT (ContainerComponent::getBoxSize (*clone).y, 10000);
}

TEST_F (CloneBoxes, HideDeleteAndDuplicateChangeTheClonesUndoably)
{
    build (4);
    auto* options = cloneBox()->getCloneOptions();
    ASSERT_NE (options, nullptr);
    auto* um = t->network->getUndoManager();

    // "hide" writes ShowClones; undo restores it.
    um->beginNewTransaction();
    // triggerClick posts a message instead of calling the handler directly, so the effect is
    // visible after pumping.
    options->getButton ("hide").triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! (bool) clone->getValueTree().getProperty ("ShowClones", true); }));
    // No displayed range has been set here, and a single clone remains on show.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return cloneBox()->getChildNodeComponents().size() == 1; }));
    ASSERT_TRUE (um->undo());
    EXPECT_TRUE ((bool) clone->getValueTree().getProperty ("ShowClones", true));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return cloneBox()->getChildNodeComponents().size() == 4; }));

    // "duplicate" asks first: Cancel and a text that is no number keep every clone.
    for (const char* answer : { "", "abc", "-3", "0" })
    {
        // Lives for one round, so asked starts empty and the wait below ends with this round's
        // dialog. The empty answer stands for Cancel.
        ScriptedDialog dialog (answer);
        cloneBox()->getCloneOptions()->getButton ("duplicate").triggerClick();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return dialog.asked.size() == 1; })) << answer;
        EXPECT_EQ (dialog.asked[0], "Enter NumClones|Enter the number of clones you want to create|NumClones");
        EXPECT_EQ (numClones(), 4) << "nothing lost for '" << answer << "'";
    }

    // A number replaces the clones in one undoable step; 200 is held at 128.
    {
        // The dialog has to outlive the wait in this block, because the click is handled during
        // pumping and asks for the number then.
        ScriptedDialog dialog ("200");
        cloneBox()->getCloneOptions()->getButton ("duplicate").triggerClick();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return numClones() == 128; }));
    }
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return cloneBox()->getChildNodeComponents().size() == 128; }));
    juce::StringArray idsSeen;
    for (const auto& c : clone->getValueTree().getChildWithName (ids::Nodes))
        idsSeen.addIfNotAlreadyThere (c[ids::ID].toString());
    EXPECT_EQ (idsSeen.size(), 128) << "every copy has its own id";

    // One undo has to bring back all four, so removing the old clones and adding the new ones must
    // belong to the same transaction.
    ASSERT_TRUE (um->undo());
    EXPECT_EQ (numClones(), 4) << "the old clones are back after one undo";
    EXPECT_EQ (clone->getValueTree().getChildWithName (ids::Nodes).getChild (3)[ids::ID].toString(), "clone3");

    // "delete" keeps the first clone only.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return cloneBox()->getChildNodeComponents().size() == 4; })) << "the box has followed the undo";
    // The options are taken from the current box, which is why the box first has to catch up with
    // the undo.
    cloneBox()->getCloneOptions()->getButton ("delete").triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return numClones() == 1; }));
    ASSERT_TRUE (um->undo());
    EXPECT_EQ (numClones(), 4);
}

// Covers the path from the card stack through the dialog to the DisplayedClones property, and then
// the geometry of the cards on its own, without a network.
TEST_F (CloneBoxes, TheCardStackAsksForTheRangeAndCancelKeepsIt)
{
    build (6);
    clone->getValueTree().setProperty ("ShowClones", false, nullptr);
    clone->getValueTree().setProperty ("DisplayedClones", "1-2", nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return cloneBox()->getDuplicateComponent() != nullptr; }));
    auto* stack = cloneBox()->getDuplicateComponent();
    EXPECT_EQ (stack->getText(), "+4");
    EXPECT_EQ (stack->getTooltip(), "Click to edit range of displayed clones");

    // Calls the edit directly rather than through a mouse event, so the dialog has been answered
    // when it returns and the property can be checked without pumping. The stack is looked up each
    // time because a new range can rebuild it.
    const auto click = [&] { cloneBox()->getDuplicateComponent()->editDisplayedRange(); };

    {
        ScriptedDialog cancel ("");
        click();
        ASSERT_EQ (cancel.asked.size(), 1);
        // The text offered in the dialog is the sample range "1-3,5,8", not the current range
        // "1-2".
        EXPECT_EQ (cancel.asked[0], "Enter 1-3,5,8|Enter the range of clones you want to display.  \n> Number of clones: **6**|1-3,5,8");
    }
    EXPECT_EQ (clone->getValueTree()["DisplayedClones"].toString(), "1-2") << "Cancel changes nothing";

    // Starts a new transaction, so the undo below reverts this edit by itself. The set-up changes
    // above passed no undo manager and cannot be undone.
    t->network->getUndoManager()->beginNewTransaction();
    {
        ScriptedDialog answer ("2-5");
        click();
    }
    EXPECT_EQ (clone->getValueTree()["DisplayedClones"].toString(), "2-5");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return shownIds() == juce::StringArray ({ "clone1", "clone2", "clone3", "clone4" }); }));
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_EQ (clone->getValueTree()["DisplayedClones"].toString(), "1-2");

    // The cards: one for one hidden clone, bounded for many, all inside the component.
    EXPECT_EQ (DuplicateComponent::getCardAreas (200, 100, 1).size(), 1);
    EXPECT_EQ (DuplicateComponent::getCardAreas (100, 200, 1).size(), 1);
    // The number of cards does not grow with the number of hidden clones: 100000 of them still
    // give fewer than 200 cards.
    const auto many = DuplicateComponent::getCardAreas (300, 120, 100000);
    EXPECT_GT (many.size(), 1);
    EXPECT_LT (many.size(), 200);
    for (const auto& r : many)
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, 300, 120).contains (r)) << r.toString();
    // An area of 10 by 10 is too small for a card, so the result is an empty list.
    EXPECT_TRUE (DuplicateComponent::getCardAreas (10, 10, 5).isEmpty());
}

TEST (CloneOptions, TheCountAnswerIsALeadingPositiveNumber)
{
    struct Case { const char* text; int count; };
    // Leading spaces and text after the number are ignored, so " 12 clones" gives 12. Values above
    // 128 are held there, including one too large for 32 bits, which must not wrap around. A
    // result of 0 means no usable count, and the duplicate button then leaves the clones alone.
    for (const auto& c : { Case { "3", 3 }, Case { " 12 clones", 12 }, Case { "200", 128 }, Case { "", 0 }, Case { "abc", 0 },
                           Case { "0", 0 }, Case { "-4", 0 }, Case { "99999999999999", 128 } })
        EXPECT_EQ (CloneOptionComponent::parseCloneCountAnswer (c.text), c.count) << c.text;
}
} // namespace
} // namespace nodeflow::graphtest
