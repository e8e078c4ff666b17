#pragma once

#include "components/node_editors/ControlNodeEditors.h"
#include "node_network/nodes/control/MidiNodes.h"
#include "node_network/nodes/control/ValueNodes.h"
#include "node_network/properties/NodeProperty.h"

namespace nodeflow::conversion_logic
{

/** The editor of a "converter" node: its mode box (the node's "Mode"), the conversion of the
    node's current input as text ("1000.ms -> 1.Hz") and the drag handle. 128 x 82.

    A mode the user picks gives the node's input parameter the range that suits the mode (one
    undo step); a mode set any other way leaves the range.

    Thread contract: the message thread only; the conversion reads the logic's atomics. */
class dynamic_editor : public control::dragger_editor<dynamic>,
                       private juce::ComboBox::Listener
{
public:
    dynamic_editor (dynamic* object, quor::PooledUIUpdater* updater);

    /** The editor for the converter node object at the address (its conversion logic). */
    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** A double as node code writes it: a whole number as the integer and "." ("1000."),
        else its text without trailing zeros. */
    static juce::String toCodeValue (double v);

    /** The input and output units of a mode ("ms" and "Hz" for Ms2Freq); empty for none. */
    static std::pair<juce::String, juce::String> getUnits (int mode);

    /** The range that suits a mode (false for an index outside 0..13). */
    static bool getRangeForMode (int mode, InvertibleParameterRange& range);

    /** "x unit -> y unit" for the node's current input; empty outside a node box. */
    juce::String getConversionText() const;

    /** Writes the mode's range into the input parameter's tree (one undo step). */
    void setRangeForMode (int mode);

    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void comboBoxChanged (juce::ComboBox* box) override;

    ComboBoxWithModeProperty modeBox { "Ms2Freq", "Mode" };
    juce::Rectangle<float> textArea;
};

} // namespace nodeflow::conversion_logic

namespace nodeflow::control
{

/** The editor of a blend node: a bar whose thumb sits at Alpha, with the blended value
    ((1 - alpha) x value1 + alpha x value2, two decimals) as text, and the drag handle in the
    left third. 256 x 50.

    Thread contract: the message thread only; the node's state arrives as a whole copy. */
class blend_editor : public dragger_editor<pimpl::combined_parameter_base<multilogic::blend>>
{
public:
    using ObjectType = pimpl::combined_parameter_base<multilogic::blend>;

    blend_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    juce::Rectangle<float> getBarArea() const noexcept;
    juce::Rectangle<float> getThumbArea() const noexcept;

    /** The blended value of the last copy, two decimals ("0.25"). */
    juce::String getValueText() const;


    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    multilogic::blend lastData;
};

/** The editor of a pma node (scaled or unscaled): the dial of Value, Value x Multiply and the
    output as arcs, the Value range's start, middle and end as text; the whole editor is the
    drag handle. 300 x 120.

    Thread contract: the message thread only. */
template <typename LogicType>
class pma_editor : public ModulationSourceBaseComponent
{
public:
    using ObjectType = pimpl::combined_parameter_base<LogicType>;

    pma_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** max(1, -round(log10 interval)); 1 for an interval of 0 (or not finite). */
    static int getNumDecimals (double interval);

    /** The range of the texts and positions: the "Value" parameter's when inside a node box,
        else the node object's. */
    InvertibleParameterRange getRange() const;

    /** The three texts: start, middle and end of the range. */
    juce::StringArray getRangeTexts() const;

    /** The dial angle of a normalised position: p x 5 - 2.5, limited to -2.5..2.5 (0 when
        not finite). */
    static float getAngle (double position);

    /** The output's normalised position (limited to 0..1 first for "pma"). */
    double getOutputPosition() const;

    ObjectType* getObject() const { return object.get(); }

    void timerCallback() override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::WeakReference<ObjectType> object;
};

/** The editor of a "midi_cc" node: a bar of the last value the node sent, bright at each
    new value and fading (x 0.9 per tick) to half opacity, above the drag handle. 256 x 32.

    Thread contract: the message thread only; the value is read from the output's display
    value. */
class midi_cc_editor : public dragger_editor<midi_cc<parameter::dynamic_base_holder>>
{
public:
    using ObjectType = midi_cc<parameter::dynamic_base_holder>;

    midi_cc_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    float getAlpha() const noexcept { return alpha; }
    float getLastValue() const noexcept { return lastValue; }
    bool isContextChecked() const noexcept { return contextChecked; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    float alpha = 0.5f;
    int changed = 0;
    float lastValue = 0.0f;
    bool contextChecked = false;
};

/** The editor of an "input_toggle" node: the drag handle, and two bars (Value1 in the middle
    third, Value2 in the right third) of which the one the node sends is opaque. 300 x 59.

    Thread contract: the message thread only; the node's flag is an atomic. */
class input_toggle_editor : public dragger_editor<input_toggle<parameter::dynamic_base_holder>>
{
public:
    using ObjectType = input_toggle<parameter::dynamic_base_holder>;

    input_toggle_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** The bar of Value1 (index 0) or Value2 (index 1). */
    juce::Rectangle<float> getBar (int index) const noexcept;

    /** True when the node sends Value1 (false without a node). */
    bool isFirstSelected() const;

    void timerCallback() override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
};

/** The editor of a "resetter" node: a dot that flashes (alpha 0.7) each time the node fires
    and fades by 0.8 per tick down to 0.1; the drag handle covers the editor. 100 x 30.

    Thread contract: the message thread only; the node's counter is an atomic. */
class resetter_editor : public dragger_editor<resetter<parameter::dynamic_base_holder>>
{
public:
    using ObjectType = resetter<parameter::dynamic_base_holder>;

    resetter_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    float getAlpha() const noexcept { return alpha; }
    juce::Rectangle<float> getDotArea() const noexcept { return dotArea; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int lastCounter = 0;
    float alpha = 0.0f;
    juce::Rectangle<float> dotArea;
};

} // namespace nodeflow::control
