/*
 * Implements a script-controlled slider whose range, step, middle, suffix and look are held as
 * component properties, with a few members derived from them. A mode name picks a preset from a
 * table, and setMode writes that preset into the properties. The normalised getters and setters
 * read those properties back on every call and bend the travel so that the middle value sits at
 * 0.5. Property edits arrive through handlePropertyChange and script calls through the lambdas of
 * registerSliderMethods, and both end in the same setters. The low and high values of the "Range"
 * style live outside the properties and are saved and loaded separately.
 */
#include "scripting/content/ScriptSlider.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/PooledIdentifier.h"

#include <cmath>
#include <limits>

namespace quor
{

namespace
{
    // Properties and script arguments may hold numbers as text, such as the step options "0.01" or
    // "0.1", so strings are parsed and other types are converted.
    double number (const juce::var& v) { return v.isString() ? quor::parser_text::readNumber (v.toString()) : quor::parser_text::toDouble (v); }

    /** A finite 32-bit float as double; subnormal, infinite, NaN and -0 read as +0. */
    double cleanFloat (double d)
    {
        // The magnitude is tested before the cast because converting a double beyond the float
        // range is undefined behaviour. A finite 1e300 therefore gives 0 as well.
        if (! std::isfinite (d) || std::abs (d) > (double) std::numeric_limits<float>::max())
            return 0.0;

        const auto f = (float) d;
        // The result keeps float precision: 0.1 comes back as about 0.100000001. Zero is not a
        // normal number either, which is how -0 turns into +0.
        return std::isnormal (f) ? (double) f : 0.0;
    }

    // Guards the numeric script arguments. The exception leaves before the calling lambda has
    // changed the slider.
    double finiteArgument (const juce::var& v)
    {
        const auto d = number (v);

        if (! std::isfinite (d))
            throw juce::String ("value must be a finite number");

        return d;
    }

