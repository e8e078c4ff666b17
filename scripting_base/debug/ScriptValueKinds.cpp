/*
 * Hands both questions to VariantBuffer, so callers of the header need not include the buffer's
 * class themselves.
 */
#include "scripting_base/debug/ScriptValueKinds.h"

#include "tools/complex_data/VariantBuffer.h"

namespace quor
{

bool isBufferValue (const juce::var& value)
{
    return VariantBuffer::isBuffer (value);
}

juce::String getBufferText (const juce::var& value)
{
    if (auto* b = VariantBuffer::fromVar (value))
        return b->toString();

    return {};
}

} // namespace quor
