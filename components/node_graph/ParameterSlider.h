#pragma once

#include "components/look_and_feel/GlobalQuorLookAndFeel.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/presets/PresetBrowserLabels.h"

#include "node_network/core/NodeBase.h"
#include "node_network/core/Parameter.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

/** The look of every parameter knob: the vector knob face, 48 x 48, from the knob's value
    (drawKnobFace), and Lato Bold 14 for the knob's text box. Draws nothing for a slider
    that is not a ParameterSlider or whose parameter is gone. */
class ParameterKnobLookAndFeel : public quor::GlobalQuorLookAndFeel
{
public:
    /** The value as the face shows it: ((v - start) / (end - start)) ^ skew in single
        precision, clamped to 0..1, with a result that is not a normal number read as 0. */
    static float getFaceProportion (double value, double start, double end, double skew);

    /** The 48-pixel square of the face for a knob of the size: x0 = (w - 48) / 2,
        y0 = (min(h, 48) - 48) / 2 + 3, both integer divisions towards zero. */
    static juce::Rectangle<int> getFaceArea (int width, int height);

    /** The editable label under a knob: it shows the knob's name, or its value text while
        the pointer is over the knob; the open text field shows the value text. */
    class SliderLabel : public quor::NiceLabel
    {
    public:
        /** Posts setting the text to the knob's name (nothing when the label is gone by then). */
        explicit SliderLabel (juce::Slider& knob);

        /** While the name shows: the value text when a pointer is over the knob (the knob is
            first brought to its parameter's value), else the knob's name; then repaints. */
        void updateText();

        bool isShowingName() const noexcept { return showName; }

        void mouseEnter (const juce::MouseEvent&) override { updateText(); }
        void mouseExit (const juce::MouseEvent&) override { updateText(); }
        void resized() override;

        /** Return in the field: the label applies the text, then the name shows again. */
        void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    protected:
        void editorShown (juce::TextEditor* editor) override;

    private:
        juce::Component::SafePointer<juce::Slider> slider;
        bool showName = true;
    };

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& s) override;

    /** A SliderLabel, centred, decimal keyboard, the slider's text colour on transparent,
        0x8090FFB1 highlight and 0xFF90FFB1 focus and editing outlines. */
    juce::Label* createSliderTextBox (juce::Slider& s) override;
    juce::Font getLabelFont (juce::Label&) override;
};

/** A knob bound to one parameter of a node: it shows and writes the parameter tree's
    "Value" through the network's undo manager (one undo step per drag), takes its range
    from the tree's range keys, offers double-click-to-default when "DefaultValue" lies in
    the range, and is disabled with a " - connected to: ..." tooltip while a connection
    drives the parameter ("Automated").

    It is also a drop target for modulation sources: a drag whose description is an object
    with "ID" and "ParameterId" (and "Automated" for a modulation output) connects that
    source to the parameter (Parameter::addConnectionFrom), unless it is refused (see
    getDropRefusal).

    Thread contract: the message thread only; the tree's changes arrive through
    asynchronous listeners, so a change made on another thread shows a little later. */
class RangeComponent;

class ParameterSlider : public juce::Slider,
                        public juce::DragAndDropTarget,
                        private juce::Slider::Listener
{
public:
    /** The knob's icons: "range" (the range button) and "unscaled"; empty for other ids. */
    class ParameterIcons : public quor::PathFactory
    {
    public:
        juce::String getId() const override { return "Parameter Icons"; }
        juce::Path createPath (const juce::String& id) override;
    };

    /** The small button in the knob's top-left corner: its "range" icon is invisible while
        the pointer is away from the knob, faint over the knob and stronger over the button;
        a click opens a sticky range editor on the knob. */
    class RangeButton : public juce::Component
    {
    public:
        /** The icon's alpha now (0, 0.05 over the knob, 0.4 over the button, + 0.2 pressed). */
        float getIconAlpha() const;

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDown (const juce::MouseEvent&) override { repaint(); }

    private:
        ParameterIcons icons;
    };

    ParameterSlider (NodeBase* node, int parameterIndex);
    ~ParameterSlider() override;

    /** Opens a range editor over the knob, in the knob's parent (which must exist); a
        temporary one (Alt-hover) first fades out the other temporary editors of the graph.
        The knob owns it and replaces an open one. */
    void showRangeComponent (bool temporary);

    /** The open range editor, or null. */
    RangeComponent* getRangeComponent() const noexcept { return rangeComponent.get(); }

    /** Deletes the range editor when it is this one (its posted removal). */
    void closeRangeComponent (RangeComponent* editor);

    /** The parameter trees that feed a connection: the owner of the list the connection
        sits in when it is a "Parameter", the "Value" parameter of an owning "Node"; empty
        for an invalid tree or another owner. */
    static juce::Array<juce::ValueTree> getSourceParameterTrees (const juce::ValueTree& connection);

    /** Why a drop of the description is refused: {title, text}, empty when it is accepted. */
    struct Refusal
    {
        juce::String title, text;
        bool isRefused() const { return title.isNotEmpty(); }
    };

    /** Refuses a knob inside a clone container but not in its first clone ("Must connect
        to first clone": the other clones follow the first), a source that is this knob's
        own node ("Can't assign to itself"), a drop on a connected knob ("Already
        connected") and a source the network no longer has ("Source is gone": it was
        deleted during the drag). */
    Refusal getDropRefusal (const juce::var& description) const;

    /** Connects the description's source (after getDropRefusal); the connection object or
        void when the network refused it. */
    juce::var connectTo (const juce::var& description);

    /** "Empty" without a parameter, a value name, or the value with 1 decimal when the
        range is longer than 4, else 2. */
    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

    /** The tooltip: "node.param", plus " - connected to: A.B" while connected. */
    juce::String createTooltipText();

    /** The tooltip, made when it is first asked for after a change of the connection: naming
        the source takes a search of the whole network, too much for every connected knob
        while a big network's canvas is built. */
    juce::String getTooltip() override;

    Parameter* getParameter() const noexcept { return parameter.get(); }
    juce::ValueTree getParameterTree() const { return parameterTree; }
    bool isConnected() const;

    /** False for a node inside a clone container whose clone is not the first. */
    static bool isInFirstCloneOrNoClone (const NodeBase& n);

    /** Shows refusals of dropped sources; a message window by default (tests replace it). */
    static std::function<void (const Refusal&)> showRefusal;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void resized() override;

    RangeButton rangeButton;

    /** The label under the knob, when the look-and-feel made it. */
    ParameterKnobLookAndFeel::SliderLabel* getSliderLabel() const;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void applyRangeFromTree();
    void applyDefaultValue();
    void refreshConnectionState();

    juce::WeakReference<Parameter> parameter;
    juce::ValueTree parameterTree;
    NodeBase::Ptr node;
    const int index;
    bool dropHover = false;
    juce::String tooltip;
    bool tooltipStale = true, connectionStateKnown = false;

    // One look-and-feel for every knob: it keeps no state, and making one per knob costs more
    // than the rest of the knob.
    juce::SharedResourcePointer<ParameterKnobLookAndFeel> laf;
    quor::valuetree::PropertyListener rangeListener;
    quor::valuetree::PropertyListener valueListener;
    quor::valuetree::PropertyListener defaultValueListener;
    quor::valuetree::PropertyListener automationListener;
    std::unique_ptr<RangeComponent> rangeComponent;
};

} // namespace nodeflow