    // The cast is unchecked, so it is valid only in functions registered on a ScriptSlider, as
    // registerSliderMethods does from the constructor.
    ScriptSlider* slider (ApiClass* o) { return static_cast<ScriptSlider*> (o); }
}

// The position of a name is its mode index: getModeRange switches on it and setMode tests for 4
// and 6, so a reordering has to be carried through all three.
const juce::StringArray& ScriptSlider::getModeNames()
{
    static const juce::StringArray names { "Frequency", "Decibel", "Time", "TempoSync", "Linear", "Discrete", "Pan", "NormalizedPercentage" };
    return names;
}

ScriptSlider::ModeRange ScriptSlider::getModeRange (int index)
{
    // Gives the exponent that maps the centre to 0.5. For 20 to 20000 with centre 1500 the
    // proportion is 1480 / 19980 = 0.074, the skew is about 0.266, and 0.074 to the power 0.266 is
    // 0.5.
    auto skewFor = [] (double start, double end, double centre) { return std::log (0.5) / std::log ((centre - start) / (end - start)); };

    switch (index)
    {
        case 0: return { 20.0, 20000.0, 1.0, skewFor (20.0, 20000.0, 1500.0), " Hz" };
        case 1: return { -100.0, 0.0, 0.1, skewFor (-100.0, 0.0, -18.0), " dB" };
        case 2: return { 0.0, 20000.0, 1.0, skewFor (0.0, 20000.0, 1000.0), " ms" };
        case 3: return { 0.0, 18.0, 1.0, 1.0, "" };
        case 4: return { 0.0, 1.0, 0.01, 1.0, "" };
        case 5: return { 0.0, 1.0, 1.0, 1.0, "" };
        case 6: return { -100.0, 100.0, 1.0, 1.0, "" };
        case 7: return { 0.0, 1.0, 0.01, 1.0, "%" };
        // Reached with -1 when a mode name is not in the list. It differs from index 4 only in its
        // interval of 0.
        default: return { 0.0, 1.0, 0.0, 1.0, "" };
    }
}

// The 12 equals the number of addConstant calls, so adjust both together. The nonzero numbers are
// single bits that can be combined, such as 5 for shiftDown with altDown. cmdDown and ctrlDown
// share the value 2 and cannot be told apart.
ScriptSlider::ModifierObject::ModifierObject (ProcessorWithScriptingContent* owner) : ConstScriptingObject (owner, 12)
{
    addConstant ("TextInput", "TextInput");
    addConstant ("FineTune", "FineTune");
    addConstant ("ResetToDefault", "ResetToDefault");
    addConstant ("ContextMenu", "ContextMenu");
    addConstant ("disabled", 0);
    addConstant ("noKeyModifier", 1024);
    addConstant ("shiftDown", 1);
    addConstant ("rightClick", 32);
    addConstant ("cmdDown", 2);
    addConstant ("altDown", 4);
    addConstant ("ctrlDown", 2);
    addConstant ("doubleClick", 512);
}

ScriptSlider::ScriptSlider (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                            const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY)
{
    setDefaultValue (width, 128);
    setDefaultValue (height, 48);
    setDefaultValue (defaultValue, 0.0);

    addPropertyId (pooledIdentifier ("mode"), "Linear");
    addPropertyId (pooledIdentifier ("style"), "Knob");
    addPropertyId (pooledIdentifier ("stepSize"), 0.01);
    addPropertyId (pooledIdentifier ("middlePosition"), -1.0);
    addPropertyId (pooledIdentifier ("suffix"), "");
    addPropertyId (pooledIdentifier ("filmstripImage"), "Use default skin");
    addPropertyId (pooledIdentifier ("numStrips"), 0);
    addPropertyId (pooledIdentifier ("isVertical"), true);
    addPropertyId (pooledIdentifier ("scaleFactor"), 1.0);
    addPropertyId (pooledIdentifier ("mouseSensitivity"), 1.0);
    addPropertyId (pooledIdentifier ("dragDirection"), "Diagonal");
    addPropertyId (pooledIdentifier ("showValuePopup"), "No");
    addPropertyId (pooledIdentifier ("showTextBox"), true);
    addPropertyId (pooledIdentifier ("scrollWheel"), true);
    addPropertyId (pooledIdentifier ("enableMidiLearn"), true);
    addPropertyId (pooledIdentifier ("sendValueOnDrag"), true);

    hideUnusedProperties();
    addEarlyPropertyId (getIdFor (mode));

    // A stored mode sets the mode index; the stored range (values that differ from the
    // defaults stay in the tree) then wins over what the mode would install. Values equal
    // to their defaults are not written at creation, so stored trees stay compact.
    if (hasStoredProperty (getIdFor (mode)))
        modeIndex = juce::jmax (0, getModeNames().indexOf (getPropertyValueAt (mode).toString()));

    // sliderStyle is a plain member, so a stored style has to go through setStyle to bring it in
    // line with the property.
    if (hasStoredProperty (getIdFor (style)))
        setStyle (getPropertyValueAt (style).toString());

    registerSliderMethods();
}

void ScriptSlider::hideUnusedProperties()
{
    ScriptComponent::hideUnusedProperties();
    // Has to follow the base call so that this property ends up visible whatever the base class
    // hides.
    showPropertyId (getIdFor (isPluginParameter));
}

ValueToTextConverter ScriptSlider::getValueToTextConverter() const
{
    ValueToTextConverter converter;
    const auto modeName = getPropertyValueAt (mode).toString();

    // "Decibel", "Linear" and "Discrete" are left out, so for them the converter is returned as
    // constructed.
    if (juce::StringArray { "Frequency", "Time", "TempoSync", "Pan", "NormalizedPercentage" }.contains (modeName))
        converter.active = converter.setFunctionPair (modeName);

    return converter;
}

juce::StringArray ScriptSlider::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (mode))
        return getModeNames();

    if (id == getIdFor (style))
        return { "Knob", "Horizontal", "Vertical", "Range" };

    if (id == getIdFor (stepSize))
        return { "0.01", "0.1", "1.0" };

    if (id == getIdFor (dragDirection))
        return { "Diagonal", "Vertical", "Horizontal" };

    if (id == getIdFor (showValuePopup))
        return { "No", "Above", "Below", "Left", "Right" };

    return ScriptComponent::getPropertyOptions (id);
}

// Properties with rules of their own go to a setter that corrects the value before storing it, and
// the rest falls through to the base class.
void ScriptSlider::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                         juce::NotificationType notification)
{
    if (id == getIdFor (mode))
        setMode (newValue.toString());
    else if (id == getIdFor (style))
        setStyle (newValue.toString());
    else if (id == getIdFor (middlePosition))
        setMidPoint (number (newValue));
    else if (id == getIdFor (defaultValue))
    {
        auto v = number (newValue);
        const auto lo = number (getPropertyValueAt (min));
        const auto hi = number (getPropertyValueAt (max));

        // The default is held inside the current range: with 0 to 1, a value of 1.5 is stored as
        // 1. NaN fails both comparisons and is turned into 0 by cleanFloat.
        if (lo > v)       v = lo;
        else if (hi < v)  v = hi;

        setPropertyValue (defaultValue, cleanFloat (v), juce::dontSendNotification);
    }
    else if (id == getIdFor (filmstripImage))
    {
        const auto text = newValue.toString();

        if (text.isNotEmpty() && text != "Use default skin")
        {
            setPropertyValue (filmstripImage, text, juce::dontSendNotification);

            // A reference the pool cannot find leaves the default look.
            filmstrip.load (getOwnerProcessor(), text);
        }
        else
        {
            // Empty text is stored as the default skin name, so the property never keeps an empty
            // reference from this path.
            setPropertyValue (filmstripImage, juce::String ("Use default skin"), juce::dontSendNotification);
            filmstrip.clear();
        }
    }
    else
        ScriptComponent::handlePropertyChange (id, newValue, notification);
}

