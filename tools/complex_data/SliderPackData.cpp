/*
 * Keeps the values of a slider pack in a float buffer and carries edits to it, its replacement and
 * its conversion to and from text. Edits to values are made in place under the read side of the
 * data lock, while exchanging or re-pointing the buffer takes the write side: the lock guards
 * which buffer is in use, not the single floats. A value edit ends in a content message, a
 * notified buffer change in a redirect message, and Listener turns both into its callbacks. When
 * an undo manager is in use, an edit is first wrapped in an action that calls the same setter
 * again without undo. With a preallocated length set, the buffer only refers to a fixed storage,
 * so a new count moves no memory.
 */
#include "SliderPackData.h"

#include "tools/text/BoundedBase64.h"

#include <algorithm>

#include "tools/helpers/FloatSanitizers.h"
#include "tools/text/ParserTextCheck.h"

namespace quor
{

SliderPackData::SliderPackAction::SliderPackAction (SliderPackData* d, int index, float oldV, float newV, juce::NotificationType n)
    : data (d), sliderIndex (index), oldValue (oldV), newValue (newV), notification (n), isSingleValue (true)
{
}

// The old values are captured here, before the action is performed, because the first run
// overwrites them. All current values are kept even if the new list is shorter: with 16 sliders
// and 4 new values, undo writes back all 16.
SliderPackData::SliderPackAction::SliderPackAction (SliderPackData* d, const juce::Array<float>& values, juce::NotificationType n)
    : data (d), notification (n), isSingleValue (false), newValues (values)
{
    if (d != nullptr)
        d->writeToFloatArray (oldValues);
}

// Writes the new or the old state through the pack's own setters. The false passed as their last
// argument keeps them from creating another action for the same edit. A false result tells the
// caller that there was no pack to write to.
bool SliderPackData::SliderPackAction::apply (bool useNewValues)
{
    auto* d = data.get();

    if (d == nullptr)
        return false;

    if (isSingleValue)
    {
        d->setValue (sliderIndex, useNewValues ? newValue : oldValue, notification, false);
    }
    else
    {
        // setFromFloatArray sanitises the array it is given in place, so it gets a copy and the
        // stored lists stay as they were captured.
        auto copy = useNewValues ? newValues : oldValues;
        d->setFromFloatArray (copy, notification, false);
    }

    return true;
}

//==============================================================================
SliderPackData::Listener::~Listener()
{
    connectedData = nullptr;
}

// Translates the updater's generic events. The value is the index concerned, and for a content
// change -1 means the whole pack. A redirect arrives as a count change even if the new buffer has
// the same length. The pack handed on can be null after removeListener, so callbacks have to allow
// for that.
void SliderPackData::Listener::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    using ET = ComplexDataUIUpdaterBase::EventType;

    if (type == ET::DisplayIndex)
        onDisplayedIndexChanged (connectedData.get(), (int) value);
    else if (type == ET::ContentChange)
        onValuesChanged (connectedData.get(), (int) value);
    else if (type == ET::ContentRedirected)
        onSliderCountChanged (connectedData.get());
}

//==============================================================================
SliderPackData::SliderPackData()
{
    dataBuffer = new VariantBuffer (16);
    dataBuffer->fill (defaultValue);
    // Passing the member itself keeps the step size at its initial value.
    setRange (0.0, 1.0, stepSize);
}

SliderPackData::~SliderPackData()
{
    // Weak references to the pack turn null here, before its members are destroyed.
    masterReference.clear();
}

void SliderPackData::sendRedirect()
{
    getUpdater().sendContentRedirectMessage();
}

int SliderPackData::getNumSliders() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return dataBuffer != nullptr ? dataBuffer->size : 0;
}

