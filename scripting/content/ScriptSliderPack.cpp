/*
 * Backs a script's row of sliders with whatever slider pack is currently bound, and keeps a
 * separate stored value that tells the control callback which slider changed. Property changes are
 * translated into calls on the pack first and then handed to the base class. Script writes go to
 * the pack silently and are followed by an update message. Content changes coming back from the
 * pack only record the index and raise a pending flag, and the control callback runs later from
 * the content's delivery tick. The stored value is shared between threads, so it is read and
 * written under its own spin lock.
 */
#include "scripting/content/ScriptSliderPack.h"

#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
/** Zero, subnormals, infinities and NaN become 0. */
float normalOrZero (double v) noexcept
{
    // The test runs on the narrowed value, because a double can be normal while its float is not:
    // 1e-40 is a normal double but a subnormal float, so it comes back as 0.
    const auto f = (float) v;
    return std::isnormal (f) ? f : 0.0f;
}
} // namespace

ScriptSliderPack::ScriptSliderPack (ProcessorWithScriptingContent* owner, ScriptingApi::Content* c,
                                    const juce::Identifier& componentName, int newX, int newY)
    : NamedScriptComponent (owner, c, componentName, newX, newY, DataType::SliderPack)
{
    // The order of these calls has to follow the Properties enum, since the rest of the class
    // finds an id by its enum index through getIdFor. Swapping two lines would make
    // handlePropertyChange act on the wrong property.
    addPropertyId ("sliderAmount", 16);
    addPropertyId ("stepSize", 0.01);
    addPropertyId ("flashActive", true);
    addPropertyId ("showValueOverlay", true);
    addPropertyId ("SliderPackIndex", 0);
    addPropertyId ("mouseUpCallback", false);
    addPropertyId ("stepSequencerMode", false);

    setDefaultValue (width, 200);
    setDefaultValue (height, 100);
    setDefaultValue (defaultValue, 1.0);
    setDefaultValue (bgColour, 0);
    setDefaultValue (itemColour, (juce::int64) 0x77ffffff);
    setDefaultValue (itemColour2, (juce::int64) 0x77ffffff);
    setDefaultValue (textColour, (juce::int64) 0x33ffffff);

    hideUnusedProperties();

    for (auto index : { (int) sliderAmount, (int) min, (int) max, (int) stepSize, (int) flashActive, (int) showValueOverlay,
                        (int) processorId, (int) SliderPackIndex, (int) mouseUpCallback, (int) stepSequencerMode })
        initPropertyFromTreeOrDefault (index);

    // Binding depends on processorId and SliderPackIndex, so it comes after the loop has given
    // both their values.
    rebindData();

    addFunction2 ("setSliderAtIndex", [] (ApiClass* o, juce::var i, juce::var v) -> juce::var
    {
        static_cast<ScriptSliderPack*> (o)->setSliderAtIndex ((int) i, parser_text::toDouble (v));
        return juce::var::undefined();
    });
    addFunction1 ("getSliderValueAt", [] (ApiClass* o, juce::var i) -> juce::var
    {
        return static_cast<ScriptSliderPack*> (o)->getSliderValueAt ((int) i);
    });
    addFunction1 ("setAllValues", [] (ApiClass* o, juce::var v) -> juce::var
    {
        static_cast<ScriptSliderPack*> (o)->setAllValues (v);
        return juce::var::undefined();
    });
    addFunction1 ("setAllValuesWithUndo", [] (ApiClass* o, juce::var v) -> juce::var
    {
        static_cast<ScriptSliderPack*> (o)->setAllValuesWithUndo (v);
        return juce::var::undefined();
    });
    addFunction ("getNumSliders", [] (ApiClass* o) -> juce::var { return static_cast<ScriptSliderPack*> (o)->getNumSliders(); });
    addFunction1 ("referToData", [] (ApiClass* o, juce::var source) -> juce::var
    {
        // Binding to another component's or object's data leaves processorId alone, which matters
        // for the range rule in handlePropertyChange.
        static_cast<ScriptSliderPack*> (o)->referToData (source);
        return juce::var::undefined();
    });
    addFunction1 ("setWidthArray", [] (ApiClass* o, juce::var widths) -> juce::var
    {
        static_cast<ScriptSliderPack*> (o)->setWidthArray (widths);
        return juce::var::undefined();
    });
    addFunction1 ("registerAtParent", [] (ApiClass* o, juce::var slot) -> juce::var
    {
        return static_cast<ScriptSliderPack*> (o)->registerAtParent ((int) slot);
    });
    // Gives the bound pack's values, as getValue does, and not the stored index that the control
    // callback receives.
    addFunction ("getDataAsBuffer", [] (ApiClass* o) -> juce::var { return static_cast<ScriptSliderPack*> (o)->getValue(); });
    addFunction1 ("setAllValueChangeCausesCallback", [] (ApiClass* o, juce::var b) -> juce::var
    {
        static_cast<ScriptSliderPack*> (o)->setAllValueChangeCausesCallback ((bool) b);
        return juce::var::undefined();
    });
    addFunction1 ("setUsePreallocatedLength", [] (ApiClass* o, juce::var length) -> juce::var
    {
        // The length is limited to 0 ... maxSliders before it reaches the pack. Without a bound
        // pack the call does nothing.
        if (auto* d = static_cast<ScriptSliderPack*> (o)->getSliderPackData())
            d->setUsePreallocatedLength (juce::jlimit (0, SliderPackData::maxSliders, (int) length));

        return juce::var::undefined();
    });
}

