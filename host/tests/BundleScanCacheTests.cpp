// The host's list of scanned bundles: an entry is used while the bundle's library file is the
// one that was scanned, and never for a bundle whose library file is missing (its size and
// time read 0 before and after a rebuild, so a stored entry could not tell them apart).
#include "BundleScanCache.h"

#include <gtest/gtest.h>

namespace quor::host
{
namespace
{
/** A bundle folder "Fixture.vst3" in a fresh temporary folder, with or without its library. */
struct FixtureBundle
{
    FixtureBundle()
    {
        root.createDirectory();
        bundle = root.getChildFile ("Fixture.vst3");
        bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").createDirectory();
    }

    ~FixtureBundle() { root.deleteRecursively(); }

    juce::File library() const { return BundleScanCache::getLibraryFile (bundle); }
    void writeLibrary (const juce::String& bytes) const { ASSERT_TRUE (library().replaceWithText (bytes)); }

    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("scan_cache", "") };
    juce::File bundle;
};

juce::PluginDescription scanned (const juce::String& name)
{
    juce::PluginDescription d;
    d.name = name;
    return d;
}

TEST (BundleScanCache, AnEntryHoldsOnlyWhileTheLibraryFileIsTheScannedOne)
{
    struct Case
    {
        const char* what;
        bool libraryAtStore;
        std::function<void (FixtureBundle&)> change;
        bool found;
    };

    const Case cases[] = {
        { "unchanged", true, [] (FixtureBundle&) {}, true },
        { "rebuilt with another size", true, [] (FixtureBundle& f) { f.writeLibrary ("a longer library than before"); }, false },
        { "rebuilt with another time", true, [] (FixtureBundle& f) { ASSERT_TRUE (f.library().setLastModificationTime (juce::Time (2001, 0, 1, 0, 0))); }, false },
        { "library removed", true, [] (FixtureBundle& f) { ASSERT_TRUE (f.library().deleteFile()); }, false },
        { "no library, nothing changed", false, [] (FixtureBundle&) {}, false },
        { "no library, then one built", false, [] (FixtureBundle& f) { f.writeLibrary ("library"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FixtureBundle f;

        if (c.libraryAtStore)
            f.writeLibrary ("library");

        BundleScanCache cache;
        EXPECT_FALSE (cache.find (f.bundle).has_value()) << "nothing stored yet";
        cache.store (f.bundle, scanned ("first"));
        c.change (f);

        const auto found = cache.find (f.bundle);
        ASSERT_EQ (found.has_value(), c.found);

        if (found.has_value())
            EXPECT_EQ (found->name, "first");

        // A fresh scan replaces the entry; it holds again when the library is there.
        cache.store (f.bundle, scanned ("second"));
        const auto again = cache.find (f.bundle);
        ASSERT_EQ (again.has_value(), f.library().existsAsFile());

        if (again.has_value())
            EXPECT_EQ (again->name, "second");
    }
}

} // namespace
} // namespace quor::host
