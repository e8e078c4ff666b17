#include "scripting/display/ScriptedControlAudioParameter.h"
#include "scripting_base/api/WeakCallbackHolder.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptComboBox.h"
#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/helpers/HostUnitValue.h"
#include "tools/text/ParserTextCheck.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/presets/DefaultPresetManager.h"
#include "core/processors/Processor.h"

#include <cmath>

namespace quor
{

namespace
{
    juce::String parameterNameOf (ScriptComponent& c)
    {
        const auto name = c.getPropertyValueAt (ScriptComponent::pluginParameterName).toString();
        return name.isNotEmpty() ? name : c.getName().toString();
    }

    ScriptedControlAudioParameter::Type typeOf (ScriptComponent& c)
    {
        using Type = ScriptedControlAudioParameter::Type;

        if (dynamic_cast<ScriptSlider*> (&c) != nullptr)   return Type::Slider;
        if (dynamic_cast<ScriptComboBox*> (&c) != nullptr) return Type::ComboBox;
        if (dynamic_cast<ScriptButton*> (&c) != nullptr)   return Type::Button;
        if (c.getObjectName() == juce::Identifier ("ScriptPanel")) return Type::Panel;
        return Type::Other;
    }

    double propertyNumber (const juce::var& v)
    {
        return v.isString() ? parser_text::readNumber (v.toString()) : parser_text::toDouble (v);
    }

