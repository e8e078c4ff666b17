#pragma once

#include "nodeflow/core/PolyVoiceRecords.h"

namespace nodeflow { class DspNetwork; }

namespace quor
{

/** The voice records of a module whose voices render a node network (the script
    synthesiser, the script envelope modulator, the polyphonic script effect): the
    records of nodeflow::PolyVoiceRecords driving the network. Events and resets go
    through the network's single-try entries, so a block during a rebuild loses them
    instead of waiting; a network that was never prepared only records its starts.

    Thread contract: as PolyVoiceRecords (the audio thread only).
*/
class NetworkVoiceList : public nodeflow::PolyVoiceRecords
{
public:
    using PolyVoiceRecords::dispatchEvent;
    using PolyVoiceRecords::recordVoiceStart;
    using PolyVoiceRecords::sendEvent;

    int recordVoiceStart (nodeflow::DspNetwork& network, int voiceIndex, const QuorEvent& noteOn) noexcept;
    void dispatchEvent (nodeflow::DspNetwork& network, const QuorEvent& e) noexcept;
    static void sendEvent (nodeflow::DspNetwork& network, const QuorEvent& e, int voiceIndex) noexcept;
};

} // namespace quor