ScriptSliderPack::~ScriptSliderPack()
{
    // Cleared first, so that weak references to this component already read null while its members
    // are being destroyed.
    masterReference.clear();
}

// Null when nothing is bound or the bound data is of another type, so callers check the result
// before they use it.
SliderPackData* ScriptSliderPack::getSliderPackData() const
{
    return dynamic_cast<SliderPackData*> (getBoundData());
}

void ScriptSliderPack::handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                                             juce::NotificationType notification)
{
    // Returning here also skips the base class, which is what keeps parameterId from being stored.
    if (id == getIdFor (parameterId))
        return;

    if (auto* d = getSliderPackData())
    {
        // Read before the change, so that setting one end of the range or the step can pass the
        // other parts on unchanged.
        const auto range = d->getRange();

        // A module's slider pack keeps the range the module gave it.
        const bool ownRange = d == getOwnData() || getPropertyValueAt (processorId).toString().trim().isEmpty();

        // At least one slider always remains: an amount of 0 becomes 1. For the range, the end
        // being set may push the other but never cross it. With a range of 0 ... 1, a min of 2
        // gives 2 ... 2, and a max of -1 gives 0 ... 0.
        if (id == getIdFor (sliderAmount))
            d->setNumSliders (juce::jlimit (1, SliderPackData::maxSliders, (int) newValue));
        else if (id == getIdFor (defaultValue))
            d->setDefaultValue (parser_text::toDouble (newValue));
        else if (id == getIdFor (min) && ownRange)
            d->setRange (parser_text::toDouble (newValue), juce::jmax (range.getEnd(), parser_text::toDouble (newValue)), d->getStepSize());
        else if (id == getIdFor (max) && ownRange)
            d->setRange (range.getStart(), juce::jmax (parser_text::toDouble (newValue), range.getStart()), d->getStepSize());
        else if (id == getIdFor (stepSize) && ownRange)
            d->setRange (range.getStart(), juce::jmax (range.getEnd(), range.getStart()), parser_text::toDouble (newValue));
        else if (id == getIdFor (flashActive))
            d->setFlashActive ((bool) newValue);
        else if (id == getIdFor (showValueOverlay))
            d->setShowValueOverlay ((bool) newValue);
    }

    ComplexDataScriptComponent::handlePropertyChange (id, newValue, notification);
}

juce::StringArray ScriptSliderPack::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == getIdFor (stepSize))
        return { "0.01", "0.1", "1.0" };

    return ComplexDataScriptComponent::getPropertyOptions (id);
}

void ScriptSliderPack::restoreDefaultValue()
{
    // The number takes the single-value path of setAllValues, so the whole row gets the same
    // default.
    setAllValues (normalOrZero (parser_text::toDouble (getPropertyValueAt (defaultValue))));
}

juce::var ScriptSliderPack::getStoredValue() const
{
    // Copying a var is not atomic, so the copy is made under the lock. The caller gets that copy
    // after the lock is released.
    const juce::SpinLock::ScopedLockType sl (storedLock);
    return storedValue;
}

juce::var ScriptSliderPack::getValue() const
{
    if (auto* d = getSliderPackData())
        return d->getDataArray();

    return {};
}

void ScriptSliderPack::setValue (const juce::var& newValue)
{
    // The base and the stored value take whatever is given, but the sliders change only for an
    // array or a buffer. A plain 5 therefore leaves the row as it is and becomes the value that
    // changed() passes on.
    ScriptComponent::setValue (newValue);

    {
        const juce::SpinLock::ScopedLockType sl (storedLock);
        storedValue = newValue;
    }

    if (auto* d = getSliderPackData())
        if (newValue.isArray() || dynamic_cast<VariantBuffer*> (newValue.getObject()) != nullptr)
            d->setFromVar (newValue);
}

void ScriptSliderPack::changed()
{
    // getStoredValue has released the spin lock before the callback starts. That matters because
    // the lock is not re-entrant and the callback may itself call setSliderAtIndex or setValue.
    if (auto* holder = getOwnerProcessor())
        holder->controlCallback (this, getStoredValue());
}

