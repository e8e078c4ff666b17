#pragma once

// Scratch folders of their own for programs that run side by side: tests, fuzz programs and
// benches. Header-only, so a fuzz program (which links instrumented copies of the areas, or
// none) can use it as a test can.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace quor
{

/** Creates a new, empty folder in the parent (by default the system's temporary folder) named
    after the prefix, this process, a counter and a random part. mkdir claims the name and fails
    when it is taken, so programs that run at once (CTest starts a process per test, and runs a
    fuzz target's replay and libFuzzer programs side by side) never share or delete each other's
    folders. Returns juce::File() when the parent cannot hold a new folder.

    Thread contract: any thread.
*/
inline juce::File claimUniqueFolder (const juce::String& prefix,
                                     const juce::File& parent = juce::File::getSpecialLocation (juce::File::tempDirectory))
{
    static std::atomic<int> counter { 0 };
    parent.createDirectory();

    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto name = prefix + "_" + juce::String ((int) ::getpid()) + "_" + juce::String (counter++)
                          + "_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
        const auto folder = parent.getChildFile (name);

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return folder;

        if (errno != EEXIST)
            return {};
    }

    return {};
}

/** claimUniqueFolder, throwing std::runtime_error when no folder can be made: a program that
    cannot have a folder of its own stops rather than write anywhere else. */
inline juce::File claimUniqueFolderOrThrow (const juce::String& prefix)
{
    auto folder = claimUniqueFolder (prefix);

    if (folder == juce::File())
        throw std::runtime_error ("cannot make a folder of its own in the temporary folder for " + prefix.toStdString());

    return folder;
}

/** A folder claimed with claimUniqueFolderOrThrow that is removed, with everything in it, when
    this ends: it removes only the folder it claimed. */
class ScopedUniqueFolder
{
public:
    explicit ScopedUniqueFolder (const juce::String& prefix) : folder (claimUniqueFolderOrThrow (prefix)) {}

    ~ScopedUniqueFolder() { folder.deleteRecursively(); }

    ScopedUniqueFolder (const ScopedUniqueFolder&) = delete;
    ScopedUniqueFolder& operator= (const ScopedUniqueFolder&) = delete;

    /** The folder, which exists until this ends. */
    const juce::File& get() const noexcept { return folder; }

    juce::File getChildFile (const juce::String& path) const { return folder.getChildFile (path); }

private:
    const juce::File folder;
};

} // namespace quor