float SliderPackData::getValue (int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());

    // The count and the buffer's own length always agree here; a reader on the
    // audio thread gets the default instead of an exception either way.
    if (dataBuffer != nullptr && juce::isPositiveAndBelow (index, juce::jmin (dataBuffer->size, dataBuffer->buffer.getNumSamples())))
        return dataBuffer->getReadPointer()[index];

    return defaultValue;
}

// With an undo manager the write happens inside perform, which comes back to this method with
// useUndo false. The old value is read before that.
void SliderPackData::setValue (int index, float value, juce::NotificationType n, bool useUndo)
{
    if (auto* um = getUndoManager (useUndo))
    {
        um->perform (new SliderPackAction (this, index, getValue (index), value, n));
        return;
    }

    {
        const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());

        if (dataBuffer != nullptr && juce::isPositiveAndBelow (index, dataBuffer->size))
        {
            // Writing through a raw pointer need not reset the clear flag of a juce::AudioBuffer,
            // and a buffer still flagged clear is treated as silence by the class's own
            // operations.
            dataBuffer->buffer.setNotClear();
            dataBuffer->getWritePointer()[index] = FloatSanitizers::sanitizeFloat (value);
        }
    }

    getUpdater().sendDisplayChangeMessage (ComplexDataUIUpdaterBase::EventType::ContentChange, index, n, true);
}

// Writes as many values as both sides have and never changes the count: 20 values for 16 sliders
// set 0 to 15, and 4 values leave 4 to 15 alone. Without undo the used part of the caller's array
// is sanitised in place.
void SliderPackData::setFromFloatArray (juce::Array<float>& values, juce::NotificationType n, bool useUndo)
{
    if (auto* um = getUndoManager (useUndo))
    {
        um->perform (new SliderPackAction (this, values, n));
        return;
    }

    {
        const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
        const int num = juce::jmin (dataBuffer != nullptr ? dataBuffer->size : 0, values.size());
        FloatSanitizers::sanitizeArray (values.getRawDataPointer(), num);

        if (num > 0)
        {
            juce::FloatVectorOperations::copy (dataBuffer->getWritePointer(), values.getRawDataPointer(), num);
            dataBuffer->buffer.setNotClear();
        }
    }

    // Index -1 announces that any of the values may have changed.
    getUpdater().sendDisplayChangeMessage (ComplexDataUIUpdaterBase::EventType::ContentChange, -1, n, true);
}

void SliderPackData::writeToFloatArray (juce::Array<float>& values) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());

    if (dataBuffer != nullptr && dataBuffer->size > 0)
        values.addArray (dataBuffer->getReadPointer(), dataBuffer->size);
}

// Returns the number of floats written, at most maxValues; the rest of the destination is left
// untouched.
int SliderPackData::copyValues (float* destination, int maxValues) const noexcept
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());

    if (dataBuffer == nullptr || maxValues <= 0)
        return 0;

    const int n = juce::jmin (maxValues, dataBuffer->size, dataBuffer->buffer.getNumSamples());
    std::copy (dataBuffer->getReadPointer(), dataBuffer->getReadPointer() + n, destination);
    return n;
}

void SliderPackData::setNumSliders (int count)
{
    if (count <= 0 || count == getNumSliders())
        return;

    // Only the visible length changes here, capped at the storage: a count of 200 on a storage of
    // 128 gives 128. Sliders that become visible show what the storage holds at their place, not
    // the default value.
    if (preallocatedLength != 0)
    {
        {
            const ReadWriteSpinLock::ScopedWriteLock sl (getDataLock());
            dataBuffer->referTo (preallocatedData.get(), 0, juce::jmin (preallocatedLength, count));
        }

        sendRedirect();
        return;
    }

    // The new buffer is filled completely before it is exchanged, so the write lock is held only
    // for the swap. Going from 16 to 20 sliders keeps 0 to 15 and gives 16 to 19 the default
    // value.
    VariantBuffer::Ptr newBuffer (new VariantBuffer (count));
    const int numOld = juce::jmin (getNumSliders(), count);

    for (int i = 0; i < count; ++i)
        newBuffer->getWritePointer()[i] = i < numOld ? getValue (i) : defaultValue;

    newBuffer->buffer.setNotClear();
    swapBuffer (newBuffer, true);
}

