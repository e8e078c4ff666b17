/*
 * Detects a stalled audio callback by comparing, on a timer, the clock with the time stamp the
 * audio thread left, and broadcasts changes only. The audio thread does not broadcast itself; it
 * leaves a flag for the timer.
 */
#include "PluginBypassHandler.h"

#include "core/main_controller/MainController.h"

namespace quor
{

PluginBypassHandler::PluginBypassHandler (MainController* mc)
    : SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr, false),
      ControlledObject (mc)
{
    start(); // registered once this handler stands (see SimpleTimer)
}

void PluginBypassHandler::onAudioCallback() noexcept
{
    if (bypassBroadcaster.getNumListeners() == 0)
        return;

    if (bypassed.exchange (false))
        reEnabled.store (true);

    lastProcessedBlockMs.store (juce::Time::getMillisecondCounter());
}

int PluginBypassHandler::getBypassLimitMs (int hostBlockSize, double hostSampleRate) noexcept
{
    if (hostSampleRate <= 0.0)
        return 0;

    // The factor is ten blocks times 1000 ms: 256 samples at 48 kHz give 53.3, rounded to 53.
    return juce::roundToInt ((double) hostBlockSize / hostSampleRate * 10000.0);
}

void PluginBypassHandler::timerCallback()
{
    if (bypassBroadcaster.getNumListeners() == 0)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    auto* mc = getMainController();

    if (mc == nullptr || mc->getHostSampleRate() <= 0.0)
        return;

    const auto limit = (uint32_t) getBypassLimitMs (mc->getHostBlockSize(), mc->getHostSampleRate());
    const auto silent = now - lastProcessedBlockMs.load() > limit;

    // The audio thread has already cleared bypassed, so the comparison below would see no change;
    // this flag is what gets the resume broadcast.
    if (reEnabled.exchange (false))
    {
        bypassed.store (false);
        bypassBroadcaster.sendMessage (juce::sendNotificationSync, false);
        return;
    }

    if (silent != bypassed.load())
    {
        bypassed.store (silent);
        bypassBroadcaster.sendMessage (juce::sendNotificationSync, silent);
    }
}

} // namespace quor
