#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quor
{

/** Creates one instance of the product: expands the embedded module tree and external files,
    installs the embedded user presets on the first run, constructs the front end with the
    pool streams, then loads the global settings with the sample check and applies the sample
    state. A resource that cannot be expanded is reported as an overlay message and in the
    console (the instance still works as far as its data allows). Message thread. */
juce::AudioProcessor* createPluginFilterBody();

/** Writes the embedded "UserPresets" tree into the product's "User Presets" folder, once:
    nothing happens when the folder exists. Failures go to the process log. */
void installEmbeddedUserPresets (const void* data, size_t numBytes);

} // namespace quor
