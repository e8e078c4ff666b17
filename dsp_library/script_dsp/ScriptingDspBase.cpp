/*
 * Keeps the modules' parameter names in a fixed table of pointers filled once at construction, and
 * holds the text copy and sample cleaning that modules share.
 */
#include "dsp_library/script_dsp/ScriptingDspBase.h"

#include "tools/helpers/FloatSanitizers.h"

#include <cstring>

namespace quor::ScriptingDsp
{

ModuleWithNamedParameters::ModuleWithNamedParameters (std::initializer_list<const char*> parameterNames)
{
    jassert ((int) parameterNames.size() <= maxNames);

    for (const auto* n : parameterNames)
        if (numNames < maxNames)
            names[numNames++] = n;
}

void ModuleWithNamedParameters::getConstantId (int index, char* name, int& size) const
{
    // An index outside the table leaves both the buffer and size as the caller set them.
    if (juce::isPositiveAndBelow (index, numNames))
        copyTextToBuffer (names[index], name, size);
}

void copyTextToBuffer (const char* text, char* buffer, int& size) noexcept
{
    if (buffer == nullptr || size <= 0)
    {
        size = 0;
        return;
    }

    // One byte is kept for the terminator: with a capacity of 4, "Gain" is cut to "Gai" and size
    // becomes 3.
    const auto length = juce::jmin ((int) std::strlen (text), size - 1);
    std::memcpy (buffer, text, (size_t) length);
    buffer[length] = 0;
    size = length;
}

void sanitiseChannels (float** data, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        FloatSanitizers::sanitizeArray (data[c], numSamples);
}

} // namespace quor::ScriptingDsp
