#include "tools/platform/RegularFile.h"

#include <sys/stat.h>

namespace quor
{

bool RegularFile::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::Result RegularFile::read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::fail ("the file does not exist");

    if (! S_ISREG (info.st_mode))
        return juce::Result::fail ("not a regular file");

    const auto tooLarge = juce::Result::fail ("it is larger than " + juce::String (maxBytes) + " bytes");

    if ((juce::int64) info.st_size > maxBytes)
        return tooLarge;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail ("the file could not be read");

    // One byte past the cap tells a file that grew while it was read.
    bytes.reset();
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if ((juce::int64) bytes.getSize() > maxBytes)
        return tooLarge;

    return juce::Result::ok();
}

} // namespace quor
