#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace quor
{

/** The time-stretching engine a looper voice's sample player can carry while the looper
    follows the host tempo.

    The engine the product names ("signalsmith") is not part of this build: the player
    renders its loop itself and only asks the engine for its configuration, so the engine
    here is the least interface the looper needs, with a stand-in behind
    createTimeStretchEngine.

    Thread contract: configure may allocate and runs on the message or loading thread under
    the main controller's audio lock; the getters are safe from the audio thread.
*/
class TimeStretchEngine
{
public:
    /** The engine chosen when none is named. */
    static constexpr const char* defaultEngineName = "signalsmith";

    virtual ~TimeStretchEngine() = default;

    virtual juce::String getName() const = 0;

    /** Prepares for the channel count and the rate of the source; does nothing when both
        are unchanged. Returns whether the engine was reconfigured. */
    virtual bool configure (int numChannels, double sourceSampleRate) = 0;

    virtual int getNumChannels() const noexcept = 0;
    virtual double getSourceSampleRate() const noexcept = 0;

    /** How often configure actually reconfigured the engine. */
    virtual int getNumConfigurations() const noexcept = 0;
};

/** The engine of that name, or the default engine for an empty name; null for a name no
    engine answers to. Allocates: never call it on the audio thread. */
std::unique_ptr<TimeStretchEngine> createTimeStretchEngine (const juce::String& name);

} // namespace quor
