#pragma once

#include <atomic>

namespace sigex { namespace Types { class DllBoundaryTempoSyncer; } }

namespace nodeflow
{

/** The voice state of the outermost node host, handed to every node in its prepare
    call: which thread renders all voices at once (0 for none), the voice being rendered
    (-1 for none), whether the host renders polyphonically, and the host's tempo relay
    for nodes that follow the tempo.

    Stand-in with the fields the hard-coded effects need until networks have theirs.
    Written by the host: the enabled flag and the relay before the node is prepared, the
    voice fields on the audio thread; nodes read it on the audio thread.
*/
class VoiceIndexHandler
{
public:
    explicit VoiceIndexHandler (bool isPolyphonic = false, sigex::Types::DllBoundaryTempoSyncer* relay = nullptr) noexcept
        : enabled (isPolyphonic ? 1 : 0), tempoSyncer (relay) {}

    bool isEnabled() const noexcept { return enabled != 0; }
    int getVoiceIndex() const noexcept { return voiceIndex.load(); }
    void setVoiceIndex (int index) noexcept { voiceIndex.store (index); }

    void setThreadRenderingAllVoices (int threadId) noexcept { allVoicesThread.store (threadId); }
    int getThreadRenderingAllVoices() const noexcept { return allVoicesThread.load(); }

    sigex::Types::DllBoundaryTempoSyncer* getTempoSyncer() const noexcept { return tempoSyncer; }

private:
    std::atomic<int> allVoicesThread { 0 };
    std::atomic<int> voiceIndex { -1 };
    const int enabled;
    sigex::Types::DllBoundaryTempoSyncer* const tempoSyncer;
};

} // namespace nodeflow
