#include "scripting/engine/ScriptTextFile.h"
#include "tools/text/Utf8.h"

#include <cstring>
#include <sys/stat.h>

namespace quor
{

bool ScriptTextFile::isValidUtf8 (const char* data, size_t numBytes)
{
    // The shared strict check, and no NUL: the engine would read the text only up to it.
    return std::memchr (data, 0, numBytes) == nullptr && utf8::isValid (data, numBytes);
}

juce::Result ScriptTextFile::read (const juce::File& file, juce::String& text)
{
    text = {};
    const auto name = file.getFileName();
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::fail (name + ": not found");

    if (! S_ISREG (info.st_mode))
        return juce::Result::fail (name + ": not a regular file");

    if ((size_t) info.st_size > maxBytes)
        return juce::Result::fail (name + ": larger than 16 MB");

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail (name + ": cannot be read");

    // Read in blocks and stop at the limit: the file may grow while it is read.
    juce::MemoryBlock bytes;
    char buffer[8192];

    for (;;)
    {
        const auto n = in.read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        if (bytes.getSize() + (size_t) n > maxBytes)
            return juce::Result::fail (name + ": larger than 16 MB");

        bytes.append (buffer, (size_t) n);
    }

    const auto* data = static_cast<const char*> (bytes.getData());

    if (std::memchr (data, 0, bytes.getSize()) != nullptr)
        return juce::Result::fail (name + ": holds a NUL byte");

    if (! isValidUtf8 (data, bytes.getSize()))
        return juce::Result::fail (name + ": not valid UTF-8");

    text = juce::String::fromUTF8 (data, (int) bytes.getSize());
    return juce::Result::ok();
}

} // namespace quor
