/*
 * Loads a script file in one piece and turns its bytes into text only after every check has
 * passed. Each refusal of the loader becomes a message that starts with the file's name without
 * its folder; the NUL and UTF-8 checks then run on the loaded bytes.
 */
#include "scripting_base/engine/ScriptTextFile.h"
#include "tools/platform/RegularFile.h"
#include "tools/text/Utf8.h"

#include <cstring>

namespace quor
{

bool ScriptTextFile::isValidUtf8 (const char* data, size_t numBytes)
{
    // The shared strict check, and no NUL: the engine would read the text only up to it.
    return (numBytes == 0 || std::memchr (data, 0, numBytes) == nullptr) && utf8::isValid (data, numBytes);
}

juce::Result ScriptTextFile::read (const juce::File& file, juce::String& text)
{
    // Cleared before the first check, so an early refusal can't leave the caller with the text of
    // a previous read.
    text = {};
    const auto name = file.getFileName();
    juce::MemoryBlock bytes;

    switch (const auto refusal = RegularFile::load (file, (juce::int64) maxBytes, bytes))
    {
        case RegularFile::Refusal::missing:    return juce::Result::fail (name + ": not found");
        case RegularFile::Refusal::notRegular: return juce::Result::fail (name + ": not a regular file");
        case RegularFile::Refusal::tooLarge:   return juce::Result::fail (name + ": larger than 16 MB");
        case RegularFile::Refusal::unreadable: return juce::Result::fail (name + ": cannot be read");
        case RegularFile::Refusal::linkLoop:
        case RegularFile::Refusal::danglingLink: return juce::Result::fail (name + ": " + RegularFile::describe (refusal, 0));
        case RegularFile::Refusal::none:       break;
    }

    const auto* data = static_cast<const char*> (bytes.getData());

    // Tested apart from the decoding because a NUL byte is valid UTF-8; a file with both faults is
    // reported for the NUL.
    if (bytes.getSize() > 0 && std::memchr (data, 0, bytes.getSize()) != nullptr)
        return juce::Result::fail (name + ": holds a NUL byte");

    if (utf8::toText (data, bytes.getSize(), text).failed())
        return juce::Result::fail (name + ": not valid UTF-8");

    return juce::Result::ok();
}

} // namespace quor