    /** Decimals of a plain slider text: enough to show one step (1 to 4). */
    int decimalsForInterval (float interval)
    {
        if (! (interval > 0.0f))
            return 4;

        // The tolerance absorbs the float form of steps like 0.01.
        return juce::jlimit (1, 4, (int) std::ceil (-std::log10 ((double) interval) - 1.0e-4));
    }
}

namespace
{
    /** A slider whose steps are a few whole numbers (a selector) and whose script gave it a
        value popup function: the function's text at each step, taken once. Empty when the
        slider has no function, the steps are not whole or too many, or the texts do not
        name every step apart (the host's text must read back to its step). */
    juce::StringArray popupTextsOfSteps (ScriptSlider& slider, ProcessorWithScriptingContent* holder,
                                         const juce::NormalisableRange<float>& range)
    {
        constexpr int maxSteps = 64;
        const auto f = slider.getValuePopupFunction();
        const auto span = (double) range.end - (double) range.start;
        const auto whole = [] (double v) { return std::isfinite (v) && v == std::floor (v); };

        if (holder == nullptr || ! (f.isObject() || f.isMethod()) || ! (range.interval >= 1.0f) || ! whole (range.interval)
            || ! whole (range.start) || ! whole (span / range.interval) || span / range.interval > maxSteps)
            return {};

        // Construction runs on the message thread while nothing is compiling; the lock keeps
        // the engine alive for the calls.
        const juce::ScopedLock sl (holder->getScriptLock());
        WeakCallbackHolder callback (holder, &slider, f, 1);
        callback.setThisObjectFromPointer (&slider);

        if (! callback.canCallNow())
            return {};

        juce::StringArray texts;
        const auto numSteps = (int) (span / range.interval);

        for (int i = 0; i <= numSteps; ++i)
        {
            const juce::var value ((double) range.start + i * (double) range.interval);
            juce::var result;

            if (callback.callSync (&value, 1, &result).failed() || ! (result.isString() || result.isInt() || result.isDouble()))
                return {};

            const auto text = result.toString();

            if (text.isEmpty() || texts.contains (text))
                return {};

            texts.add (text);
        }

        return texts;
    }
}

juce::Result ScriptedControlAudioParameter::checkComponent (ScriptComponent& c)
{
    if (! c.canBeHostParameter())
        return juce::Result::fail (c.getName().toString() + " can't be a host parameter");

    const auto lo = propertyNumber (c.getPropertyValueAt (ScriptComponent::min));
    const auto hi = propertyNumber (c.getPropertyValueAt (ScriptComponent::max));

    if (! std::isfinite (lo) || ! std::isfinite (hi) || std::abs (lo) > 1.0e30 || std::abs (hi) > 1.0e30)
        return juce::Result::fail (c.getName().toString() + ": the range of a host parameter must be finite");

    if (lo >= hi)
        return juce::Result::fail (c.getName().toString() + ": the range of a host parameter needs min < max");

    return juce::Result::ok();
}

ScriptedControlAudioParameter::ScriptedControlAudioParameter (ScriptComponent& c, juce::AudioProcessor* p,
                                                              ProcessorWithScriptingContent* h, int index)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (c.getName().toString(), 1), parameterNameOf (c)),
      componentName (c.getName()),
      plugin (p),
      holder (h),
      componentIndex (index)
{
    type = typeOf (c);

    const auto start = (float) propertyNumber (c.getPropertyValueAt (ScriptComponent::min));
    const auto end = (float) propertyNumber (c.getPropertyValueAt (ScriptComponent::max));
    range = juce::NormalisableRange<float> (start, end);

    converter = c.getValueToTextConverter();
    metaParameter = (bool) c.getPropertyValueAt (ScriptComponent::isMetaParameter);

    switch (type)
    {
        case Type::Slider:
        {
            const auto step = propertyNumber (c.getPropertyValueAt (ScriptSlider::stepSize));
            range.interval = std::isfinite (step) && step > 0.0 ? (float) step : 0.0f;

            const auto middle = (float) propertyNumber (c.getPropertyValueAt (ScriptSlider::middlePosition));

            // -1 is the slider's "no middle position", also inside a range that spans it.
            if (middle != -1.0f && std::isfinite (middle) && middle > start && middle < juce::jmax (start, end) && end > start)
            {
                const auto skew = std::log (0.5f) / std::log ((middle - start) / (end - start));
                range.skew = (std::isfinite (skew) && skew != 0.0f) ? skew : 1.0f;
            }

            suffix = c.getPropertyValueAt (ScriptSlider::suffix).toString();

            // A selector's host texts are the words its interface shows, where the script
            // gave the slider a popup text function; other sliders show numbers.
            if (! converter.active)
                stepTexts = popupTextsOfSteps (static_cast<ScriptSlider&> (c), h, range);

            break;
        }
        case Type::Button:
            range.interval = 1.0f;
            metaParameter = metaParameter || c.getRadioGroupNow() != 0;
            break;
        case Type::ComboBox:
            range.interval = 1.0f;
            items = static_cast<ScriptComboBox&> (c).getItemList();
            break;
        case Type::Panel:
        {
            const auto step = propertyNumber (c.getPropertyValueAt (c.getIndexForId ("stepSize")));
            range.interval = juce::jmax (0.001f, std::isfinite (step) ? (float) step : 0.0f);
            break;
        }
        case Type::Other:
            break;
    }

    // The pan texts speak -1..1 ("50R" is half right); the pan mode's range is -100..100.
    if (type == Type::Slider && converter.getFunctionPairName() == "Pan" && juce::jmax (std::abs (start), std::abs (end)) > 1.0f)
        panScale = 0.01;

    // A host resets a parameter to the control's default: buttons and combo boxes have one too.
    if (type == Type::Slider || type == Type::Button || type == Type::ComboBox)
    {
        const auto d = (float) propertyNumber (c.getPropertyValueAt (ScriptComponent::defaultValue));
        defaultNormalised = std::isfinite (d) ? juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, d))) : 0.0f;
    }
}

ScriptedControlAudioParameter::~ScriptedControlAudioParameter()
{
    cancelPendingUpdate();
}

float ScriptedControlAudioParameter::getValue() const
{
    auto* h = holder.get();

    if (h == nullptr)
        return 0.0f;

    const auto v = h->getComponentValue (componentIndex);
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, v))) : 0.0f;
}

float ScriptedControlAudioParameter::snapped (float normalisedValue) const
{
    const auto x = hostUnitValue (normalisedValue);
    return range.snapToLegalValue (range.convertFrom0to1 (x));
}

void ScriptedControlAudioParameter::setValue (float newValue)
{
    auto* h = holder.get();

    if (h == nullptr)
        return;

    const ThreadScopedFlag::Scope noEcho (h->getHostParameterFlags().applyingHostValue);
    const auto v = snapped (newValue);

    if (hasAppliedValue.load() && v == lastAppliedValue.load())
        return;

    lastAppliedValue.store (v);
    hasAppliedValue.store (true);
    h->setComponentValue (componentIndex, v);

    // Listeners of the processor's attribute hear the host's change too (only atomic bits
    // are set here; the message thread delivers).
    if (auto* p = dynamic_cast<Processor*> (h); p != nullptr && componentIndex < dispatch::library::Processor::maxAttributes)
        p->getDispatcher().sendAttributeChange ((uint16_t) componentIndex, dispatch::DispatchType::async);
}