void ScriptSliderPack::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue)
{
    // Display messages stop here, so moving the displayed index neither alters the stored value
    // nor requests a callback.
    if (type != ComplexDataUIUpdaterBase::EventType::ContentChange)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (storedLock);
        storedValue = (int) newValue;
    }

    // Only the event that turns the flag from false to true asks for a delivery; later ones just
    // update the index. If sliders 3 and 7 change before the next tick, the callback runs once,
    // with 7.
    if (auto* c = getOwningContent(); c != nullptr && ! dataCallbackPending.exchange (true))
        c->triggerPendingDelivery();
}

void ScriptSliderPack::deliverDeferredRequest()
{
    // The flag is cleared before the callback runs, so a change that arrives during it can request
    // another delivery and is not lost.
    if (dataCallbackPending.exchange (false))
        changed();
}

void ScriptSliderPack::setSliderAtIndex (int index, double value)
{
    auto* d = getSliderPackData();

    if (d == nullptr)
        return;

    {
        // This scope ends before the pack is called, so the spin lock is never held together with
        // the pack's own lock.
        const juce::SpinLock::ScopedLockType sl (storedLock);
        storedValue = index;
    }

    d->setValue (index, (float) value, juce::dontSendNotification, false);

    if (allValueChangeCausesCallback)
        d->getUpdater().sendDisplayChangeMessage (ComplexDataUIUpdaterBase::EventType::DisplayIndex, index, juce::sendNotificationAsync);
}

double ScriptSliderPack::getSliderValueAt (int index)
{
    auto* d = getSliderPackData();

    if (d == nullptr)
        return 0.0;

    // Reading has a side effect: the slider that was read becomes the displayed one.
    d->setDisplayedIndex (index);
    return (double) d->getValue (index);
}

void ScriptSliderPack::setAllValues (const juce::var& value)
{
    auto* d = getSliderPackData();

    if (d == nullptr)
        return;

    auto* buffer = dynamic_cast<VariantBuffer*> (value.getObject());
    auto* list = value.getArray();
    // A count of -1 marks a single value meant for the whole row.
    const int count = buffer != nullptr ? buffer->size : (list != nullptr ? list->size() : -1);

    for (int i = 0; i < d->getNumSliders(); ++i)
    {
        // Sliders beyond the end of a shorter list keep their values: with 16 sliders and 4
        // elements, only 0 to 3 change. Extra elements are ignored, since the loop ends at the
        // slider count.
        if (count >= 0 && i >= count)
            continue;

        const double v = buffer != nullptr ? (double) buffer->getReadPointer()[i]
                       : list != nullptr   ? parser_text::toDouble (list->getReference (i))
                                           : parser_text::toDouble (value);
        // Written without notification, so the row produces one message after the loop and not one
        // per slider.
        d->setValue (i, (float) v, juce::dontSendNotification, false);
    }

    // The index -1 stands for the whole row. As a content change it reaches onComplexDataEvent,
    // which stores -1 and schedules the control callback; as a display message it is ignored
    // there.
    if (allValueChangeCausesCallback)
        d->getUpdater().sendDisplayChangeMessage (ComplexDataUIUpdaterBase::EventType::ContentChange, -1, juce::sendNotificationAsync);
    else
        d->getUpdater().sendDisplayChangeMessage (ComplexDataUIUpdaterBase::EventType::DisplayIndex, -1, juce::sendNotificationAsync);
}

void ScriptSliderPack::setAllValuesWithUndo (const juce::var& value)
{
    auto* d = getSliderPackData();

    if (d == nullptr)
        return;

    auto* buffer = dynamic_cast<VariantBuffer*> (value.getObject());
    auto* list = value.getArray();
    // Unlike in setAllValues, the length of the list decides how many values are handed over, and
    // a single value is repeated once per slider.
    const int count = buffer != nullptr ? buffer->size : (list != nullptr ? list->size() : d->getNumSliders());

    juce::Array<float> values;

    for (int i = 0; i < count; ++i)
        values.add (buffer != nullptr ? buffer->getReadPointer()[i]
                    : list != nullptr ? (float) parser_text::toDouble (list->getReference (i))
                                      : (float) parser_text::toDouble (value));

    // The values go over in one call, so the pack sees the edit as a whole and not slider by
    // slider.
    d->setFromFloatArray (values, juce::sendNotificationAsync, true);
}

int ScriptSliderPack::getNumSliders() const
{
    if (auto* d = getSliderPackData())
        return d->getNumSliders();

    return 0;
}

void ScriptSliderPack::setWidthArray (const juce::var& widths)
{
    // A wrong length ("numSliders + 1" is expected) is stored all the same and not reported.
    if (widths.isArray())
    {
        // A new array is built, so the script can add or replace elements in its own array later
        // without altering the stored widths.
        widthArray = juce::var (juce::Array<juce::var> (*widths.getArray()));
        // The width property itself has not changed; its id only serves to tell listeners that
        // there is something to read again.
        sendPropertyChangeMessage (getIdFor (width));
    }
}

} // namespace quor
