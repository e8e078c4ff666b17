/*
 * Gives scripts access to one data slot of a module, addressed by type and index: a table, a
 * slider pack or an audio file. The base finds the holder, listens to the slot's data object and
 * passes its events to the two script callbacks; linkTo moves that listening to another data
 * object. The derived classes cast the same object to their own kind on each call, and do nothing
 * or return a neutral value when it is gone. Methods reach the script by being registered in the
 * constructors.
 */
#include "scripting/api_objects/ScriptComplexData.h"

#include "core/processors/Processor.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
// A given module is returned untested; getHolder does the cast later and yields null when the
// module holds no data.
Processor* chooseHolder (ProcessorWithScriptingContent* owner, Processor* holderModule)
{
    if (holderModule != nullptr)
        return holderModule;

    // Without a module the script processor holds the data, when it is a holder at all.
    auto* self = api_owner::asProcessor (owner);
    return dynamic_cast<sigex::ExternalDataHolder*> (self) != nullptr ? self : nullptr;
}

/** One float of a script value; NaN and infinities become 0. */
float toSafeFloat (const juce::var& v)
{
    const auto f = (float) parser_text::toDouble (v);
    return std::isfinite (f) ? f : 0.0f;
}
} // namespace

//==============================================================================
ScriptComplexDataReferenceBase::ScriptComplexDataReferenceBase (ProcessorWithScriptingContent* owner, int index, DataType type,
                                                                Processor* holderModule)
    : ConstScriptingObject (owner, 0),
      dataType (type),
      dataHolder (chooseHolder (owner, holderModule)),
      dataIndex (index)
{
    // Without a holder the reference stays unattached and its methods fall back to their neutral
    // results. The slot itself may also yield null, which attachTo accepts.
    if (auto* holder = getHolder())
        attachTo (holder->getComplexDataOfType ((int) dataType, dataIndex));
}

// The data object belongs to the holder and may outlive this reference, so the listener has to be
// taken off here or later events would reach a destroyed object.
ScriptComplexDataReferenceBase::~ScriptComplexDataReferenceBase()
{
    if (auto* data = complexObject.get())
        data->removeEventListener (this);
}

sigex::ExternalDataHolder* ScriptComplexDataReferenceBase::getHolder() const
{
    return dynamic_cast<sigex::ExternalDataHolder*> (dataHolder.get());
}

// The one place that changes complexObject after construction, which keeps it in step with the
// listener registration: this object listens to what complexObject points to and to nothing else.
// Null detaches; passing the same object again still ends with one registration.
void ScriptComplexDataReferenceBase::attachTo (ComplexDataUIBase* data)
{
    if (auto* previous = complexObject.get())
        previous->removeEventListener (this);

    complexObject = data;

    if (data != nullptr)
        data->addEventListener (this);
}

// ScriptSliderPackData registers the same four methods itself, spread through its own list, so a
// method added here has to be added there as well.
void ScriptComplexDataReferenceBase::addCommonMethods()
{
    using B = ScriptComplexDataReferenceBase;
    api_wrapper::add<&B::getCurrentlyDisplayedIndex> (*this, "getCurrentlyDisplayedIndex");
    api_wrapper::add<&B::setDisplayCallback> (*this, "setDisplayCallback");
    api_wrapper::add<&B::setContentCallback> (*this, "setContentCallback");
    api_wrapper::add<&B::linkTo> (*this, "linkTo");
}

double ScriptComplexDataReferenceBase::getCurrentlyDisplayedIndex() const
{
    auto* data = complexObject.get();
    // The last position the data's updater was told to show, not a value stored in the data.
    return data != nullptr ? (double) data->getUpdater().getLastDisplayValue() : 0.0;
}

