#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace quor
{

/** Hears the host's transport through the main controller. Every callback has an empty
    default. Registered as a tempo listener it hears tempo, transport, resync and signature
    changes; as a musical-position listener, beats and grid steps.

    Thread contract: callbacks arrive on the audio thread (inside the engine block, which
    holds the audio lock), except the initial calls of addTempoListener, which run on the
    adding thread. Listeners may die without unregistering: the lists hold weak references.
*/
class TempoListener
{
public:
    virtual ~TempoListener();

    virtual void tempoChanged (double /*newTempo*/) {}
    virtual void onTransportChange (bool /*isPlaying*/, double /*ppqPosition*/) {}
    virtual void onResync (double /*ppqPosition*/) {}
    virtual void onBeatChange (int /*beatIndex*/, bool /*isNewBar*/) {}
    virtual void onGridChange (int /*gridIndex*/, uint16_t /*timestamp*/, bool /*firstGridEventInPlayback*/) {}
    virtual void onSignatureChange (int /*numerator*/, int /*denominator*/) {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (TempoListener)
};

} // namespace quor
