/*
 * Binds a slider to one processor attribute and translates between value and text for its modes. A
 * user's change reaches sliderValueChanged, which drives a macro and sends the value to the
 * processor, while the two drag callbacks bracket a drag so that it ends in a single undoable
 * step. refreshFromAttribute works the other way and sets the value silently, so it causes no
 * write. The range is held twice, in normRange for macros and text and in juce::Slider for
 * dragging, so setMode and applyRange must change both together. modeValues remembers a value per
 * mode, which a mode switch brings back.
 */
#include "QuSlider.h"
#include "tools/text/ParserTextCheck.h"

#include "components/look_and_feel/WidgetColourIds.h"
#include "core/processors/Processor.h"
#include "tools/clock/TempoTable.h"

#include <cmath>

namespace quor
{

QuSlider::QuSlider (const juce::String& nameToUse)
    : juce::Slider (nameToUse)
{
    addNumberTagTo (*this);
    addListener (this);
    setWantsKeyboardFocus (false);
    setScrollWheelEnabled (true);

    setColour (itemColour1Id, juce::Colour (0x66333333));
    setColour (itemColour2Id, juce::Colour (0xFB111111));
    setColour (itemColour3Id, juce::Colour (0x4CFFFFFF));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090FFB1));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF90FFB1));
}

QuSlider::~QuSlider()
{
    abortTouch();
    removeListener (this);
    // The slider must let go of the look-and-feel before the owned one is deleted.
    setLookAndFeel (nullptr);
    ownedLookAndFeel.reset();
}

juce::StringArray QuSlider::getModeNames()
{
    return { "Frequency", "Decibel", "Time", "TempoSync", "Linear", "Discrete", "Pan", "NormalizedPercentage" };
}

// The skew is the power that sends mid to the centre: for 0 to 100 with mid 25, ln 0.5 / ln 0.25 =
// 0.5, and 0.25 to the power 0.5 is 0.5.
double QuSlider::skewForMidPoint (double min, double max, double mid)
{
    // The negated comparisons also catch NaN, and mid == min is refused because the logarithm of 0
    // is not finite.
    if (! (min < max) || ! (min <= mid && mid < max) || mid == min)
        return 1.0;

    return std::log (0.5) / std::log ((mid - min) / (max - min));
}

// The inverse of skewForMidPoint: a skew of 0.5 on 0 to 100 gives 2 to the power -2 = 0.25, hence
// 25.
double QuSlider::midPointForSkew (const juce::NormalisableRange<double>& r)
{
    return r.start + (r.end - r.start) * std::pow (2.0, -1.0 / r.skew);
}

juce::NormalisableRange<double> QuSlider::getRangeForMode (int m)
{
    auto make = [] (double start, double end, double interval, double mid)
    {
        juce::NormalisableRange<double> r (start, end, interval);

        if (mid != absent)
            r.skew = skewForMidPoint (start, end, mid);

        return r;
    };

    switch (m)
    {
        case Frequency:            return make (20.0, 20000.0, 1.0, 1500.0);
        case Decibel:              return make (-100.0, 0.0, 0.1, -18.0);
        case Time:                 return make (0.0, 20000.0, 1.0, 1000.0);
        case TempoSync:            return make (0.0, 18.0, 1.0, absent);
        case Linear:               return make (0.0, 1.0, 0.01, absent);
        case Discrete:             return make (0.0, 1.0, 1.0, absent);
        case Pan:                  return make (-100.0, 100.0, 1.0, absent);
        case NormalizedPercentage: return make (0.0, 1.0, 0.01, absent);
        default:                   return make (0.0, 1.0, 0.0, absent);
    }
}

juce::String QuSlider::getSuffixForMode (int m, float panValue)
{
    switch (m)
    {
        case Frequency:            return " Hz";
        case Decibel:              return " dB";
        case Time:                 return " ms";
        case Pan:                  return panValue > 0.0f ? "R" : "L";
        case NormalizedPercentage: return "%";
        default:                   return {};
    }
}