// Both setters build their holder here. The function is declared with one argument, the event's
// value, and runs with this reference as its "this". The strong hold keeps an inline function
// alive when the script has no other reference to it.
std::shared_ptr<WeakCallbackHolder> ScriptComplexDataReferenceBase::makeHolder (const juce::var& f)
{
    auto holder = std::make_shared<WeakCallbackHolder> (getOwnerProcessor(), this, f, 1);
    holder->holdStrongReference();
    holder->setThisObjectFromPointer (this);
    holder->addDebugSource (this, "onComplexDataEvent");
    return holder;
}

void ScriptComplexDataReferenceBase::setDisplayCallback (juce::var displayFunction)
{
    // A value that is no object, such as undefined, leaves the present callback in place; it does
    // not clear it.
    if (! displayFunction.isObject())
        return;

    // Built before the lock is taken, so the lock covers only the swap. It is also declared before
    // the lock object and thus destroyed after it, so the previous holder is released once the
    // lock is free. Keep this order.
    auto next = makeHolder (displayFunction);
    const juce::SpinLock::ScopedLockType sl (callbackLock);
    std::swap (displayCallback, next);
}

void ScriptComplexDataReferenceBase::setContentCallback (juce::var contentFunction)
{
    if (! contentFunction.isObject())
        return;

    auto next = makeHolder (contentFunction);
    // Shared with the display callback; next receives the old holder and lets go of it after the
    // unlock.
    const juce::SpinLock::ScopedLockType sl (callbackLock);
    std::swap (contentCallback, next);
}

std::shared_ptr<WeakCallbackHolder> ScriptComplexDataReferenceBase::getCallback (bool display) const
{
    // Returns a copy of the shared pointer, so the caller's holder stays alive even when a setter
    // replaces it a moment later. The cast is needed because the method is const and taking the
    // lock changes it.
    const juce::SpinLock::ScopedLockType sl (const_cast<juce::SpinLock&> (callbackLock));
    return display ? displayCallback : contentCallback;
}

void ScriptComplexDataReferenceBase::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue)
{
    // Only a display index event goes to the display callback; every other event type goes to the
    // content callback.
    auto holder = getCallback (type == ComplexDataUIUpdaterBase::EventType::DisplayIndex);
    auto* owner = getOwnerProcessor();

    // The function or the script engine may be gone by the time an event arrives, for example
    // around a recompile, so both are tested at each event. No callback lock is held during the
    // call, so the function may itself set a new callback.
    if (holder != nullptr && holder->isCallable() && owner != nullptr && owner->getCurrentScriptEngine() != nullptr)
        holder->call (newValue);
}

// Makes this slot use the other reference's data object. A wrong argument or another data type
// raises a script error; a holder or data object that no longer exists ends the call silently.
void ScriptComplexDataReferenceBase::linkTo (juce::var other)
{
    auto* otherRef = dynamic_cast<ScriptComplexDataReferenceBase*> (other.getObject());

    if (otherRef == nullptr)
    {
        raiseScriptError ("Not a data object");
        return;
    }

    if (otherRef->dataType != dataType)
    {
        raiseScriptError ("Type mismatch");
        return;
    }

    // This side needs the class that can redirect its slots, while the other side only has to hand
    // out data, so the two casts differ.
    auto* holder = dynamic_cast<ProcessorWithExternalData*> (dataHolder.get());
    auto* otherHolder = otherRef->getHolder();

    if (holder == nullptr || otherHolder == nullptr || otherHolder->getComplexDataOfType ((int) dataType, otherRef->dataIndex) == nullptr)
        return;

    // Detached first, since the link may replace the object this slot refers to. Afterwards the
    // slot is asked again, so the listener sits on the object now in use and the callbacks follow
    // the linked data.
    attachTo (nullptr);
    // The source index comes before the own index. Both are int, so a swap would compile and link
    // the wrong slots.
    holder->linkTo ((int) dataType, *otherHolder, otherRef->dataIndex, dataIndex);
    attachTo (holder->getComplexDataOfType ((int) dataType, dataIndex));
}

