#pragma once

#include "tools/sampler_options/ReleaseStartOptions.h"

#include <juce_core/juce_core.h>

namespace quor
{

/** What the streaming layer reports to the engine's debug log. The layer sits below the
    engine, so the engine hands in an implementation; a null logger reports nothing.

    Thread contract: logFailure and checkSampleData are called on the audio thread and must
    neither allocate nor block; logMessage is called from the loading and message threads.
*/
class StreamingLogger
{
public:
    enum LocationCode
    {
        VoiceRendering = 10,
        VoiceStart = 30
    };

    virtual ~StreamingLogger() = default;

    virtual void logMessage (const juce::String& message) = 0;

    /** A failed condition at a location of the audio path (lock-free). */
    virtual void logFailure (int locationCode) noexcept = 0;

    /** Checks rendered samples (values above 32 or not finite are logged); true when clean. */
    virtual bool checkSampleData (int locationCode, int channel, const float* data, int numSamples) noexcept = 0;
};

namespace StreamingHelpers
{

/** The release-start options one sample map shares with all its sounds (reference-counted,
    so the map can replace them while sounds keep the set they were given). */
struct SharedReleaseStartOptions : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<SharedReleaseStartOptions>;
    ReleaseStartOptions options;
};

} // namespace StreamingHelpers

} // namespace quor
