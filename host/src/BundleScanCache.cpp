#include "BundleScanCache.h"

#include <algorithm>

namespace quor::host
{

juce::File BundleScanCache::getLibraryFile (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

BundleScanCache::Version BundleScanCache::readVersion (const juce::File& bundle)
{
    const auto library = getLibraryFile (bundle);

    if (! library.existsAsFile())
        return {};

    return { library.getLastModificationTime(), library.getSize(), true };
}

std::optional<juce::PluginDescription> BundleScanCache::find (const juce::File& bundle) const
{
    // Without the library file its size and time read 0 before and after a rebuild: the
    // bundle is scanned each time.
    const auto version = readVersion (bundle);

    if (! version.libraryExists)
        return std::nullopt;

    const auto path = bundle.getFullPathName();
    const std::lock_guard<std::mutex> sl (lock);

    for (const auto& e : entries)
        if (e.path == path && e.version == version)
            return e.description;

    return std::nullopt;
}

void BundleScanCache::store (const juce::File& bundle, const Version& versionBeforeScan, const juce::PluginDescription& description)
{
    const auto path = bundle.getFullPathName();
    const std::lock_guard<std::mutex> sl (lock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.path == path; }), entries.end());

    // A scan of a bundle without its library stands for no version a later find could match.
    if (versionBeforeScan.libraryExists)
        entries.push_back ({ path, versionBeforeScan, description });
}

juce::PluginDescription BundleScanCache::findOrScan (const juce::File& bundle, const std::function<juce::PluginDescription()>& scan)
{
    if (auto cached = find (bundle))
        return *cached;

    // The version is read first: one read after the scan would take a library rebuilt
    // meanwhile for the one scanned.
    const auto versionBeforeScan = readVersion (bundle);
    auto description = scan();
    store (bundle, versionBeforeScan, description);
    return description;
}

} // namespace quor::host