//==============================================================================
ScriptTableData::ScriptTableData (ProcessorWithScriptingContent* owner, int index, Processor* holderModule)
    : ScriptComplexDataReferenceBase (owner, index, DataType::Table, holderModule)
{
    using T = ScriptTableData;
    api_wrapper::add<&T::reset> (*this, "reset");
    api_wrapper::add<&T::addTablePoint> (*this, "addTablePoint");
    api_wrapper::add<&T::setTablePoint> (*this, "setTablePoint");
    api_wrapper::add<&T::getTableValueNormalised> (*this, "getTableValueNormalised");
    addCommonMethods();
    api_wrapper::add<&T::setTablePointsFromArray> (*this, "setTablePointsFromArray");
    api_wrapper::add<&T::getTablePointsAsArray> (*this, "getTablePointsAsArray");
}

Table* ScriptTableData::getTable() const
{
    return dynamic_cast<Table*> (getDataObject());
}

void ScriptTableData::reset()
{
    if (auto* t = getTable())
        t->reset();
}

void ScriptTableData::addTablePoint (float x, float y)
{
    // The script method has no curve parameter, so each added point gets 0.5; setTablePoint can
    // change it later.
    if (auto* t = getTable())
        t->addTablePoint (x, y, 0.5f);
}

void ScriptTableData::setTablePoint (int pointIndex, float x, float y, float curve)
{
    if (auto* t = getTable())
        t->setTablePoint (pointIndex, x, y, curve);
}

// Needs the table kind that has a lookup, not just a Table; for another kind, or without data, the
// result is 0.
float ScriptTableData::getTableValueNormalised (double normalisedInput)
{
    // The lookup clamps the position into the table: below 0 reads the first value.
    auto* t = dynamic_cast<SampleLookupTable*> (getDataObject());
    return t != nullptr ? t->getInterpolatedValue (normalisedInput, juce::sendNotificationAsync) : 0.0f;
}

// Replaces all points by a list of [x, y, curve] arrays, checked and built completely before the
// table is touched. For example [[0.2, 0, 0.5], [0.7, 1.5, 0.5]] becomes (0, 0, 0.5) and (1, 1,
// 0.5): 1.5 is limited to 1 and the outer x values are moved to the edges.
void ScriptTableData::setTablePointsFromArray (juce::var pointList)
{
    auto* t = getTable();
    auto* list = pointList.getArray();

    if (t == nullptr || list == nullptr)
        return;

    // Checked on the raw list, before memory is spent on the points.
    if (list->size() > Table::maxGraphPoints)
    {
        raiseScriptError ("Too many table points (at most " + juce::String (Table::maxGraphPoints) + ")");
        return;
    }

    juce::Array<Table::GraphPoint> points;

    for (const auto& element : *list)
    {
        auto* p = element.getArray();

        // Elements that are no arrays are passed over, which is why the minimum below counts the
        // points built and not the list.
        if (p == nullptr)
            continue;

        if (p->size() != 3)
            raiseScriptError ("Illegal table point array (must be 3 elements)");

        // A missing element reads as 0, as does NaN; the rest is limited to the range 0 to 1.
        auto part = [p] (int i) { return juce::jlimit (0.0f, 1.0f, i < p->size() ? toSafeFloat (p->getReference (i)) : 0.0f); };
        points.add ({ part (0), part (1), part (2) });
    }

    if (points.size() < 2)
    {
        raiseScriptError ("You need at least 2 table points");
        return;
    }

    // The first and last points in the order given are pinned to the edges so that the curve spans
    // the full input range. The list is not sorted here.
    points.getReference (0).x = 0.0f;
    points.getReference (points.size() - 1).x = 1.0f;
    t->setGraphPoints (points, -1, true);
}

juce::var ScriptTableData::getTablePointsAsArray()
{
    auto* t = getTable();
    // Without a table the result is an empty array, so a script can still loop over it.
    return t != nullptr ? t->getTablePointsAsVarArray() : juce::var (juce::Array<juce::var>());
}

