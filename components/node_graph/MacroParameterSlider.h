#pragma once

#include "ParameterSlider.h"

#include "components/look_and_feel/PathFactory.h"
#include "node_network/containers/MacroParameter.h"

namespace nodeflow
{

/** The knob of one macro parameter of a container, in the container's parameter row: a
    ParameterSlider with a drag handle below it (a drag from it connects the macro
    parameter to the knob it is dropped on), a warning button shown while a scaled target's
    range differs from the macro parameter's (its click offers to copy the first target's
    range), and a delete button shown in edit mode. The macro toolbar switches edit mode.

    Keys: F11 selects the connected nodes; Delete or Backspace remove the parameter, in edit
    mode only (outside it a stray key press must not lose a parameter and its connections).

    Thread contract: the message thread only; the tree listeners are asynchronous. */
class MacroParameterSlider : public juce::Component,
                             public quor::PathFactory
{
public:
    /** The handle below the knob: "Drag to control other sliders". A press starts a drag
        of {"ID": container, "ParameterId": macro parameter, "Automated": false} on the
        enclosing drag container. */
    class Dragger : public juce::Component,
                    public juce::SettableTooltipClient
    {
    public:
        explicit Dragger (MacroParameterSlider& owner);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        /** The icon's square: side min(height, 16), centred horizontally, at the top. */
        juce::Rectangle<float> getIconArea() const;

    private:
        MacroParameterSlider& parent;
        juce::Path icon;
    };

    MacroParameterSlider (NodeBase* container, int parameterIndex);
    ~MacroParameterSlider() override;

    juce::Path createPath (const juce::String& name) override;

    void setEditMode (bool shouldBeEnabled);
    bool isEditModeEnabled() const noexcept { return editEnabled; }
    bool isDragging() const noexcept { return dragging; }

    /** {"ID", "ParameterId", "Automated": false} of this macro parameter. */
    juce::var createDragDescription() const;

    /** True when a connected target that is scaled (not listed as unscaled for its node
        type) has a range other than the macro parameter's. Every connection counts. */
    bool anyTargetRangeDiffers() const;

    /** Watcher callback: a range of the tree changed; refreshes the warning when the tree
        is the target of one of the connections. */
    void checkTargetRange (const juce::ValueTree& parameterTree, const juce::Identifier& id);

    /** Refreshes the warning over all connections (the warning shows only while some
        connection has a scaled target). */
    void checkAllTargetRanges (juce::Identifier, juce::var);
    void onConnectionsChanged (juce::ValueTree, bool);

    /** The question of the warning's click, with both ranges as code. */
    juce::String createRangeQuestion() const;

    /** Asks the question and on yes writes the first target's range into the macro
        parameter's tree through the network's undo manager. Nothing without a target. */
    void copyFirstTargetRange();

    /** Posts the removal of the macro parameter's tree through the network's undo manager;
        nothing outside edit mode. */
    void removeParameter();

    ParameterSlider& getSlider() noexcept { return slider; }
    quor::QuorShapeButton& getWarningButton() noexcept { return warningButton; }
    quor::QuorShapeButton& getDeleteButton() noexcept { return deleteButton; }
    Dragger& getDragger() noexcept { return dragger; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& k) override;
    void resized() override;

private:
    juce::ValueTree getParameterTree() const { return slider.getParameterTree(); }
    juce::ValueTree findTargetTree (const juce::ValueTree& connection) const;

    bool editEnabled = false;
    bool dragging = false;
    NodeBase::Ptr containerNode;
    ParameterSlider slider;
    quor::QuorShapeButton warningButton;
    quor::QuorShapeButton deleteButton;
    Dragger dragger;
    quor::valuetree::RecursivePropertyListener rangeWatcher;
    quor::valuetree::PropertyListener ownRangeListener;
    quor::valuetree::ChildListener connectionsListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MacroParameterSlider)
};

} // namespace nodeflow
