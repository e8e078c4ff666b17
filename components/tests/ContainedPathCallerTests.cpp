// Every reader and writer that takes a name from outside data goes through the one path check:
// the same hostile names, handed to each of them, never reach a file outside its folder (a
// home folder taken from "~" included).
#include <gtest/gtest.h>

#include "components/multipage/factory/ArchiveTasks.h"
#include "components/multipage/factory/Actions.h"
#include "components/tests/MultipageTaskFixture.h"
#include "compression/pools/FileHandlerBase.h"
#include "compression/pools/PoolHost.h"
#include "compression/pools/PoolReference.h"
#include "expansions/ExpansionArchive.h"
#include "scripting/content/WebViewData.h"
#include "test_support/quor_test/HostilePaths.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <cstdlib>

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

namespace contained_path_callers
{
/** Points HOME at a folder of the test for its scope, so a "~" that slipped through would show. */
struct ScopedHome
{
    explicit ScopedHome (const juce::File& folder)
    {
        if (const char* h = std::getenv ("HOME"))
            previous = h;

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

    juce::String previous;
};

struct FolderHandler : public FileHandlerBase
{
    explicit FolderHandler (const juce::File& f) : folder (f) {}
    juce::File getSubDirectory (int) const override { return folder; }
    juce::File folder;
};

struct Host : public PoolHost
{
    explicit Host (const juce::File& f) : handler (f) {}
    const FileHandlerBase& getProjectFileHandler() const override { return handler; }
    const FileHandlerBase* getExpansionFileHandler (const juce::String&) const override { return &handler; }
    void logMessage (const juce::String&) override {}
    FolderHandler handler;
};

std::unique_ptr<juce::InputStream> zipWith (const juce::String& entryName)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream ("fine", 4, true), 0, "good.txt", juce::Time());
    builder.addEntry (new juce::MemoryInputStream ("escaped", 7, true), 0, entryName, juce::Time());
    auto out = std::make_unique<juce::MemoryOutputStream>();
    builder.writeToStream (*out, nullptr);
    return std::make_unique<juce::MemoryInputStream> (out->getMemoryBlock(), true);
}

/** Every file below the folder, as paths relative to it. */
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));

    names.sort (false);
    return names;
}

TEST (ContainedPathCallers, HostileNamesNeverLeadAnyCallerOutOfItsFolder)
{
    const auto sandbox = test::createUniqueTemporaryFolder ("contained-callers");
    const auto home = sandbox.getChildFile ("home");
    const auto folder = sandbox.getChildFile ("inside/folder");
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const ScopedHome scopedHome (home);
    ASSERT_EQ (juce::File ("~/x").getFullPathName(), home.getChildFile ("x").getFullPathName()) << "JUCE reads a leading ~ as HOME";

    // The absolute name points beside the target, into this test's own folder.
    const auto absolute = sandbox.getChildFile ("quor-contained-abs");
    const juce::StringArray hostile { "../x", "..\\x", "a/../../x", "~/x", "~root/.bashrc", "./~/x", absolute.getFullPathName(), "C:/x", "\\\\server\\x" };

    for (const auto& name : hostile)
    {
        SCOPED_TRACE (name.toStdString());

        // Pool references, as presets, sample maps and expansions hold them.
        Host host (folder);

        for (const auto* wildcard : { "{PROJECT_FOLDER}", "{SAMPLE_FOLDER}", "{AUDIO_FILES}", "{EXP::x}" })
        {
            const PoolReference reference (&host, wildcard + juce::String (name), FileHandlerBase::AudioFiles);
            const auto f = reference.getFile();
            EXPECT_TRUE (f == juce::File() || f.isAChildOf (folder)) << wildcard << ": " << f.getFullPathName();
        }

        // The web view's files served from a root folder.
        EXPECT_EQ (WebViewData::getSafeRelativePath ("/" + juce::String (name)), "");

        // The dialog's unzip task, also with the first folder skipped ("top/~/x" becomes "~/x").
        for (const bool skipFirst : { false, true })
        {
            factory::UnzipTask::ExtractOptions options;
            options.log = [] (const juce::String&) {};
            options.pauseForSmallArchives = false;
            options.skipFirstFolder = skipFirst;
            const auto r = factory::UnzipTask::extractArchive (zipWith ((skipFirst ? "top/" : "") + juce::String (name)), folder, options);
            EXPECT_TRUE (r.failed()) << (skipFirst ? "skipping the first folder" : "as it is");
            EXPECT_TRUE (r.getErrorMessage().startsWith ("Refused entry")) << r.getErrorMessage();
        }

        // The expansion installer's check of every entry.
        juce::ZipFile zip (zipWith (name).release(), true);
        EXPECT_TRUE (ExpansionArchive::checkEntries (zip, folder).failed());

        // The dialog's asset copy, with an asset whose file name is hostile.
        {
            const auto text = R"({"Properties": {"Header": "T"}, "Assets": [{"Type": 1, "ID": "a", "Filename": )" + quoted (name) + "}],"
                              R"( "Children": [{"Type": "List", "Children": [{"Type": "CopyAsset", "ID": "c", "EventTrigger": "OnCall", "Source": "${a}", "Target": )"
                              + quoted (folder.getFullPathName()) + "}]}]}";
            TaskFixture f (text, sandbox.getChildFile ("project"));
            auto* t = f.find();
            ASSERT_NE (t, nullptr);
            t->perform();
            ASSERT_TRUE (f.waitForJobs());

            // An absolute asset name keeps only its last part, which is harmless; all else is refused.
            if (! juce::String (name).startsWithChar ('/'))
            {
                EXPECT_TRUE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");
            }
        }

        // Nothing reached the home folder (where only the desktop's own cache may appear) or the
        // folders around the target.
        for (const auto& f : filesBelow (home))
            EXPECT_TRUE (f.startsWith (".cache/")) << f;

        EXPECT_FALSE (sandbox.getChildFile ("inside/x").exists());
        EXPECT_FALSE (sandbox.getChildFile ("x").exists());
        EXPECT_FALSE (absolute.exists());

        for (const auto& f : filesBelow (folder))
            EXPECT_TRUE (f == "good.txt" || f == "quor-contained-abs") << f;
    }

    sandbox.deleteRecursively();
}