float ScriptedControlAudioParameter::getDefaultValue() const
{
    auto* p = dynamic_cast<Processor*> (holder.get());
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    auto* defaults = mc != nullptr ? mc->getUserPresetHandler().getDefaultPresetManager() : nullptr;

    if (defaults == nullptr || ! defaults->getDefaultPreset().isValid())
        return defaultNormalised;

    const auto stored = defaults->getDefaultValue (componentName.toString());
    const auto d = stored.isVoid() ? 0.0 : parser_text::toDouble (stored);
    return std::isfinite (d) ? juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, (float) d))) : 0.0f;
}

juce::String ScriptedControlAudioParameter::getName (int maximumStringLength) const
{
    return name.substring (0, juce::jmax (0, maximumStringLength));
}

juce::String ScriptedControlAudioParameter::getLabel() const
{
    // A slider whose mode converts its value writes the unit into the text itself ("440 Hz",
    // "1.0 kHz", "50R"), as the interface's knob shows it without the suffix: the host shows
    // the label after the text, so the suffix there named the unit twice or a wrong one.
    return type == Type::Slider && ! converter.active ? suffix : juce::String();
}

int ScriptedControlAudioParameter::getNumSteps() const
{
    const auto span = juce::jmax (range.start, range.end) - range.start;

    switch (type)
    {
        case Type::Slider:
        case Type::Panel:
            return range.interval > 0.0f ? (int) (span / range.interval) : (int) span;
        case Type::Button:   return 2;
        case Type::ComboBox: return items.size();
        case Type::Other:    break;
    }

    return 2147483647;
}

juce::String ScriptedControlAudioParameter::getText (float x, int maximumStringLength) const
{
    juce::String text;

    if (converter.active)
    {
        // A slider's text names the step setValue would snap to (items round on their own).
        auto p = (double) range.convertFrom0to1 (hostUnitValue (x));

        if (type == Type::Slider)
            p = (double) range.snapToLegalValue ((float) p);

        text = converter (type == Type::ComboBox ? p - 1.0 : p * panScale);
    }
    else if (! stepTexts.isEmpty())
    {
        const auto clamped = hostUnitValue (x);
        text = stepTexts[stepIndexOf (range.snapToLegalValue (range.convertFrom0to1 (clamped)))];
    }
    else
    {
        const auto clamped = hostUnitValue (x);

        switch (type)
        {
            case Type::Slider:   text = juce::String (range.snapToLegalValue (range.convertFrom0to1 (clamped)), decimalsForInterval (range.interval)); break;
            case Type::Button:   text = clamped > 0.5f ? "On" : "Off"; break;
            case Type::ComboBox: text = items[juce::jlimit (0, juce::jmax (0, items.size() - 1), (int) ((float) items.size() * clamped))]; break;
            case Type::Panel:    text = juce::String ((int) range.convertFrom0to1 (clamped)); break;
            case Type::Other:    break;
        }
    }

    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

int ScriptedControlAudioParameter::stepIndexOf (float plainValue) const
{
    const auto index = (int) std::lround (((double) plainValue - range.start) / juce::jmax (1.0f, range.interval));
    return juce::jlimit (0, juce::jmax (0, stepTexts.size() - 1), index);
}

float ScriptedControlAudioParameter::getValueForText (const juce::String& text) const
{
    // Text that names no value (no number, no item, no tempo) leaves the value where it is.
    return readValueFromText (text).value_or (type == Type::Other ? 0.0f : getValue());
}

std::optional<float> ScriptedControlAudioParameter::readValueFromText (const juce::String& text) const
{
    // A number outside the range is clamped below.
    double plain = 0.0;

    if (const auto step = stepTexts.indexOf (text); step >= 0)
    {
        plain = (double) range.start + step * (double) range.interval;
    }
    else if (converter.active && (! converter.itemList.isEmpty() || type == Type::Slider || type == Type::Panel))
    {
        // The converter reads only the texts it shows (an item, a tempo name, one number with at
        // most its unit or the slider's suffix): the number at the start of any other text
        // ("12 dB dB", "3,5") named a value.
        const auto read = converter.readShownText (text, type == Type::Slider ? suffix : juce::String());

        if (! read.has_value())
            return std::nullopt;

        plain = ! converter.itemList.isEmpty() ? (type == Type::ComboBox ? *read + 1.0 : *read) : *read / panScale;
    }
    else
    {
        switch (type)
        {
            case Type::Button:
                if (text != "On" && text != "Off")
                    return std::nullopt;

                return text == "On" ? 1.0f : 0.0f;
            case Type::ComboBox:
                if (! items.contains (text))
                    return std::nullopt;

                plain = items.indexOf (text) + 1;
                break;
            case Type::Slider:
            case Type::Panel:
                // A plain number is read whole: "12 dB dB" or "3,5" name no value, where the
                // number at their start would read as 12 and 3.
                if (! isWholeNumber (text, getLabel()))
                    return std::nullopt;

                plain = parser_text::readNumber (text.trim());
                break;
            case Type::Other:
                return 0.0f;
        }
    }

    if (! std::isfinite (plain))
        return std::nullopt;

    const auto clampedPlain = juce::jlimit ((double) range.start, (double) range.end, plain);
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) clampedPlain));
}