//==============================================================================
ScriptSliderPackData::ScriptSliderPackData (ProcessorWithScriptingContent* owner, int index, Processor* holderModule)
    : ScriptComplexDataReferenceBase (owner, index, DataType::SliderPack, holderModule)
{
    using S = ScriptSliderPackData;
    api_wrapper::add<&S::setValue> (*this, "setValue");
    api_wrapper::add<&S::setNumSliders> (*this, "setNumSliders");
    api_wrapper::add<&S::getValue> (*this, "getValue");
    api_wrapper::add<&S::getNumSliders> (*this, "getNumSliders");
    api_wrapper::add<&S::setRange> (*this, "setRange");
    api_wrapper::add<&ScriptComplexDataReferenceBase::getCurrentlyDisplayedIndex> (*this, "getCurrentlyDisplayedIndex");
    api_wrapper::add<&ScriptComplexDataReferenceBase::setDisplayCallback> (*this, "setDisplayCallback");
    api_wrapper::add<&ScriptComplexDataReferenceBase::setContentCallback> (*this, "setContentCallback");
    api_wrapper::add<&S::setUsePreallocatedLength> (*this, "setUsePreallocatedLength");
    api_wrapper::add<&ScriptComplexDataReferenceBase::linkTo> (*this, "linkTo");
    api_wrapper::add<&S::setAllValuesWithUndo> (*this, "setAllValuesWithUndo");
    api_wrapper::add<&S::setAllValues> (*this, "setAllValues");
    api_wrapper::add<&S::setValueWithUndo> (*this, "setValueWithUndo");
    api_wrapper::add<&S::getDataAsBuffer> (*this, "getDataAsBuffer");
    api_wrapper::add<&S::setAssignIsUndoable> (*this, "setAssignIsUndoable");
    api_wrapper::add<&S::toBase64> (*this, "toBase64");
    api_wrapper::add<&S::fromBase64> (*this, "fromBase64");
}

SliderPackData* ScriptSliderPackData::getPack() const
{
    return dynamic_cast<SliderPackData*> (getDataObject());
}

void ScriptSliderPackData::setValue (int sliderIndex, float value)
{
    // The last argument is the undo switch, the sole difference from setValueWithUndo.
    if (auto* p = getPack())
        p->setValue (sliderIndex, value, juce::sendNotification, false);
}

void ScriptSliderPackData::setValueWithUndo (int sliderIndex, float value)
{
    if (auto* p = getPack())
        p->setValue (sliderIndex, value, juce::sendNotification, true);
}

void ScriptSliderPackData::setNumSliders (int numSliders)
{
    auto* p = getPack();

    if (p == nullptr)
        return;

    // Only the upper limit is tested here; zero and negative counts go on to the pack.
    if (numSliders > SliderPackData::maxSliders)
    {
        raiseScriptError ("setNumSliders: at most " + juce::String (SliderPackData::maxSliders) + " sliders");
        return;
    }

    p->setNumSliders (numSliders);
}

double ScriptSliderPackData::getValue (int index) const
{
    auto* p = getPack();
    return p != nullptr ? (double) p->getValue (index) : 0.0;
}

int ScriptSliderPackData::getNumSliders() const
{
    auto* p = getPack();
    return p != nullptr ? p->getNumSliders() : 0;
}

void ScriptSliderPackData::setRange (double minValue, double maxValue, double stepSize)
{
    // A maximum below the minimum is raised to it, so setRange(1, 0, 0.1) passes the range 1 to 1.
    if (auto* p = getPack())
        p->setRange (minValue, juce::jmax (minValue, maxValue), stepSize);
}

