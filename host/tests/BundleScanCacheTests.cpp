// The host's list of scanned bundles: an entry is used while the bundle's library file is the
// one that was scanned, and never for a bundle whose library file is missing (its size and
// time read 0 before and after a rebuild, so a stored entry could not tell them apart). A scan
// takes its time (it loads the library and builds an instance): a library rebuilt meanwhile
// is scanned again.
#include "BundleScanCache.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quor::host
{
namespace
{
/** A bundle folder "Fixture.vst3" in a fresh temporary folder, with or without its library. */
struct FixtureBundle
{
    explicit FixtureBundle (bool withLibrary)
    {
        root.createDirectory();
        bundle = root.getChildFile ("Fixture.vst3");
        bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").createDirectory();

        if (withLibrary)
            writeLibrary ("library");
    }

    ~FixtureBundle() { root.deleteRecursively(); }

    juce::File library() const { return BundleScanCache::getLibraryFile (bundle); }
    void writeLibrary (const juce::String& bytes) const { ASSERT_TRUE (library().replaceWithText (bytes)); }

    // A folder of its own: tests run in parallel processes, and two that took the same free
    // name would create and delete one folder.
    juce::File root { quor::test::createUniqueTemporaryFolder ("scan_cache") };
    juce::File bundle;
};

// The changes a rebuild makes to the library file.
void rebuildWithAnotherSize (FixtureBundle& f) { f.writeLibrary ("a longer library than before"); }
void rebuildWithAnotherTime (FixtureBundle& f) { ASSERT_TRUE (f.library().setLastModificationTime (juce::Time (2001, 0, 1, 0, 0))); }
void buildTheLibrary (FixtureBundle& f) { f.writeLibrary ("library"); }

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
        { "rebuilt with another size", true, rebuildWithAnotherSize, false },
        { "rebuilt with another time", true, rebuildWithAnotherTime, false },
        { "library removed", true, [] (FixtureBundle& f) { ASSERT_TRUE (f.library().deleteFile()); }, false },
        { "no library, nothing changed", false, [] (FixtureBundle&) {}, false },
        { "no library, then one built", false, buildTheLibrary, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FixtureBundle f (c.libraryAtStore);
        BundleScanCache cache;
        EXPECT_FALSE (cache.find (f.bundle).has_value()) << "nothing stored yet";
        cache.store (f.bundle, BundleScanCache::readVersion (f.bundle), scanned ("first"));
        c.change (f);

        const auto found = cache.find (f.bundle);
        ASSERT_EQ (found.has_value(), c.found);

        if (found.has_value())
        {
            EXPECT_EQ (found->name, "first");
        }

        // A fresh scan replaces the entry; it holds again when the library is there.
        cache.store (f.bundle, BundleScanCache::readVersion (f.bundle), scanned ("second"));
        const auto again = cache.find (f.bundle);
        ASSERT_EQ (again.has_value(), f.library().existsAsFile());

        if (again.has_value())
        {
            EXPECT_EQ (again->name, "second");
        }
    }
}

// findOrScan is the one way the host reaches the cache: an entry stands for the library as it
// was when its scan began, so one rebuilt while the scan ran is scanned again on the next call.
TEST (BundleScanCache, ALibraryRebuiltWhileItIsScannedIsScannedAgain)
{
    struct Case
    {
        const char* what;
        bool libraryBefore;
        std::function<void (FixtureBundle&)> duringFirstScan;
        bool firstScanThrows;
        int scansAfterTwoCalls;
    };

    const Case cases[] = {
        { "nothing changes", true, [] (FixtureBundle&) {}, false, 1 },
        { "rebuilt with another size", true, rebuildWithAnotherSize, false, 2 },
        { "rebuilt with another time", true, rebuildWithAnotherTime, false, 2 },
        { "built while none was there", false, buildTheLibrary, false, 2 },
        { "the scan fails", true, [] (FixtureBundle&) {}, true, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FixtureBundle f (c.libraryBefore);
        BundleScanCache cache;
        int numScans = 0;

        const auto scan = [&] (bool duringThisScan)
        {
            return [&, duringThisScan]
            {
                ++numScans;

                if (duringThisScan)
                {
                    c.duringFirstScan (f);

                    if (c.firstScanThrows)
                        throw std::runtime_error ("no plug-in in the bundle");
                }

                return scanned ("scan " + juce::String (numScans));
            };
        };

        if (c.firstScanThrows)
            EXPECT_THROW (cache.findOrScan (f.bundle, scan (true)), std::runtime_error);
        else
            EXPECT_EQ (cache.findOrScan (f.bundle, scan (true)).name, "scan 1");

        const auto second = cache.findOrScan (f.bundle, scan (false));
        EXPECT_EQ (numScans, c.scansAfterTwoCalls);
        EXPECT_EQ (second.name, "scan " + juce::String (c.scansAfterTwoCalls));

        // Scanned with nothing changing meanwhile, the entry holds from then on.
        EXPECT_EQ (cache.findOrScan (f.bundle, scan (false)).name, second.name);
        EXPECT_EQ (numScans, c.scansAfterTwoCalls);
    }
}

// A bundle scanned while its library file is missing keeps no entry: a stored one would stand
// for the size and time a missing file reads (0 and the epoch), which an empty library dated at
// the epoch also reads, so that library would be taken for the one scanned. Both ways in.
TEST (BundleScanCache, ABundleWithoutItsLibraryIsScannedEveryTimeAndKeepsNoEntry)
{
    // An empty library whose time reads as the epoch (file times are kept in whole seconds).
    const auto emptyLibraryAtTheEpoch = [] (FixtureBundle& f)
    {
        f.writeLibrary ({});
        ASSERT_TRUE (f.library().setLastModificationTime (juce::Time (1)));
        ASSERT_EQ (f.library().getSize(), 0);
        ASSERT_EQ (f.library().getLastModificationTime().toMilliseconds(), 0);
    };

    struct Case
    {
        const char* what;
        std::function<juce::String (BundleScanCache&, FixtureBundle&, int& numScans)> scanOnce;
    };

    const Case cases[] = {
        { "findOrScan", [] (BundleScanCache& cache, FixtureBundle& f, int& numScans) {
              return cache.findOrScan (f.bundle, [&numScans] { return scanned ("scan " + juce::String (++numScans)); }).name;
          } },
        { "find, then store", [] (BundleScanCache& cache, FixtureBundle& f, int& numScans) {
              if (auto found = cache.find (f.bundle))
                  return found->name;

              const auto version = BundleScanCache::readVersion (f.bundle);
              const auto d = scanned ("scan " + juce::String (++numScans));
              cache.store (f.bundle, version, d);
              return d.name;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FixtureBundle f (false);
        BundleScanCache cache;
        int numScans = 0;

        EXPECT_EQ (c.scanOnce (cache, f, numScans), "scan 1");
        EXPECT_EQ (c.scanOnce (cache, f, numScans), "scan 2");
        EXPECT_EQ (numScans, 2) << "no library: scanned each time";

        emptyLibraryAtTheEpoch (f);
        EXPECT_FALSE (cache.find (f.bundle).has_value()) << "an entry of the missing library was kept";
        EXPECT_EQ (c.scanOnce (cache, f, numScans), "scan 3");
        EXPECT_EQ (numScans, 3);

        // The library is there now: its scan holds.
        EXPECT_EQ (c.scanOnce (cache, f, numScans), "scan 3");
        EXPECT_EQ (numScans, 3);
    }
}

} // namespace
} // namespace quor::host