// In the normal mode the caller's pointer comes back holding the previous buffer, which is
// therefore released by the caller after the lock is gone. In the preallocated mode the values are
// copied and the caller's buffer stays its own.
void SliderPackData::swapBuffer (VariantBuffer::Ptr& buffer, bool sendNotification)
{
    if (buffer == nullptr)
        return;

    if (preallocatedLength != 0)
    {
        const int n = juce::jmin (buffer->size, preallocatedLength);

        // The storage is what readers see: fill it under the write side too.
        const ReadWriteSpinLock::ScopedWriteLock sl (getDataLock());

        if (n > 0)
            juce::FloatVectorOperations::copy (preallocatedData->getWritePointer(), buffer->getReadPointer(), n);

        dataBuffer->referTo (preallocatedData.get(), 0, n);
    }
    else
    {
        // Always wait for the write side: a second thread replacing the buffer at
        // the same time must not exchange pointers under a reader.
        const ReadWriteSpinLock::ScopedWriteLock sl (getDataLock());
        std::swap (buffer, dataBuffer);
    }

    // Sent after the write lock's scope has closed, since listeners read back through methods that
    // take the read side.
    if (sendNotification)
        sendRedirect();
}

// Switches between a fixed storage and a buffer of the pack's own, keeping the values that fit.
// With 16 sliders, a length of 128 leaves the count at 16 with room to grow, and a length of 8
// cuts it to 8. Zero or less returns to an own buffer.
void SliderPackData::setUsePreallocatedLength (int length)
{
    if (length == preallocatedLength)
        return;

    // Has to be set before swapBuffer is called below: at 0 that method exchanges the pointers
    // instead of copying into the storage being given up.
    preallocatedLength = juce::jmax (0, length);

    if (length <= 0)
    {
        VariantBuffer::Ptr ownCopy (new VariantBuffer (getNumSliders()));

        {
            const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
            if (ownCopy->size > 0)
                juce::FloatVectorOperations::copy (ownCopy->getWritePointer(), dataBuffer->getReadPointer(), ownCopy->size);
        }

        swapBuffer (ownCopy, true);
        preallocatedData = nullptr; // freed once the released buffer lets go of it
        return;
    }

    VariantBuffer::Ptr storage (new VariantBuffer (length));
    const int n = juce::jmin (getNumSliders(), length);

    {
        const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
        if (n > 0)
            juce::FloatVectorOperations::copy (storage->getWritePointer(), dataBuffer->getReadPointer(), n);
    }

    {
        // Re-point first, then let the previous storage go: nothing refers to
        // freed memory at any moment.
        const ReadWriteSpinLock::ScopedWriteLock sl (getDataLock());
        dataBuffer->referTo (storage.get(), 0, n);
        std::swap (preallocatedData, storage);
    }

    sendRedirect();
}

// An array is converted into a new buffer, but a VariantBuffer is taken over by reference, so
// without a preallocated storage the pack and the script value then share the same floats. Any
// other value changes nothing. No message is sent; a caller that needs one has to send it.
void SliderPackData::setFromVar (const juce::var& value)
{
    VariantBuffer::Ptr newBuffer;

    if (auto* array = value.getArray())
    {
        newBuffer = new VariantBuffer (array->size());

        for (int i = 0; i < array->size(); ++i)
        {
            auto v = (float) quor::parser_text::toDouble (array->getReference (i));
            newBuffer->getWritePointer()[i] = FloatSanitizers::sanitizeFloat (v);
        }

        newBuffer->buffer.setNotClear();
    }
    else if (auto* vb = VariantBuffer::fromVar (value))
    {
        newBuffer = vb;
    }

    if (newBuffer != nullptr)
        swapBuffer (newBuffer, false);
}