void ScriptedControlAudioParameter::setParameterNotifyingHost (int hostIndex, float plainValue)
{
    auto* h = holder.get();

    if (h == nullptr || plugin == nullptr || ! std::isfinite (plainValue))
        return;

    const ThreadScopedFlag::Scope noEcho (h->getHostParameterFlags().applyingHostValue);

    const auto clamped = juce::jlimit (range.start, range.end, plainValue);
    const auto normalised = range.convertTo0to1 (clamped);

    // What the host sends back is this value: recorded first, so it is not applied twice.
    lastAppliedValue.store (snapped (normalised));
    hasAppliedValue.store (true);

    if (auto* p = plugin->getParameters()[hostIndex])
    {
        // Inside a user's gesture on the widget the host already heard the gesture begin.
        const bool ownGesture = ! (p == this && isInUserGesture());

        if (ownGesture)
            p->beginChangeGesture();

        p->setValueNotifyingHost (normalised);

        if (ownGesture)
            p->endChangeGesture();
    }
}

void ScriptedControlAudioParameter::beginUserGesture()
{
    if (userGestureDepth.fetch_add (1) == 0)
        beginChangeGesture();
}

void ScriptedControlAudioParameter::endUserGesture()
{
    int depth = userGestureDepth.load();

    while (depth > 0 && ! userGestureDepth.compare_exchange_weak (depth, depth - 1)) {}

    if (depth == 1)
        endChangeGesture();
}

ScriptedControlAudioParameter* ScriptedControlAudioParameter::findFor (juce::AudioProcessor* plugin, const juce::Identifier& name)
{
    if (plugin == nullptr)
        return nullptr;

    for (auto* p : plugin->getParameters())
        if (auto* scp = dynamic_cast<ScriptedControlAudioParameter*> (p); scp != nullptr && scp->getComponentName() == name)
            return scp;

    return nullptr;
}

void ScriptedControlAudioParameter::updateHostValue (int hostIndex, float plainValue, bool deferred)
{
    if (deferred)
    {
        pendingValue.store (plainValue);
        pendingHostIndex.store (hostIndex);
        triggerAsyncUpdate();
        return;
    }

    setParameterNotifyingHost (hostIndex, plainValue);
}

void ScriptedControlAudioParameter::handleAsyncUpdate()
{
    const auto index = pendingHostIndex.load();

    if (index >= 0)
        setParameterNotifyingHost (index, pendingValue.load());
}

juce::StringArray addParametersForContent (juce::AudioProcessor& plugin, ProcessorWithScriptingContent& holder)
{
    juce::StringArray errors;
    auto* content = holder.getScriptingContent();

    if (content == nullptr)
        return errors;

    for (int i = 0; i < content->getNumComponents(); ++i)
    {
        auto* c = content->getComponentAt (i);

        if (c == nullptr || ! c->canBeHostParameter() || ! (bool) c->getPropertyValueAt (ScriptComponent::isPluginParameter))
            continue;

        const auto r = ScriptedControlAudioParameter::checkComponent (*c);

        if (r.failed())
        {
            errors.add (r.getErrorMessage());
            continue;
        }

        plugin.addParameter (new ScriptedControlAudioParameter (*c, &plugin, &holder, i));
    }

    holder.setHostProcessor (&plugin);
    return errors;
}

} // namespace quor