void QuSlider::setMode (int newMode)
{
    // An unchanged mode returns early, so a range set by applyRange survives the call.
    if (newMode == mode)
        return;

    mode = newMode;
    normRange = getRangeForMode (mode);
    setTextValueSuffix (getSuffixForMode (mode, mode == Pan ? (float) modeValues[(size_t) Pan] : 0.0f));
    setRange (normRange.start, normRange.end, normRange.interval);
    setSkewFactor (normRange.skew, false);

    // Comes after setRange, because the slider limits a value to its current range. The state
    // without a mode (numModes) has no slot in modeValues, hence the check.
    if (juce::isPositiveAndBelow (mode, (int) numModes))
        setValue (modeValues[(size_t) mode], juce::dontSendNotification);

    repaint();
}

void QuSlider::applyRange (double min, double max, double mid, double step)
{
    normRange = juce::NormalisableRange<double> (min, max, step == absent ? 0.01 : step);

    if (mid != absent)
        normRange.skew = skewForMidPoint (min, max, mid);

    setRange (normRange.start, normRange.end, normRange.interval);
    setSkewFactor (normRange.skew, false);
}

void QuSlider::setModeWithRange (int newMode, double min, double max, double mid, double step)
{
    // Runs even when the mode stays the same, and before the remembered value is restored, so that
    // value is limited to the new range.
    applyRange (min, max, mid, step);

    if (newMode != mode)
    {
        mode = newMode;
        setTextValueSuffix (getSuffixForMode (mode, mode == Pan ? (float) modeValues[(size_t) Pan] : 0.0f));

        if (juce::isPositiveAndBelow (mode, (int) numModes))
            setValue (modeValues[(size_t) mode], juce::dontSendNotification);

        repaint();
    }

    // With a processor attached, the attribute's value takes the place of the one restored above.
    refreshFromAttribute (juce::sendNotificationSync);
}

void QuSlider::setLookAndFeelOwned (juce::LookAndFeel* laf)
{
    // Order matters: the slider switches to the new object first, and reset then deletes the old
    // one.
    setLookAndFeel (laf);
    ownedLookAndFeel.reset (laf);
}

void QuSlider::attachToProcessor (Processor* p, int index, const juce::String& nameToUse)
{
    MacroControlledObject::attachToProcessor (p, index, nameToUse);
    applyGlobalLookAndFeel (*this);
    // Values remembered for an earlier processor must not show up with the new one.
    modeValues.fill (0.0);

    // The empty modifier set turns off the slider's reset by a modifier click.
    if (p != nullptr && index != -1)
        setDoubleClickReturnValue (true, (double) p->getDefaultValue (index), juce::ModifierKeys());

    setName (nameToUse);
}

void QuSlider::storeModeValue (double v)
{
    if (juce::isPositiveAndBelow (mode, (int) numModes))
        modeValues[(size_t) mode] = v;
}

void QuSlider::refreshFromAttribute (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());

    auto v = (double) p->getAttribute (getAttributeIndex());

    if (! std::isfinite (v))
        v = getMinimum();

    storeModeValue (v);

    if (getSliderStyle() != TwoValueHorizontal)
        setValue (v, juce::dontSendNotification);
}

ValueToTextConverter QuSlider::getTextConverter() const
{
    ValueToTextConverter c;
    c.active = true;
    c.stepSize = normRange.interval;
    c.suffix = getTextValueSuffix();

    if (mode == Frequency || mode == Time || mode == TempoSync || mode == Pan || mode == NormalizedPercentage)
        c.setFunctionPair (getModeNames()[mode]);

    return c;
}

