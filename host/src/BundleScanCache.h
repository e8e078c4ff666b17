#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quor::host
{

/** The descriptions of scanned VST3 bundles, kept as a DAW keeps its plug-in list: JUCE's
    scan creates, initialises and destroys a whole instance to count the buses, so scanning
    before every insert would build each instance twice. An entry holds while the bundle's
    library (Contents/x86_64-linux/<name>.so) keeps the size and modification time it had
    when its scan began; a rebuilt library is scanned again (also one rebuilt during the scan), and a bundle without that file
    (another layout, a library of another name) is scanned every time.

    Thread contract: any thread; one lock guards the list (hosts create instances on their
    message thread, but a second thread that loads a bundle must not race the list). */
class BundleScanCache
{
public:
    /** The library file whose size and time stand for the bundle's version. */
    static juce::File getLibraryFile (const juce::File& bundle);

    /** The stored description, when the library is as it was when it was stored; never
        while the library file is missing (its size and time cannot tell a rebuild). */
    std::optional<juce::PluginDescription> find (const juce::File& bundle) const;

    /** The size and time of the bundle's library: what an entry holds for. A missing library
        has no version (its size and time read 0 before and after a rebuild). */
    struct Version
    {
        juce::Time modified;
        juce::int64 size = 0;
        bool libraryExists = false;

        bool operator== (const Version& other) const noexcept
        {
            return libraryExists == other.libraryExists && modified == other.modified && size == other.size;
        }
    };

    /** Read before a scan starts and handed to store with its result: a library rebuilt while
        the scan ran then differs from what was stored, and is scanned again. */
    static Version readVersion (const juce::File& bundle);

    /** Replaces what is stored for the bundle with a fresh scan's description, kept for the
        library version read before that scan began. Without a library then, the old entry
        goes and nothing is kept: the bundle is scanned again next time. */
    void store (const juce::File& bundle, const Version& versionBeforeScan, const juce::PluginDescription& description);

    /** The stored description when it holds, else the one scan() returns (stored for the
        next call). scan runs without the lock held and may throw, storing nothing. */
    juce::PluginDescription findOrScan (const juce::File& bundle, const std::function<juce::PluginDescription()>& scan);

private:
    struct Entry
    {
        juce::String path;
        Version version;
        juce::PluginDescription description;
    };

    mutable std::mutex lock;
    std::vector<Entry> entries;
};

} // namespace quor::host
