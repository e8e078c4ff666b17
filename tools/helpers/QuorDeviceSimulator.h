#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor
{

/** The device type the interface is laid out for, process-wide: 0 "Desktop", 1 "iPad",
    2 "iPadAUv3", 3 "iPhone", 4 "iPhoneAUv3". The plug-in front end sets Desktop when it is
    built; the widgets' touch-and-hold timers only start on a mobile type (above 0), so in
    the plug-in they never start. Tests switch the type to exercise touch handling.

    Thread contract: one atomic int; any thread may read or set it.
*/
struct QuorDeviceSimulator
{
    enum DeviceType
    {
        Desktop = 0,
        iPad,
        iPadAUv3,
        iPhone,
        iPhoneAUv3,
        numDeviceTypes
    };

    static void setDeviceType (DeviceType newType) noexcept;
    static DeviceType getDeviceType() noexcept;

    /** Sets Desktop. */
    static void resetDeviceType() noexcept;

    /** True for every type above Desktop. */
    static bool isMobileDevice() noexcept;

    /** The type's name (-1: the current type); empty for any other value. */
    static juce::String getDeviceName (int type = -1);

    /** The current type's default interface size at (0, 0): 1024 x 768 (Desktop, iPad),
        1024 x 335 (iPadAUv3), 568 x 320 (iPhone), 568 x 172 (iPhoneAUv3). */
    static juce::Rectangle<int> getDisplayResolution();
};

} // namespace quor