void ScriptSlider::setMode (const juce::String& modeName)
{
    const auto newIndex = getModeNames().indexOf (modeName, false);

    // An unknown name falls back to the index of "Linear" and leaves the stored properties, the
    // mode name included, as they are.
    if (newIndex < 0)
    {
        modeIndex = 4;
        return;
    }

    modeIndex = newIndex;

    // The previous mode has to be read before the new name is written below, or the comparison
    // would run against the new preset.
    const auto old = getModeRange (getModeNames().indexOf (getPropertyValueAt (mode).toString(), false));
    // Inverts skewFor: 2 to the power -1 / skew is the centre's proportion. A skew of 1 gives 0.5,
    // the plain midpoint. The last line of this method uses the same expression, so an untouched
    // middle compares exactly equal.
    const auto oldMiddle = old.start + (old.end - old.start) * std::pow (2.0, -1.0 / old.skew);
    const auto currentMiddle = number (getPropertyValueAt (middlePosition));

    // The range the previous mode installed is replaced; a range the script set is kept.
    const bool keep = number (getPropertyValueAt (min)) == old.start && number (getPropertyValueAt (max)) == old.end
                   && number (getPropertyValueAt (stepSize)) == old.interval
                   && (currentMiddle == -1.0 || currentMiddle == oldMiddle);

    setPropertyValue (mode, modeName, juce::sendNotification);

    const auto r = getModeRange (newIndex);

    if (! keep || r.end == r.start)
        return;

    setPropertyValue (min, r.start, juce::dontSendNotification);
    setPropertyValue (max, r.end, juce::dontSendNotification);
    setPropertyValue (stepSize, r.interval, juce::dontSendNotification);

    auto suffixText = r.suffix;

    // The suffix of "Pan" depends on the current value at the time of the switch: zero and below
    // give "L", above zero gives "R".
    if (newIndex == 6)
        suffixText = (float) number (getValue()) <= 0.0f ? "L" : "R";

    setPropertyValue (suffix, suffixText, juce::dontSendNotification);
    // Must come after min and max are written, because setMidPoint checks against them. With 0 to
    // 1 still in place, a centre of 1500 would be replaced by 0.5.
    setMidPoint (r.start + (r.end - r.start) * std::pow (2.0, -1.0 / r.skew));
}

void ScriptSlider::setStyle (const juce::String& styleName)
{
    if (styleName == "Knob")             sliderStyle = 7;
    else if (styleName == "Horizontal")  sliderStyle = 2;
    else if (styleName == "Vertical")    sliderStyle = 3;
    else if (styleName == "Range")       sliderStyle = 9;

    // Written after sliderStyle, so whoever reacts to the notification finds the member already
    // updated.
    setPropertyValue (style, styleName, juce::sendNotification);
}

void ScriptSlider::setMidPoint (double middle)
{
    // -1 stands for no explicit middle and is stored without the range check. With a range of 0 to
    // 1, getEffectiveMiddle then answers 0.5.
    if (middle == -1.0)
    {
        setPropertyValue (middlePosition, -1.0, juce::dontSendNotification);
        return;
    }

    const auto low = number (getPropertyValueAt (min));
    const auto high = juce::jmax (number (getPropertyValueAt (max)), low);
    // A middle on or beyond either end, or NaN, is replaced by the centre: 5 in a range of 0 to 1
    // becomes 0.5. If the limits make even the centre non-finite, -1 is stored.
    const auto stored = (low < middle && middle < high) ? middle : low + (high - low) * 0.5;
    setPropertyValue (middlePosition, std::isfinite (stored) ? stored : -1.0, juce::dontSendNotification);
}

// Only the last write asks for a notification, so the new min and max are both in place when it
// goes out.
void ScriptSlider::setRange (double newMin, double newMax, double newStepSize)
{
    setPropertyValue (min, newMin, juce::dontSendNotification);
    setPropertyValue (max, newMax, juce::dontSendNotification);
    setPropertyValue (stepSize, newStepSize, juce::sendNotification);
}

