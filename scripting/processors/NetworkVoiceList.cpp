#include "scripting/processors/NetworkVoiceList.h"

#include "node_network/core/DspNetwork.h"

namespace quor
{

namespace
{
/** A node network as the records' target. */
struct NetworkTarget : public nodeflow::PolyVoiceRecords::Target
{
    explicit NetworkTarget (nodeflow::DspNetwork& n) noexcept : network (n) {}

    nodeflow::VoiceIndexHandler* getVoiceHandler() noexcept override { return network.getRootVoiceHandler(); }

    // Before its first preparation a network neither resets nor hears events; its voice
    // resetter may still be handed over meanwhile, without the lock a live network takes.
    bool canStartVoices() noexcept override { return network.isInitialised(); }

    void resetVoiceState() noexcept override { network.resetWithoutWaiting(); }
    void handleEvent (QuorEvent& e) noexcept override { network.handleEvent (e); }

    nodeflow::DspNetwork& network;
};
} // namespace

void NetworkVoiceList::sendEvent (nodeflow::DspNetwork& network, const QuorEvent& e, int voiceIndex) noexcept
{
    NetworkTarget t (network);
    PolyVoiceRecords::sendEvent (t, e, voiceIndex);
}

int NetworkVoiceList::recordVoiceStart (nodeflow::DspNetwork& network, int voiceIndex, const QuorEvent& noteOn) noexcept
{
    NetworkTarget t (network);
    return PolyVoiceRecords::recordVoiceStart (t, voiceIndex, noteOn);
}

void NetworkVoiceList::dispatchEvent (nodeflow::DspNetwork& network, const QuorEvent& e) noexcept
{
    NetworkTarget t (network);
    PolyVoiceRecords::dispatchEvent (t, e);
}

} // namespace quor
