#pragma once

#include "nodeflow/core/VoiceResetter.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <atomic>
#include <cstdint>

namespace sigex { namespace Types { class DllBoundaryTempoSyncer; } }
namespace nodeflow::routing { struct EventDataStorage; }

namespace nodeflow
{

/** The voice state of the outermost node host (a network, or a hard-coded effect), handed
    to every node in its prepare call through PlaybackSpecs::voiceIndex:

    - the voice being rendered (-1 for none), set by a polyphonic host around each voice;
    - the thread it serves "for all voices" (0 for none): while a thread is marked, a node
      called on that thread acts on every voice at once (a parameter value set from the
      interface must reach all voices, not the one the audio thread renders);
    - whether the host renders polyphonically (fixed at construction);
    - the object that ends voices (a weak reference), asked by the voice manager node;
    - the host's tempo relay, for nodes that follow the tempo;
    - the event-data storage of the controller's global routing manager (null without
      one), for the nodes that write and read per-event values.

    Nested networks all point to the handler of the outermost one.

    Thread contract: the voice index is written and read on the audio thread; the served
    thread is written by the thread that sends a parameter value (ScopedAllVoiceSetter)
    and read on any thread. Both are atomics. The voice resetter is set on the message
    thread while no audio thread reads it (the network takes its holder's write lock for
    it); voice resets run on the audio thread and take no lock.
*/
class VoiceIndexHandler
{
public:
    explicit VoiceIndexHandler (bool isPolyphonic = false, sigex::Types::DllBoundaryTempoSyncer* relay = nullptr) noexcept
        : enabled (isPolyphonic ? 1 : 0), tempoSyncer (relay) {}

    bool isEnabled() const noexcept { return enabled != 0; }

    /** The voice a polyphonic host renders now; -1 between voices. */
    int getVoiceIndex() const noexcept { return voiceIndex.load(); }
    void setVoiceIndex (int index) noexcept { voiceIndex.store (index); }

    /** The thread marked as acting on all voices (a ReadWriteSpinLock thread id), 0 for none. */
    int32_t getThreadServed() const noexcept { return threadServed.load(); }
    void setThreadServed (int32_t threadId) noexcept { threadServed.store (threadId); }

    /** The voice a node on the calling thread acts on:
        - on the thread marked as serving all voices: -1 in a polyphonic host (all voices),
          0 in a monophonic one;
        - elsewhere: the rendered voice in a polyphonic host, 0 in a monophonic one. */
    int getCurrentVoice() const noexcept
    {
        const auto served = threadServed.load();

        if (served != 0 && served == quor::ReadWriteSpinLock::currentThreadId())
            return -enabled;

        return voiceIndex.load() * enabled;
    }

    /** The voice a node with this (possibly null) handler acts on; -1 without a handler. */
    static int getCurrentVoice (const VoiceIndexHandler* handler) noexcept
    {
        return handler != nullptr ? handler->getCurrentVoice() : -1;
    }

    /** Marks the calling thread as serving all voices for the scope and restores the
        previous mark afterwards. A null handler does nothing. */
    struct ScopedAllVoiceSetter
    {
        explicit ScopedAllVoiceSetter (VoiceIndexHandler* h) noexcept
            : handler (h), previous (h != nullptr ? h->getThreadServed() : 0)
        {
            if (handler != nullptr)
                handler->setThreadServed (quor::ReadWriteSpinLock::currentThreadId());
        }

        ~ScopedAllVoiceSetter() noexcept
        {
            if (handler != nullptr)
                handler->setThreadServed (previous);
        }

        ScopedAllVoiceSetter (const ScopedAllVoiceSetter&) = delete;
        ScopedAllVoiceSetter& operator= (const ScopedAllVoiceSetter&) = delete;

        VoiceIndexHandler* const handler;
        const int32_t previous;
    };

    /** The object that ends voices; set on the message thread while no audio runs the host. */
    void setVoiceResetter (sigex::Types::VoiceResetter* resetter) { voiceResetter = resetter; }
    sigex::Types::VoiceResetter* getVoiceResetter() const noexcept { return voiceResetter.get(); }

    /** Asks the voice resetter to end the current voice (getCurrentVoice). Nothing happens
        without a live resetter, for "all voices" (-1) or when the resetter is already
        ending that voice. Audio thread; no lock, no allocation. */
    void sendVoiceResetMessage() const
    {
        auto* resetter = voiceResetter.get();

        if (resetter == nullptr)
            return;

        const auto voice = getCurrentVoice();

        if (voice == -1 || voice == resetter->resetVoiceIndex)
            return;

        resetter->resetVoices (false, voice);
    }

    sigex::Types::DllBoundaryTempoSyncer* getTempoSyncer() const noexcept { return tempoSyncer; }

    /** Set by the host on the message thread before its nodes are prepared; the host keeps
        the routing manager that owns the storage alive while it is set. */
    void setEventStorage (routing::EventDataStorage* storage) noexcept { eventStorage = storage; }
    routing::EventDataStorage* getEventStorage() const noexcept { return eventStorage; }

private:
    std::atomic<int32_t> threadServed { 0 };
    std::atomic<int> voiceIndex { -1 };
    const int enabled;
    juce::WeakReference<sigex::Types::VoiceResetter> voiceResetter;
    sigex::Types::DllBoundaryTempoSyncer* const tempoSyncer;
    routing::EventDataStorage* eventStorage = nullptr;
};

} // namespace nodeflow
