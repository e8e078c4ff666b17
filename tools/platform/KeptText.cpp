#include "tools/platform/KeptText.h"

#include "tools/platform/OutsideData.h"
#include "tools/text/Utf8.h"

#include <limits>

namespace quor::outside_data
{

juce::String toKeptText (const void* data, size_t numBytes)
{
    juce::String text;

    if (numBytes == 0 || toText (data, numBytes, text).wasOk())
        return text;

    const auto* bytes = static_cast<const char*> (data);

    // JUCE's readers take a size in an int; a larger text is read as the bytes it holds.
    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return utf8::toTextReplacingInvalid (bytes, numBytes);

    const auto size = (int) numBytes;

    if (size > 1 && juce::CharPointer_UTF8::isValidString (bytes, size))
    {
        const auto bom = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes) ? 3 : 0;
        return utf8::toTextReplacingInvalid (bytes + bom, (size_t) (size - bom));
    }

    return juce::String::createStringFromData (bytes, size);
}

juce::String loadKeptText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) ? toKeptText (bytes.getData(), bytes.getSize()) : juce::String();
}

} // namespace quor::outside_data
