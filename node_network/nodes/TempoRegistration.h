#pragma once

#include "core/main_controller/DllBoundaryTempoSyncer.h"
#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/core/VoiceIndexHandler.h"

namespace nodeflow
{

/** A clock-driven node's place in its network's tempo relay: at the first preparation that
    hands over a relay (with the voice handler of the specs) the node's listener joins it
    once, and hears the current tempo and transport at once; later preparations change
    nothing. The relay is held weakly, so a node that outlives its network (a script may
    keep one) never reaches a destroyed relay; destruction takes the listener off it.

    Thread contract: prepare and destruction on the thread that prepares or destroys the
    network (the relay's write lock guards its table). */
class TempoRegistration
{
public:
    explicit TempoRegistration (quor::TempoListener& l) noexcept : listener (l) {}

    ~TempoRegistration() { unregister(); }

    /** Takes the listener off the relay. A node calls it first in its destructor, before its
        members go, so no relay callback meets a half-destroyed node. */
    void unregister()
    {
        if (auto* s = getSyncer())
            s->removeTempoListener (&listener);

        syncer = nullptr;
    }

    void prepare (const PlaybackSpecs& specs)
    {
        if (syncer.get() != nullptr || specs.voiceIndex == nullptr)
            return;

        if (auto* s = specs.voiceIndex->getTempoSyncer())
        {
            syncer = s;
            s->addTempoListener (&listener);
        }
    }

    sigex::Types::DllBoundaryTempoSyncer* getSyncer() const noexcept
    {
        return static_cast<sigex::Types::DllBoundaryTempoSyncer*> (syncer.get());
    }

private:
    quor::TempoListener& listener;
    juce::WeakReference<quor::TempoListener> syncer;

    JUCE_DECLARE_NON_COPYABLE (TempoRegistration)
};

} // namespace nodeflow
