#include "scripting/engine/ScriptTextFile.h"

#include <cstring>
#include <sys/stat.h>

namespace quor
{

bool ScriptTextFile::isValidUtf8 (const char* data, size_t numBytes)
{
    auto* p = reinterpret_cast<const uint8_t*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto c = p[i];

        if (c == 0)
            return false;

        int extra = 0;
        uint32_t minimum = 0;

        if (c < 0x80)        { ++i; continue; }
        else if ((c & 0xe0) == 0xc0) { extra = 1; minimum = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; minimum = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; minimum = 0x10000; }
        else return false;

        if (i + (size_t) extra >= numBytes)
            return false;

        uint32_t code = c & (0x3f >> extra);

        for (int k = 1; k <= extra; ++k)
        {
            const auto b = p[i + (size_t) k];

            if ((b & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (b & 0x3f);
        }

        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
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