void ScriptSliderPackData::setUsePreallocatedLength (int length)
{
    auto* p = getPack();

    if (p == nullptr)
        return;

    if (length > SliderPackData::maxSliders)
    {
        raiseScriptError ("setUsePreallocatedLength: at most " + juce::String (SliderPackData::maxSliders) + " values");
        return;
    }

    // The length the script asked for (0 or less: a growing store again).
    p->setUsePreallocatedLength (length);
}

// Turns the three forms a script may pass into a plain float list: a buffer, an array or a single
// value. Buffers and arrays are cut at maxSliders, so an oversized one cannot force a large copy.
// Array elements go through the parser's number conversion.
juce::Array<float> ScriptSliderPackData::collectValues (const juce::var& value) const
{
    juce::Array<float> values;
    auto* p = getPack();

    if (auto* b = VariantBuffer::fromVar (value))
    {
        const int n = juce::jmin (b->size, SliderPackData::maxSliders);
        values.resize (n);

        for (int i = 0; i < n; ++i)
            values.set (i, b->getReadPointer()[i]);
    }
    else if (auto* list = value.getArray())
    {
        const int n = juce::jmin (list->size(), SliderPackData::maxSliders);

        for (int i = 0; i < n; ++i)
            values.add ((float) parser_text::toDouble (list->getReference (i)));
    }
    else if (p != nullptr)
    {
        // A single value fills the pack: 0.5 with 16 sliders gives 16 times 0.5. The slider count
        // comes from the pack, so without one the list stays empty.
        values.insertMultiple (0, (float) parser_text::toDouble (value), p->getNumSliders());
    }

    return values;
}

void ScriptSliderPackData::setAllValues (juce::var value)
{
    // The pack takes the first values up to its slider count, turns NaN, infinities and
    // denormals into 0 and posts one content change for all sliders; no undo step.
    if (auto* p = getPack())
    {
        auto values = collectValues (value);
        p->setFromFloatArray (values, juce::sendNotificationAsync, false);
    }
}

void ScriptSliderPackData::setAllValuesWithUndo (juce::var value)
{
    if (auto* p = getPack())
    {
        // The same path as setAllValues, but the pack is asked for an undo step.
        auto values = collectValues (value);
        p->setFromFloatArray (values, juce::sendNotificationAsync, true);
    }
}

juce::var ScriptSliderPackData::getDataAsBuffer()
{
    // The pack's own buffer, shared: a resize gives the pack a new one and leaves this one
    // alive for whoever still holds it.
    auto* p = getPack();
    return p != nullptr ? p->getDataArray() : juce::var();
}

void ScriptSliderPackData::setAssignIsUndoable (bool shouldBeUndoable)
{
    // Read by assign alone; the named setters choose their undo behaviour themselves.
    assignIsUndoable = shouldBeUndoable;
}

juce::String ScriptSliderPackData::toBase64()
{
    auto* p = getPack();
    return p != nullptr ? p->toBase64String() : juce::String();
}

void ScriptSliderPackData::fromBase64 (juce::String b64)
{
    // Empty text is ignored without an error, so a script can pass on a value that was never
    // stored. Only text the pack rejects raises one.
    if (auto* p = getPack())
        if (b64.isNotEmpty() && ! p->fromBase64String (b64))
            raiseScriptError ("fromBase64: the slider pack text was refused");
}

juce::var ScriptSliderPackData::getAssignedValue (int index) const
{
    return getValue (index);
}

// Goes through the two public setters, so an assignment notifies in the same way as a direct call.
void ScriptSliderPackData::assign (int index, juce::var newValue)
{
    if (assignIsUndoable)
        setValueWithUndo (index, (float) parser_text::toDouble (newValue));
    else
        setValue (index, (float) parser_text::toDouble (newValue));
}

