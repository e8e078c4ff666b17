#pragma once

#include "core/main_controller/TempoListener.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <array>
#include <atomic>

namespace sigex
{
namespace Types
{

/** The tempo relay of one node host (a network or a hard-coded effect): registered once
    with the main controller, it passes tempo, transport and resync on to the nodes that
    registered with it, so compiled nodes never talk to the controller themselves.

    A fixed table of 256 weak references; at most 255 listeners are counted and called. A
    listener added while 255 are counted goes into the last slot without being counted
    (never called) and the next addition replaces it there. Tempo and transport are passed
    on only when they change; a resync always.

    Thread contract: the callbacks come from the engine's clock (audio thread) and take
    the read side of the table lock; adding and removing (message thread, while nodes are
    set up or destroyed) take the write side. A new listener hears the current tempo and
    transport inside the write section, so the clock can never call it at the same time.
    The stored values are atomics: the controller's own first calls to a new relay run on
    the adding thread while the clock may already be calling.
    The owner unregisters the relay from the main controller before destroying it.

    It also carries the modulation output of the node host it belongs to: nodes that send a
    modulation value write it through getModulationOutput(). The host points it at its own
    output while it prepares (message or loading thread, under its write lock); the audio
    thread reads the pointer and writes the value, all through atomics.
*/
class DllBoundaryTempoSyncer : public quor::TempoListener
{
public:
    /** A modulation value sent by a node: the value and a flag that it is new. */
    struct ModulationOutput
    {
        std::atomic<int> changed { 0 };
        std::atomic<float> value { 0.0f };
    };

    static constexpr int numSlots = 256;
    static constexpr int maxCounted = numSlots - 1;

    DllBoundaryTempoSyncer() = default;
    ~DllBoundaryTempoSyncer() override;

    void tempoChanged (double newTempo) override;
    void onTransportChange (bool isPlaying, double ppqPosition) override;
    void onResync (double ppqPosition) override;

    /** Adds the listener once (a second add of the same one does nothing) and gives it
        the current tempo and transport. */
    void addTempoListener (quor::TempoListener* listener);

    /** Removes every entry of the listener (the last counted entry moves into its place). */
    void removeTempoListener (quor::TempoListener* listener);

    double getTempo() const noexcept { return tempo.load(); }
    bool isPlaying() const noexcept { return playing.load(); }
    double getPosition() const noexcept { return position.load(); }
    int getNumListeners() const noexcept { return numListeners.load(); }

    /** Where nodes write their modulation output; null until the host sets it. */
    void setModulationOutput (ModulationOutput* output) noexcept { modulationOutput.store (output); }
    ModulationOutput* getModulationOutput() const noexcept { return modulationOutput.load(); }

private:
    template <typename Function>
    void callEach (Function&& f);

    std::atomic<double> tempo { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<double> position { 0.0 };
    quor::ReadWriteSpinLock lock;
    std::array<juce::WeakReference<quor::TempoListener>, numSlots> listeners;
    std::atomic<int> numListeners { 0 };
    std::atomic<ModulationOutput*> modulationOutput { nullptr };

    JUCE_DECLARE_NON_COPYABLE (DllBoundaryTempoSyncer)
};

} // namespace Types
} // namespace sigex
