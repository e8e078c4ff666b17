#pragma once

#include "core/main_controller/ControlledObject.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/PooledUIUpdater.h"

#include <atomic>

namespace quor
{

/** Notices that the host stopped calling the audio callback (the plug-in is bypassed) and
    broadcasts true, then false once blocks arrive again. The host counts as silent after ten
    host-block durations without a block (116 ms for 512 samples at 44.1 kHz).

    Only works while bypassBroadcaster has listeners.

    Thread contract: onAudioCallback on the audio thread, timerCallback on the message thread
    (the controller's pooled updater); they share atomics only.
*/
class PluginBypassHandler : public PooledUIUpdater::SimpleTimer,
                            public ControlledObject
{
public:
    explicit PluginBypassHandler (MainController* mc);
    ~PluginBypassHandler() override { detachFromUpdater(); }

    /** Once per engine block. Audio thread, lock- and allocation-free. */
    void onAudioCallback() noexcept;

    // Both sides read the exact millisecond counter (a vDSO clock read): the approximate one
    // goes stale while nothing else asks for the time.

    void timerCallback() override;

    /** Ten host-block durations in whole milliseconds (rounded); 0 without a sample rate. */
    static int getBypassLimitMs (int hostBlockSize, double hostSampleRate) noexcept;

    bool isBypassed() const noexcept { return bypassed.load(); }

    /** true when the host stopped processing, false when it resumed. */
    LambdaBroadcaster<bool> bypassBroadcaster;

private:
    std::atomic<uint32_t> lastProcessedBlockMs { 0 };
    std::atomic<bool> bypassed { false };
    std::atomic<bool> reEnabled { false };
};

} // namespace quor