double ScriptSlider::getEffectiveMiddle() const
{
    const auto low = number (getPropertyValueAt (min));
    // A max below min counts as equal to min. The result is then min itself, which the normalised
    // methods turn away.
    const auto high = juce::jmax (number (getPropertyValueAt (max)), low);
    const auto m = number (getPropertyValueAt (middlePosition));
    return (low <= m && m < high) ? m : low + (high - low) * 0.5;
}

void ScriptSlider::setValueNormalized (double p)
{
    const auto lo = number (getPropertyValueAt (min));
    const auto hi = number (getPropertyValueAt (max));
    const auto m = getEffectiveMiddle();

    // A middle on min or max would lead to log (0) or a division by log (1) = 0. The negated form
    // also turns away NaN, since each comparison with it is false.
    if (! (lo < hi && lo < m && m < hi && number (getPropertyValueAt (stepSize)) > 0.0))
        return;

    const auto skew = std::log (0.5) / std::log ((m - lo) / (hi - lo));
    // Inverse of the power in getValueNormalized. In the "Frequency" preset, 0.5 becomes 0.5 to
    // the power 1 / 0.266 = 0.074, which is 1500. The step size is not applied here.
    const auto proportion = std::pow (juce::jlimit (0.0, 1.0, p), 1.0 / skew);
    setValue (lo + (hi - lo) * proportion);
}

double ScriptSlider::getValueNormalized() const
{
    const auto lo = number (getPropertyValueAt (min));
    const auto hi = number (getPropertyValueAt (max));
    const auto m = getEffectiveMiddle();

    if (! (lo < hi && lo < m && m < hi && number (getPropertyValueAt (stepSize)) > 0.0))
        return 0.0;

    const auto skew = std::log (0.5) / std::log ((m - lo) / (hi - lo));
    const auto v = number (getValue());
    // Values outside the range are clamped to its ends, and a non-finite value counts as the lower
    // end.
    const auto proportion = juce::jlimit (0.0, 1.0, std::isfinite (v) ? (v - lo) / (hi - lo) : 0.0);
    return std::pow (proportion, skew);
}

void ScriptSlider::restoreDefaultValue()
{
    // The property is cleaned again on reading, so a default that is not a finite float restores
    // 0.
    setValue (cleanFloat (number (getPropertyValueAt (defaultValue))));
}

juce::Array<std::pair<int, juce::var>> ScriptSlider::getLinkedPropertyDefaults() const
{
    juce::Array<std::pair<int, juce::var>> entries;
    entries.add ({ (int) mode, juce::var() });
    entries.addArray (ScriptComponent::getLinkedPropertyDefaults());

    // The first three are properties that setMode can overwrite along with min and max. The "mode"
    // entry itself stands ahead of the base class entries.
    for (auto index : { (int) middlePosition, (int) stepSize, (int) suffix, (int) defaultValue })
        entries.add ({ index, juce::var() });

    return entries;
}

juce::ValueTree ScriptSlider::saveToValueTree() const
{
    auto v = ScriptComponent::saveToValueTree();

    // The pair is written only in the "Range" style, so trees of other styles carry neither
    // property.
    if (getPropertyValueAt (style).toString() == "Range")
    {
        v.setProperty ("rangeMin", rangeMinValue, nullptr);
        v.setProperty ("rangeMax", rangeMaxValue, nullptr);
    }

    return v;
}

void ScriptSlider::loadFromValueTree (const juce::ValueTree& controlTree)
{
    ScriptComponent::loadFromValueTree (controlTree);
    // A tree without the pair resets it to 0 and 1. The fallback of 1 covers only a missing
    // "rangeMax"; one that is present but not finite is read as 0.
    rangeMinValue = cleanFloat (number (controlTree.getProperty ("rangeMin", 0.0)));
    rangeMaxValue = controlTree.hasProperty ("rangeMax") ? cleanFloat (number (controlTree["rangeMax"])) : 1.0;
}

