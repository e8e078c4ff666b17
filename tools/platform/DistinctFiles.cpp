#include "tools/platform/DistinctFiles.h"

#include <sys/stat.h>

namespace quor::distinct_files
{

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat infoA {}, infoB {};
    const bool existsA = ::stat (a.getFullPathName().toRawUTF8(), &infoA) == 0;
    const bool existsB = ::stat (b.getFullPathName().toRawUTF8(), &infoB) == 0;

    if (existsA && existsB)
        return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;

    return ! existsA && ! existsB && a.getFullPathName() == b.getFullPathName();
}

juce::Result checkOutput (const NamedFile& output, const std::vector<NamedFile>& others)
{
    if (output.file == juce::File())
        return juce::Result::ok();

    for (const auto& other : others)
        if (other.file != juce::File() && isSameFile (output.file, other.file))
            return juce::Result::fail (output.argument + " is the same file as " + other.argument + " (" + output.file.getFullPathName() + ")");

    return juce::Result::ok();
}

} // namespace quor::distinct_files
