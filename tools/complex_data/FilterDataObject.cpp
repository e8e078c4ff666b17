/*
 * Keeps a table of filters with their last coefficients and refills it when its own event channel
 * delivers a display index. addBroadcaster fills a slot under the write lock and posts an event;
 * the delivery comes back through onComplexDataEvent, which asks the filters for their sets, and
 * getCoefficients hands out copies.
 */
#include "FilterDataObject.h"

#include <cstring>

namespace quor
{

bool FilterDataObject::CoefficientSet::isZero() const noexcept
{
    // Compared as bits, so -0.0f, whose sign bit is set, counts as a value.
    for (auto c : coefficients.coefficients)
    {
        uint32_t bits;
        std::memcpy (&bits, &c, sizeof (bits));

        if (bits != 0)
            return false;
    }

    return numStages == 0 && customContext == nullptr && customResponse == nullptr;
}

FilterDataObject::FilterDataObject()
{
    // Registering during construction gives the object slot 0, which the removal of another
    // listener does not refill, so later listeners find fresh sets.
    getUpdater().addEventListener (this);
}

FilterDataObject::~FilterDataObject()
{
    // Waits for a delivery running on another thread, as sends hold updaterLock, so no refresh can
    // touch the entries cleared below.
    getUpdater().removeEventListener (this);

    for (auto& e : entries)
        e = {};

    numEntries = 0;
    masterReference.clear();
}

int FilterDataObject::indexOfUnlocked (const Broadcaster* b) const
{
    for (int i = 0; i < numEntries; ++i)
        if (entries[i].broadcaster.get() == b)
            return i;

    return -1;
}

int FilterDataObject::indexOf (const Broadcaster* b) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return indexOfUnlocked (b);
}

int FilterDataObject::indexOfWithoutWaiting (const Broadcaster* b) const noexcept
{
    const ReadWriteSpinLock::ScopedTryReadLock sl (getDataLock());
    return sl.ok() ? indexOfUnlocked (b) : -1;
}

bool FilterDataObject::addBroadcaster (Broadcaster* b, ComplexDataUIBase* data)
{
    auto* fd = dynamic_cast<FilterDataObject*> (data);

    if (fd == nullptr || b == nullptr || fd->indexOf (b) != -1)
        return false;

    int newIndex;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl (fd->getDataLock());

        // The last slot is written but never counted, so at most 255 entries count.
        fd->entries[fd->numEntries] = { b, {} };
        fd->numEntries = juce::jmin (fd->numEntries + 1, maxEntries - 1);
        newIndex = fd->numEntries - 1;
    }

    // Until this event is delivered, the new entry reads as a zero set.
    fd->getUpdater().sendDisplayIndexMessage ((float) newIndex);
    return true;
}

bool FilterDataObject::removeBroadcaster (Broadcaster* b, ComplexDataUIBase* data)
{
    auto* fd = dynamic_cast<FilterDataObject*> (data);

    if (fd == nullptr)
        return false;

    const ReadWriteSpinLock::ScopedWriteLock sl (fd->getDataLock());
    const int index = fd->indexOfUnlocked (b);

    if (index == -1)
        return false;

    const int last = fd->numEntries - 1;
    // Indexes are not stable: removing A from A, B, C leaves C, B, and C moves from 2 to 0.
    fd->entries[index] = fd->entries[last];
    fd->entries[last] = {};
    fd->numEntries = last;
    return true;
}

int FilterDataObject::getNumCoefficients() const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());
    return numEntries;
}

FilterDataObject::CoefficientSet FilterDataObject::getCoefficients (int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());

    if (juce::isPositiveAndBelow (index, numEntries))
        return entries[index].set;

    return {};
}

void FilterDataObject::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // Content events need no refresh of their own, since the channel sends a display index right
    // after them.
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        return;

    const ReadWriteSpinLock::ScopedReadLock sl (getDataLock());

    for (int i = 0; i < numEntries; ++i)
        if (auto* b = entries[i].broadcaster.get(); b != nullptr && b->providesCoefficients())
            entries[i].set = b->getApproximateCoefficients();
}

} // namespace quor
