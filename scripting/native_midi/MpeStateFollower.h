#pragma once

#include "core/main_controller/automation/MPEData.h"

#include <atomic>

namespace quor
{

class MainController;

/** Follows the main controller's MPE mode for a native MIDI processor: registered with the
    controller's MPE data, it stores each reported state (and the current one at once).
    It unregisters when destroyed.

    Threads: followMpeState and destruction on the message or loading thread; the state is
    an atomic that the MPE data writes (on the thread that switches MPE) and the audio
    thread reads.
*/
class MpeStateFollower : public MPEData::Listener
{
public:
    MpeStateFollower() = default;
    ~MpeStateFollower() override;

    /** Registers with the controller's MPE data and takes its current state. */
    void followMpeState (MainController* mc);

    bool isMpeEnabled() const noexcept { return mpeEnabled.load(); }

    void mpeEnabledChanged (bool enabled) override { mpeEnabled.store (enabled); }
    void modulatorConnectionChanged (MPEData::Modulator*, bool) override {}
    void mpeDataRestored() override {}

private:
    MPEData* mpeData = nullptr;
    std::atomic<bool> mpeEnabled { false };
};

} // namespace quor