// The result says whether the pack has sliders afterwards, except that refused text gives false.
// Empty text, or text that decodes to less than one float, leaves the values as they are.
bool SliderPackData::fromBase64String (const juce::String& text)
{
    juce::MemoryBlock mb;

    if (text.isEmpty())
        return getNumSliders() > 0;

    const auto decoded = BoundedBase64::decode (text, mb, (size_t) maxSliders * sizeof (float));

    if (decoded.failed())
    {
        juce::Logger::writeToLog ("Slider pack: the data text was refused: " + decoded.getErrorMessage());
        return false;
    }

    if (mb.getSize() >= sizeof (float))
    {
        // Whole floats only: 10 decoded bytes give 2 sliders and the last 2 bytes are dropped.
        VariantBuffer::Ptr newBuffer (new VariantBuffer ((int) (mb.getSize() / sizeof (float))));
        std::memcpy (newBuffer->getWritePointer(), mb.getData(), (size_t) newBuffer->size * sizeof (float));
        FloatSanitizers::sanitizeArray (newBuffer->getWritePointer(), newBuffer->size);
        newBuffer->buffer.setNotClear();
        swapBuffer (newBuffer, true);
    }

    return getNumSliders() > 0;
}

juce::String SliderPackData::toBase64String() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    const int n = dataBuffer != nullptr ? dataBuffer->size : 0;
    juce::MemoryBlock mb (n > 0 ? dataBuffer->getReadPointer() : nullptr, (size_t) n * sizeof (float));
    return mb.toBase64Encoding();
}

// An upper limit below the lower one is raised to it, so (5, 2) becomes 5 to 5. Values already
// stored are not clamped to the new range.
void SliderPackData::setRange (double minValue, double maxValue, double newStepSize)
{
    rangeMin = minValue;
    rangeMax = juce::jmax (minValue, maxValue);
    stepSize = newStepSize;
}

void SliderPackData::setDisplayedIndex (int index)
{
    displayedIndex = index;
    getUpdater().sendDisplayIndexMessage ((float) index);
}

// The result refers to the live buffer, not to a copy, so writes through it reach the pack for as
// long as that buffer is in use.
juce::var SliderPackData::getDataArray() const
{
    return juce::var (dataBuffer.get());
}

// The pointer is only good until the buffer is replaced or re-pointed, so fetch it again after a
// redirect message.
const float* SliderPackData::getCachedData() const
{
    return dataBuffer != nullptr ? dataBuffer->getReadPointer() : nullptr;
}

// A listener remembers one pack, the last it was added to. The link is set before registering so
// that the first event already finds it.
void SliderPackData::addListener (Listener* l)
{
    l->connectedData = this;
    addEventListener (l);
}

void SliderPackData::removeListener (Listener* l)
{
    l->connectedData = nullptr;
    removeEventListener (l);
}

// Text that cannot be decoded, or that exceeds the size limit of maxSliders floats, gives an empty
// array.
juce::var SliderPackData::base64ToArray (const juce::String& text)
{
    juce::MemoryBlock mb;
    juce::Array<juce::var> result;

    if (BoundedBase64::decode (text, mb, (size_t) maxSliders * sizeof (float)).wasOk())
    {
        const auto* values = static_cast<const float*> (mb.getData());

        for (size_t i = 0; i < mb.getSize() / sizeof (float); ++i)
            result.add ((double) values[i]);
    }

    return result;
}

juce::String SliderPackData::arrayToBase64 (const juce::var& array)
{
    juce::Array<float> values;

    if (auto* a = array.getArray())
        for (const auto& v : *a)
            values.add ((float) quor::parser_text::toDouble (v));

    juce::MemoryBlock mb (values.begin(), (size_t) values.size() * sizeof (float));
    return mb.toBase64Encoding();
}

} // namespace quor
