#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The float sample buffer is the one value kind that is an object but reads as
    "Buffer" in the script tools. These two functions are the only place that knows
    its class, so the tools and the engine test for it in one way. */
bool isBufferValue (const juce::var& value);

/** The buffer's description ("Buffer (size: ...)"); empty for other values. */
juce::String getBufferText (const juce::var& value);

} // namespace quor
