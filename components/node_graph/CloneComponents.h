#pragma once

#include "NodeComponentFactory.h"

#include "node_network/containers/CloneNode.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

/** The clone container's strip of three buttons, 24 x 90, top to bottom: "duplicate"
    (asks for a number of clones and replaces the clones by that many copies of the first),
    "hide" (a toggle writing "ShowClones" through the undo manager) and "delete" (removes
    every clone but the first).

    "duplicate" asks before it changes anything: a cancelled dialog or a text that is not
    a positive number leaves the clones as they are, and the replacement is one undoable
    step (CloneNode::replaceClones).

    Thread contract: the message thread only; the node is held weakly. */
class CloneOptionComponent : public juce::Component,
                             public juce::Button::Listener
{
public:
    explicit CloneOptionComponent (CloneNode* node);

    /** The number "duplicate" reads from the answer: its leading positive integer limited
        to 1..128; 0 (change nothing) for an empty or cancelled answer or one that does not
        start with a positive number. */
    static int parseCloneCountAnswer (const juce::String& answer);

    void buttonClicked (juce::Button* b) override;
    void resized() override;

    quor::QuorShapeButton& getButton (const juce::String& name);

private:
    juce::WeakReference<NodeBase> node;
    NodeComponentFactory factory;
    quor::QuorShapeButton duplicateButton, hideButton, deleteButton;
};

/** Stands in for the clones a clone container does not display: a stack of cards with
    "+" and their count. A click asks for the range of clones to display ("1-3,5,8") and
    stores the answer as "DisplayedClones" through the undo manager; Cancel leaves it as it
    is. Thread contract: the message thread only. */
class DuplicateComponent : public juce::Component,
                           public juce::SettableTooltipClient
{
public:
    DuplicateComponent (CloneNode* node, int hiddenCloneCount);

    /** "+5" for five hidden clones. */
    juce::String getText() const { return "+" + juce::String (hiddenCloneCount); }
    int getHiddenCloneCount() const noexcept { return hiddenCloneCount; }

    /** The message of the range dialog for a container of that many clones. */
    static juce::String createRangeMessage (int numClones);

    /** The cards drawn for the size and count: one rectangle per card. */
    static juce::Array<juce::Rectangle<float>> getCardAreas (int width, int height, int hiddenCount);

    /** What a click does: asks for the range and stores a non-empty answer. */
    void editDisplayedRange();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::WeakReference<NodeBase> node;
    const int hiddenCloneCount;
};

} // namespace nodeflow
