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

/** Registers, once per process, what every instance needs before its main controller and
    module tree are built: the module and script types, the product's compiled nodes, the
    documentation cache codec, the floating-tile options and the web transfer. Programs that
    build front ends from other module trees (quor-studio) call it first. Message thread. */
void registerEngineTypes();

/** Writes the embedded "UserPresets" tree into the product's "User Presets" folder, once:
    nothing happens when the folder exists. Failures go to the process log. */
void installEmbeddedUserPresets (const void* data, size_t numBytes);

} // namespace quor