/** An archive on disk holding one entry of the given name. */
juce::File archiveWith (const juce::File& zipFile, const juce::String& entryName)
{
    juce::FileOutputStream out (zipFile);
    out.setPosition (0);
    out.truncate();
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream ("entry", 5, true), 0, entryName, juce::Time());
    builder.writeToStream (out, nullptr);
    return zipFile;
}

// A link in an entry's way that leads nowhere (to itself, round a ring, to nothing) is refused as
// what it is by every caller that reads or writes a name below its folder: a pool reference, the
// dialog's unzip task, the expansion installer, the dialog's asset copy and a dialog asset's own
// read. Each said the link led outside the target folder, which sent the user looking for a place
// the link does not lead to; nothing is written through a link to nothing.
TEST (ContainedPathCallers, ALinkThatLeadsNowhereIsRefusedAsALoopOrALinkToNothingByEveryCaller)
{
    const auto sandbox = test::createUniqueTemporaryFolder ("contained-loops");
    const auto folder = sandbox.getChildFile ("folder"), project = sandbox.getChildFile ("project");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (project.createDirectory().wasOk());
    const auto shapes = test::LinksLeadingNowhere::make (folder, "x.txt");

    // The asset copy's source: a real file of each name in the project folder.
    for (const auto& shape : shapes)
        ASSERT_TRUE (project.getChildFile (shape.name).getParentDirectory().createDirectory().wasOk()
                     && project.getChildFile (shape.name).replaceWithText ("asset"));

    // The asset copy writes the asset under its own file name: only the links at a file's place
    // are in its way.
    using Refusal = std::function<juce::String (const juce::String& name)>;
    const struct { const char* caller; Refusal refusal; bool filesOnly = false; } callers[] = {
        { "a pool reference", [&] (const juce::String& name)
          {
              Host host (folder);
              juce::String whyNot;
              EXPECT_EQ (PoolReference (&host, "{PROJECT_FOLDER}" + name, FileHandlerBase::AudioFiles).createInputStream (whyNot), nullptr);
              return whyNot;
          } },
        { "the unzip task", [&] (const juce::String& name)
          {
              factory::UnzipTask::ExtractOptions options;
              options.log = [] (const juce::String&) {};
              options.pauseForSmallArchives = false;
              return factory::UnzipTask::extractArchive (zipWith (name), folder, options).getErrorMessage();
          } },
        { "the expansion installer", [&] (const juce::String& name)
          {
              return ExpansionArchive::extract (archiveWith (sandbox.getChildFile ("expansion.zip"), name), folder).getErrorMessage();
          } },
        { "the asset copy", [&] (const juce::String& name)
          {
              const auto text = R"({"Properties": {"Header": "T"}, "Assets": [{"Type": 1, "ID": "a", "Filename": )" + quoted (name) + R"(, "RelativePath": true}],)"
                                R"( "Children": [{"Type": "List", "Children": [{"Type": "CopyAsset", "ID": "c", "EventTrigger": "OnCall", "Source": "${a}", "Target": )"
                                + quoted (folder.getFullPathName()) + "}]}]}";
              TaskFixture f (text, project);
              auto* t = f.find();

              if (t == nullptr)
                  return juce::String ("no task");

              t->perform();
              EXPECT_TRUE (f.waitForJobs());
              EXPECT_TRUE (t->getJob().failed.load());
              return f.lines.joinIntoString ("\n");
          }, true },
        { "a dialog asset's read", [&] (const juce::String& name)
          {
              auto* o = new juce::DynamicObject();
              o->setProperty ("Type", 1);
              o->setProperty ("ID", "a");
              o->setProperty ("Filename", name);
              o->setProperty ("RelativePath", true);
              const auto asset = Asset::fromJSON (juce::var (o), folder);
              return asset != nullptr ? asset->loadError : juce::String ("no asset");
          } },
    };

    for (const auto& caller : callers)
    {
        for (const auto& shape : shapes)
        {
            if (caller.filesOnly && shape.name.containsChar ('/'))
                continue;

            SCOPED_TRACE (juce::String (caller.caller) + " through " + shape.what);
            const auto refusal = caller.refusal (shape.name);
            EXPECT_TRUE (refusal.contains (shape.refusal + ": " + shape.name)) << refusal;
        }
    }

    // Nothing was written through a link to nothing (where it leads).
    EXPECT_FALSE (folder.getChildFile ("missing_x.txt").exists());
    EXPECT_FALSE (folder.getChildFile ("missing_folder").exists());
    sandbox.deleteRecursively();
}