// The lambdas capture nothing and reach the slider through the object passed in. A bad argument is
// thrown as a juce::String, while a call in the wrong style is reported through raiseScriptError.
void ScriptSlider::registerSliderMethods()
{
    addFunction1 (pooledIdentifier ("setValuePopupFunction"), [] (ApiClass* o, juce::var f) -> juce::var
    {
        // Stored before the message goes out, so a receiver that reads it finds the new function.
        slider (o)->valuePopupFunction = f;
        slider (o)->sendPropertyChangeMessage ("parameterId");
        return {};
    });
    addFunction1 (pooledIdentifier ("setMidPoint"), [] (ApiClass* o, juce::var v) -> juce::var { slider (o)->setMidPoint (finiteArgument (v)); return {}; });
    addFunction3 (pooledIdentifier ("setRange"), [] (ApiClass* o, juce::var a, juce::var b, juce::var s) -> juce::var
    {
        // All three arguments are checked before setRange runs, so one bad value leaves the whole
        // range unchanged.
        slider (o)->setRange (finiteArgument (a), finiteArgument (b), finiteArgument (s));
        return {};
    });
    addFunction1 (pooledIdentifier ("setMode"), [] (ApiClass* o, juce::var m) -> juce::var { slider (o)->setMode (m.toString()); return {}; });
    addFunction1 (pooledIdentifier ("setStyle"), [] (ApiClass* o, juce::var s) -> juce::var
    {
        // A non-empty text is the reason for refusing the value, thrown before the style is
        // touched.
        const auto refusal = checkScriptPropertyValue (s);

        if (refusal.isNotEmpty())
            throw refusal;

        slider (o)->setStyle (s.toString());
        return {};
    });
    // Outside the "Range" style these are soft errors: the script goes on with the fallback.
    addFunction1 (pooledIdentifier ("setMinValue"), [] (ApiClass* o, juce::var v) -> juce::var
    {
        // The style is tested first, so outside "Range" even an invalid argument gives only the
        // style error. The new minimum is not compared with the maximum.
        if (slider (o)->isRangeStyle())
            slider (o)->rangeMinValue = finiteArgument (v);
        else
            slider (o)->raiseScriptError ("setMinValue() can only be called on sliders in 'Range' mode.");

        return {};
    });
    addFunction1 (pooledIdentifier ("setMaxValue"), [] (ApiClass* o, juce::var v) -> juce::var
    {
        if (slider (o)->isRangeStyle())
            slider (o)->rangeMaxValue = finiteArgument (v);
        else
            slider (o)->raiseScriptError ("setMaxValue() can only be called on sliders in 'Range' mode.");

        return {};
    });
    addFunction (pooledIdentifier ("getMinValue"), [] (ApiClass* o) -> juce::var
    {
        if (slider (o)->isRangeStyle())
            return slider (o)->rangeMinValue;

        slider (o)->raiseScriptError ("getMinValue() can only be called on sliders in 'Range' mode.");
        // The fallbacks here and in getMaxValue, 0 and 1, match what loadFromValueTree uses for a
        // tree without the pair.
        return 0.0;
    });
    addFunction (pooledIdentifier ("getMaxValue"), [] (ApiClass* o) -> juce::var
    {
        if (slider (o)->isRangeStyle())
            return slider (o)->rangeMaxValue;

        slider (o)->raiseScriptError ("getMaxValue() can only be called on sliders in 'Range' mode.");
        return 1.0;
    });
    addFunction1 (pooledIdentifier ("contains"), [] (ApiClass* o, juce::var v) -> juce::var
    {
        // Uses number instead of finiteArgument, so NaN or infinity raises no error and the
        // comparison answers false.
        const auto d = number (v);
        auto* s = slider (o);

        if (! s->isRangeStyle())
        {
            s->raiseScriptError ("contains() can only be called on sliders in 'Range' mode.");
            return false;
        }

        // Both ends belong to the range: with 0.2 and 0.8, the value 0.8 is contained. If the
        // minimum lies above the maximum, nothing is.
        return s->rangeMinValue <= d && d <= s->rangeMaxValue;
    });
    addFunction (pooledIdentifier ("createModifiers"), [] (ApiClass* o) -> juce::var { return juce::var (new ModifierObject (slider (o)->getOwnerProcessor())); });
    addFunction2 (pooledIdentifier ("setModifiers"), [] (ApiClass* o, juce::var action, juce::var modifiers) -> juce::var
    {
        const auto actionName = action.toString();

        if (actionName.isEmpty())
            throw juce::String ("modifier action must be a text");

        auto* s = slider (o);
        // The counted pointer owns a newly made object until modifiersObject takes its share;
        // without that assignment it would be deleted on return.
        juce::DynamicObject::Ptr object = s->modifiersObject.getDynamicObject();

        if (object == nullptr)
            object = new juce::DynamicObject();

        // Entries build up over several calls, one for each action name, and a repeated name
        // replaces its earlier modifiers.
        object->setProperty (juce::Identifier (actionName), modifiers);
        s->modifiersObject = juce::var (object.get());
        return {};
    });
}

} // namespace quor
