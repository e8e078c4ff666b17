#include "nodeflow/core/RuntimeTargetConnection.h"

#include <juce_core/juce_core.h>

namespace nodeflow
{

int32_t getRuntimeHash (const char* utf8Text)
{
    uint32_t h = 0;

    for (auto t = juce::CharPointer_UTF8 (utf8Text); ! t.isEmpty();)
        h = h * 31u + (uint32_t) t.getAndAdvance();

    return (int32_t) h;
}

} // namespace nodeflow
