/*
 * Holds the simulated device type in one process-wide atomic, from which the mobile test, the
 * current name and the interface size are all answered.
 */
#include "QuorDeviceSimulator.h"

#include <atomic>

namespace quor
{
namespace
{
std::atomic<int>& currentType()
{
    // A function-local static is initialised on first use, and thread-safely, so even a call
    // during static initialisation finds Desktop.
    static std::atomic<int> type { QuorDeviceSimulator::Desktop };
    return type;
}
} // namespace

void QuorDeviceSimulator::setDeviceType (DeviceType newType) noexcept { currentType().store ((int) newType); }
QuorDeviceSimulator::DeviceType QuorDeviceSimulator::getDeviceType() noexcept { return (DeviceType) currentType().load(); }
void QuorDeviceSimulator::resetDeviceType() noexcept { setDeviceType (Desktop); }
// Relies on Desktop being the lowest enumerator.
bool QuorDeviceSimulator::isMobileDevice() noexcept { return currentType().load() > Desktop; }

juce::String QuorDeviceSimulator::getDeviceName (int type)
{
    // Loaded once into the parameter, so a change from another thread cannot affect the switch
    // halfway.
    if (type == -1)
        type = currentType().load();

    switch (type)
    {
        case Desktop:    return "Desktop";
        case iPad:       return "iPad";
        case iPadAUv3:   return "iPadAUv3";
        case iPhone:     return "iPhone";
        case iPhoneAUv3: return "iPhoneAUv3";
        default:         return {};
    }
}

juce::Rectangle<int> QuorDeviceSimulator::getDisplayResolution()
{
    switch (currentType().load())
    {
        case Desktop:
        case iPad:       return { 0, 0, 1024, 768 };
        case iPadAUv3:   return { 0, 0, 1024, 335 };
        case iPhone:     return { 0, 0, 568, 320 };
        case iPhoneAUv3: return { 0, 0, 568, 172 };
        // Reached for a stored value that names no device, such as numDeviceTypes; the rectangle
        // is then empty.
        default:         return {};
    }
}

} // namespace quor