juce::String QuSlider::getTextFromValue (double value)
{
    switch (mode)
    {
        case Frequency:            return ValueToTextConverter::frequencyToText (value);
        case TempoSync:            return ValueToTextConverter::tempoSyncToText (value);
        // The slider runs from -100 to 100 and the converter from -1 to 1, so -50 is passed as
        // -0.5.
        case Pan:                  return ValueToTextConverter::panToText (value / 100.0);
        case NormalizedPercentage: return ValueToTextConverter::normalizedPercentageToText (value);
        default:                   return juce::Slider::getTextFromValue (value);
    }
}

double QuSlider::getValueFromText (const juce::String& text)
{
    switch (mode)
    {
        // "1.5 kHz" is read as 1.5 and multiplied to 1500, while "440 Hz" stays 440.
        case Frequency:            return quor::parser_text::readNumber (text) * (text.contains ("kHz") ? 1000.0 : 1.0);
        case TempoSync:            return ValueToTextConverter::textToTempoSync (text.trim());
        case Pan:                  return ValueToTextConverter::textToPan (text.trim()) * 100.0;
        case NormalizedPercentage: return quor::parser_text::readNumber (text) / 100.0;
        default:                   return juce::Slider::getValueFromText (text);
    }
}

void QuSlider::mouseDown (const juce::MouseEvent& e)
{
    if (performModifierAction (e, false))
        return;

    if (getProcessor() != nullptr)
    {
        connectToLearningMacro();

        // Leaving before the base call means that this press starts no drag.
        if (isDrivenByGlobalModulator())
            return;
    }

    juce::Slider::mouseDown (e);
    // The base call can trigger sliderDragStarted, which starts the touch with an empty position;
    // starting it again here puts the real one in place.
    startTouch (e.getPosition());
}

void QuSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    performModifierAction (e, true);
}

void QuSlider::mouseDrag (const juce::MouseEvent& e)
{
    updateTouch ((float) juce::roundToInt (e.getDistanceFromDragStart()));

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void QuSlider::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();
    juce::Slider::mouseUp (e);
}

void QuSlider::resized()
{
    juce::Slider::resized();
    updateNumberTagBounds();
}

void QuSlider::sliderValueChanged (juce::Slider*)
{
    // Listeners hear the user's changes only (values from the engine come without a
    // notification), so this marks a drag that moved the value.
    valueChangedInDrag = valueChangedInDrag || dragInProgress;

    // Held back here, the value is written once by sliderDragEnded. The flag above has to be set
    // first, since that write depends on it.
    if (! sendValueOnDrag && dragInProgress)
        return;

    driveMacro (normRange.convertTo0to1 (juce::jlimit (normRange.start, normRange.end, getValue())));

    if (connectToLearningMacro())
        return;

    if (getSliderStyle() == TwoValueHorizontal)
        return;

    storeModeValue (getValue());

    if (auto* p = getProcessor())
        p->setAttribute (getAttributeIndex(), (float) getValue(), dispatch::DispatchType::async);
}

void QuSlider::sliderDragStarted (juce::Slider*)
{
    // Read before the drag moves the value, as it becomes the old value of the undo step.
    dragStartValue = getValue();
    dragInProgress = true;
    valueChangedInDrag = false;
    startTouch ({});
}

void QuSlider::sliderDragEnded (juce::Slider*)
{
    abortTouch();
    dragInProgress = false;

    // A press that moved nothing writes nothing: a value set meanwhile from elsewhere (a
    // script's reset on the click) must not be written back or shown to the host again.
    if (valueChangedInDrag)
        setAttributeUndoable ((float) getValue(), true, (float) dragStartValue);
}

bool QuSlider::isParsableText (const juce::String& text) const
{
    // A digit is not enough here: the trimmed text must be one of the tempo names.
    if (mode == TempoSync)
        return TempoTable::getTempoNames().contains (text.trim());

    return SliderWithShiftTextBox::isParsableText (text);
}

void QuSlider::onTextValueChange (double newValue)
{
    // Silent, so sliderValueChanged does not add its own write to the undoable one.
    setValue (newValue, juce::dontSendNotification);
    setAttributeUndoable ((float) newValue);
}

} // namespace quor
