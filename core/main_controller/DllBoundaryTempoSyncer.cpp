/*
 * Keeps the last tempo, play state and position in atomics and forwards changes to a table of
 * weakly held listeners. Counted entries sit at the front of the table; callbacks walk them under
 * the read lock, while adding and removing rearrange them under the write lock.
 */
#include "core/main_controller/DllBoundaryTempoSyncer.h"

namespace sigex
{
namespace Types
{

DllBoundaryTempoSyncer::~DllBoundaryTempoSyncer()
{
    const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);

    for (auto& l : listeners)
        l = nullptr;

    numListeners.store (0);
}

template <typename Function>
void DllBoundaryTempoSyncer::callEach (Function&& f)
{
    const quor::ReadWriteSpinLock::ScopedReadLock sl (lock);
    const int n = numListeners.load();

    for (int i = 0; i < n; ++i)
        if (auto* l = listeners[(size_t) i].get())
            f (*l);
}

void DllBoundaryTempoSyncer::tempoChanged (double newTempo)
{
    if (newTempo == tempo.load())
        return;

    // Stored before the calls: a listener added in between starts with the new tempo, where the
    // reverse order could leave it with the old one.
    tempo.store (newTempo);
    callEach ([newTempo] (quor::TempoListener& l) { l.tempoChanged (newTempo); });
}

void DllBoundaryTempoSyncer::onTransportChange (bool isPlaying, double ppqPosition)
{
    if (isPlaying == playing.load() && ppqPosition == position.load())
        return;

    playing.store (isPlaying);
    position.store (ppqPosition);
    callEach ([isPlaying, ppqPosition] (quor::TempoListener& l) { l.onTransportChange (isPlaying, ppqPosition); });
}

void DllBoundaryTempoSyncer::onResync (double ppqPosition)
{
    // A later transport change with this same position and an unchanged play state is therefore
    // not forwarded.
    position.store (ppqPosition);
    callEach ([ppqPosition] (quor::TempoListener& l) { l.onResync (ppqPosition); });
}

void DllBoundaryTempoSyncer::addTempoListener (quor::TempoListener* listener)
{
    if (listener == nullptr)
        return;

    const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
    const int n = numListeners.load();

    for (int i = 0; i < n; ++i)
        if (listeners[(size_t) i].get() == listener)
            return;

    if (n < maxCounted)
    {
        listeners[(size_t) n] = listener;
        numListeners.store (n + 1);
    }
    else
    {
        listeners[(size_t) maxCounted] = listener; // kept but never called

        return;
    }

    // Inside the write section: the clock's callbacks wait, so these first calls never
    // overlap one of theirs.
    listener->tempoChanged (tempo.load());
    listener->onTransportChange (playing.load(), position.load());
}

void DllBoundaryTempoSyncer::removeTempoListener (quor::TempoListener* listener)
{
    const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
    int n = numListeners.load();

    for (int i = n; --i >= 0;)
    {
        if (listeners[(size_t) i].get() == listener)
        {
            // With A, B and C counted, removing A moves C to slot 0, clears slot 2 and leaves two.
            // Walking downwards means the entry moved in has already been checked.
            listeners[(size_t) i] = listeners[(size_t) (n - 1)];
            listeners[(size_t) (n - 1)] = nullptr;
            --n;
        }
    }

    // The last slot lies outside the counted range, so the loop above does not reach it.
    if (listeners[(size_t) maxCounted].get() == listener)
        listeners[(size_t) maxCounted] = nullptr;

    numListeners.store (n);
}

} // namespace Types
} // namespace sigex
