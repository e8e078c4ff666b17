#include "scripting/debug/ScriptValueKinds.h"

namespace quor
{

// The sample buffer class is not part of this build yet; until it is, no value is a
// buffer. When it lands, test with a dynamic_cast to it here and nowhere else.
bool isBufferValue (const juce::var&)
{
    return false;
}

juce::String getBufferText (const juce::var&)
{
    return {};
}

} // namespace quor