TEST (ContainedPathCallers, DeletesAndRedirectsAreNormalisedBeforeTheyAreCompared)
{
    const auto sandbox = test::createUniqueTemporaryFolder ("contained-deletes");
    const auto home = sandbox.getChildFile ("home");
    const auto own = home.getChildFile ("Installer");
    ASSERT_TRUE (own.getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (own.getChildFile ("sub/file.txt").replaceWithText ("x"));
    const ScopedHome scopedHome (home);
    const auto h = home.getFullPathName();
    const juce::Array<juce::File> ownFolders { own };

    struct Case { juce::String path; bool allowed; };
    const Case deletes[] = {
        { own.getChildFile ("sub/file.txt").getFullPathName(), true },
        { own.getChildFile ("sub").getFullPathName(), true },
        { own.getFullPathName() + "/sub/./file.txt", true },
        { h, false },
        { h + "/.", false },
        { h + "/sub/..", false },
        { h + "/Installer/..", false },
        { h + "/Installer/sub/../..", false },
        { own.getFullPathName(), false },                 // the own folder itself
        { sandbox.getFullPathName(), false },             // a folder above home
        { h + "/Documents", false },                      // inside home, but not the dialog's
        { "/", false },
        { "/.", false },
        { "~", false },
        { "~/Installer/sub", false },
        { "relative/path", false },
        { "", false },
    };

    for (const auto& c : deletes)
    {
        const auto refusal = State::checkDeleteTarget (c.path, ownFolders);
        EXPECT_EQ (refusal.isEmpty(), c.allowed) << c.path << ": " << refusal;
    }

    // A redirect file never leads to the home folder, a system folder or a relative place.
    const std::pair<juce::String, bool> redirects[] = {
        { own.getFullPathName(), true },
        { juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName(), true },
        { h, false },
        { h + "/.", false },
        { h + "/Installer/..", false },
        { "~/Samples", false },
        { "/etc", false },
        { "/proc/self", false },
        { "/usr/share", false },
        { "/", false },
        { "relative", false },
    };

    for (const auto& [text, usable] : redirects)
    {
        juce::String problem;
        EXPECT_EQ (FileHandlerBase::getRedirectTarget (text, &problem) != juce::File(), usable) << text << ": " << problem;
        EXPECT_EQ (problem.isEmpty(), usable) << text;
    }

    sandbox.deleteRecursively();
}
} // namespace contained_path_callers