//==============================================================================
ScriptAudioFile::ScriptAudioFile (ProcessorWithScriptingContent* owner, int index, Processor* holderModule)
    : ScriptComplexDataReferenceBase (owner, index, DataType::AudioFile, holderModule)
{
    using A = ScriptAudioFile;
    api_wrapper::add<&A::loadFile> (*this, "loadFile");
    api_wrapper::add<&A::getCurrentlyLoadedFile> (*this, "getCurrentlyLoadedFile");
    api_wrapper::add<&A::setRange> (*this, "setRange");
    api_wrapper::add<&A::getContent> (*this, "getContent");
    api_wrapper::add<&A::update> (*this, "update");
    api_wrapper::add<&A::getNumSamples> (*this, "getNumSamples");
    api_wrapper::add<&A::getSampleRate> (*this, "getSampleRate");
    addCommonMethods();
}

MultiChannelAudioBuffer* ScriptAudioFile::getBuffer() const
{
    return dynamic_cast<MultiChannelAudioBuffer*> (getDataObject());
}

void ScriptAudioFile::loadFile (juce::String filePath)
{
    // The same entry point takes the reference text that getCurrentlyLoadedFile returns, so a
    // value read there can be passed back here.
    if (auto* b = getBuffer())
        b->fromBase64String (filePath);
}

juce::String ScriptAudioFile::getCurrentlyLoadedFile() const
{
    auto* b = getBuffer();
    return b != nullptr ? b->toBase64String() : juce::String();
}

// Limits the range to the present content: with 1000 samples, setRange(-50, 4000) passes 0 to
// 1000.
void ScriptAudioFile::setRange (int min, int max)
{
    auto* b = getBuffer();

    if (b == nullptr)
        return;

    int numChannels = 0, numSamples = 0;

    {
        // Both sizes are read under one lock so that they describe the same content. The block
        // ends the read lock before the calls below that change the buffer.
        const ReadWriteSpinLock::ScopedReadLock sl (b->getDataLock());
        numChannels = b->getBuffer().getNumChannels();
        numSamples = b->getBuffer().getNumSamples();
    }

    if (numChannels == 0)
    {
        b->fromBase64String ({});
        return;
    }

    // The limit is the current content, so a second setRange works within the first.
    const int start = juce::jmax (0, min);
    const int end = juce::jmin (max, numSamples);

    // A range with equal ends, such as 200 to 200, is passed on as an empty reference and not as a
    // range.
    if (end == start)
    {
        b->fromBase64String ({});
        return;
    }

    b->setRange ({ start, juce::jmax (start, end) });
}

// Returns one buffer view per channel, or an empty array without data or channels.
juce::var ScriptAudioFile::getContent()
{
    juce::Array<juce::var> channels;

    if (auto* b = getBuffer())
    {
        int numChannels = 0;

        {
            const ReadWriteSpinLock::ScopedReadLock sl (b->getDataLock());
            numChannels = b->getBuffer().getNumChannels();
        }

        for (int i = 0; i < numChannels; ++i)
        {
            auto view = b->getChannelBuffer (i, false);

            // The lock is free again by now, so the content may have changed since the channels
            // were counted. A channel without a view is left out, and the array can be shorter
            // than the count.
            if (! view.isVoid())
                channels.add (view);
        }
    }

    return channels;
}

void ScriptAudioFile::update()
{
    // Reports a content change without altering any sample, for a script that wrote into the views
    // from getContent. The message is asynchronous, so listeners hear of it after this call.
    if (auto* b = getBuffer())
        b->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
}

int ScriptAudioFile::getNumSamples() const
{
    auto* b = getBuffer();

    if (b == nullptr)
        return 0;

    // The read lock keeps the buffer from being swapped while its size is read.
    const ReadWriteSpinLock::ScopedReadLock sl (b->getDataLock());
    return b->getBuffer().getNumSamples();
}

double ScriptAudioFile::getSampleRate() const
{
    auto* b = getBuffer();
    // 0 means that there is no buffer, so a script should test it before dividing by it.
    return b != nullptr ? b->getSampleRate() : 0.0;
}

} // namespace quor::ScriptingObjects
