// Installing an expansion from a zip archive written by Python's zipfile: the files, the user
// presets of its info file, the Samples redirect; and archives whose entries would leave the
// target folder, refused before anything is written.

#include "ExpansionTestSupport.h"

#include "quor_test/ExternalProgram.h"

#include <functional>
#include <sys/stat.h>

namespace quor::test
{

namespace
{
/** Runs a Python script that builds a zip at argv[1]; the script gets "import zipfile". */
void makeZip (const juce::File& archive, const juce::String& body)
{
    // The script lies beside the archive under its base name, so "pack.zip" is built by "pack.py".
    // The closing call is appended straight after the body, so a body must end with a newline; an
    // empty body gives an archive without entries.
    const auto script = archive.getSiblingFile (archive.getFileNameWithoutExtension() + ".py");
    script.replaceWithText ("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n" + body + "z.close()\n");
    juce::String output;
    // A fatal assertion returns from this helper only; the calling test records the failure and
    // runs on.
    ASSERT_EQ (runProgram ({ QUOR_PYTHON3, script.getFullPathName(), archive.getFullPathName() }, &output), 0) << output;
}

// The tests paste this text into a Python literal in single quotes, so it must hold no single
// quote, backslash or line break. The nested FileName values become the path: Factory, Leads and
// Bright end up as "UserPresets/Factory/Leads/Bright.preset".
const char* const presetInfo =
    "<ExpansionInfo Name=\"Pack\" QuorVersion=\"4.1.0\">"
    "<UserPresets>"
    "<Bank FileName=\"Factory\" isDirectory=\"1\">"
    "<Category FileName=\"Leads\" isDirectory=\"1\">"
    "<PresetFile FileName=\"Bright\" isDirectory=\"0\"><Preset Version=\"1.0.0\"/></PresetFile>"
    "</Category></Bank></UserPresets></ExpansionInfo>";

// Keeps the arguments of both install callbacks in call order. The raw pointers stay usable
// because the handler deletes no expansion before it goes itself.
struct InstallListener : public CountingExpansionListener
{
    void expansionInstallStarted (const juce::File& target, const juce::File&, const juce::File&) override { started.add (target); }
    void expansionInstalled (Expansion* e) override { installed.add (e); }

    juce::Array<juce::File> started;
    juce::Array<Expansion*> installed;
};
} // namespace

TEST_F (FilesOnlyExpansions, AnArchiveInstallsItsFilesAndUserPresets)
{
    const auto archive = appData.getFolder().getChildFile ("pack.zip");
    // The entry name ending in "/" stands for a folder in a zip, so "SampleMaps" must appear
    // although no file lies in it.
    makeZip (archive, juce::String ("z.writestr('expansion_info.xml', '") + presetInfo + "')\n"
                      "z.writestr('Images/a.png', b'not really a png')\n"
                      "z.writestr('SampleMaps/', '')\n");

    InstallListener listener;
    handler().addListener (&listener);

    const auto target = expansionFolder().getChildFile ("Pack");
    // Differs from the target, so the install has to write a redirect for "Samples".
    const auto samples = appData.getFolder().getChildFile ("Pack Samples");
    const auto r = handler().installFromArchive (archive, target, samples);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    handler().removeListener (&listener);

    EXPECT_EQ (target.getChildFile ("Images/a.png").loadFileAsString(), "not really a png");
    EXPECT_TRUE (target.getChildFile ("SampleMaps").isDirectory());
    EXPECT_TRUE (target.getChildFile ("UserPresets/Factory/Leads/Bright.preset").existsAsFile());

    const auto preset = juce::parseXML (target.getChildFile ("UserPresets/Factory/Leads/Bright.preset"));
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getTagName(), "Preset");

    // The Samples folder leads to the chosen folder.
    EXPECT_EQ (FileHandlerBase::getLinkFile (target.getChildFile ("Samples")).loadFileAsString(), samples.getFullPathName());

    // The list goes by the "Name" in the info file, which here happens to equal the folder's name.
    ASSERT_EQ (handler().getExpansionNames(), juce::StringArray ("Pack"));
    auto* e = handler().getExpansionFromName ("Pack");
    // The link file's text was checked above; this checks that the expansion really resolves its
    // samples through it.
    EXPECT_EQ (e->getSubDirectory (FileHandlerBase::Samples), samples);
    EXPECT_EQ (listener.started, juce::Array<juce::File> ({ target }));
    EXPECT_EQ (listener.installed, juce::Array<Expansion*> ({ e }));

    // Installed again with the samples in the pack's own folder, the redirect goes.
    ASSERT_TRUE (handler().installFromArchive (archive, target, target).wasOk());
    // A link left over from the first install would keep sending the expansion to "Pack Samples".
    EXPECT_FALSE (FileHandlerBase::getLinkFile (target.getChildFile ("Samples")).exists());
}

TEST_F (FilesOnlyExpansions, ArchivesWithEntriesOutsideTheTargetAreRefusedBeforeAnythingIsWritten)
{
    // An absolute entry points into this test's own folder, outside the expansions.
    const auto absolute = appData.getFolder().getChildFile ("absolute-entry");

    // The body is Python source for makeZip; expected is a part of the error text, which shows
    // that the intended check refused the archive and not some other one.
    struct Case { const char* name; juce::String body; const char* expected; };
    // "a/b/../../../x" goes two folders down and three up, so it ends beside the target. The
    // backslash row passes two levels of escaping and reaches the archive as "..\x". In the
    // symlink row the upper 16 bits of external_attr hold the Unix mode, where 0o120000 marks a
    // link. The climbing and symlink rows put a harmless entry first: an installer that checked
    // each entry just before writing it would leave "good.txt" behind.
    const Case cases[] = {
        { "climbing", "z.writestr('good.txt', 'x')\nz.writestr('../x', 'escaped')\n", "outside the target folder" },
        { "deep-climbing", "z.writestr('a/b/../../../x', 'escaped')\n", "outside the target folder" },
        { "absolute", "z.writestr(zipfile.ZipInfo('" + absolute.getFullPathName() + "'), 'escaped')\n", "absolute path" },
        { "backslash", "z.writestr('..\\\\x', 'escaped')\n", "outside the target folder" },
        { "symlink", "i = zipfile.ZipInfo('link')\ni.external_attr = 0o120777 << 16\nz.writestr('good.txt', 'x')\nz.writestr(i, '/etc')\n", "symbolic link" },
        { "empty", "", "no entries" },
    };

    for (const auto& c : cases)
    {
        const auto archive = appData.getFolder().getChildFile (juce::String (c.name) + ".zip");
        makeZip (archive, c.body);

        // A new listener for each case, so the message count below belongs to this archive alone.
        CountingExpansionListener listener;
        handler().addListener (&listener);
        // Not created here, so its mere existence after the install would show that something was
        // written.
        const auto target = expansionFolder().getChildFile (c.name);
        const auto r = handler().installFromArchive (archive, target, {});
        handler().removeListener (&listener);

        EXPECT_TRUE (r.failed()) << c.name;
        EXPECT_TRUE (r.getErrorMessage().contains (c.expected)) << c.name << ": " << r.getErrorMessage();
        EXPECT_FALSE (target.exists()) << c.name << ": nothing is written";
        // Both climbing rows would land here: "../x" seen from the target is "x" in the expansion
        // folder.
        EXPECT_FALSE (expansionFolder().getChildFile ("x").exists()) << c.name;
        EXPECT_FALSE (absolute.exists()) << c.name;
        // Fatal, because the next line reads the first flag and needs one to be there.
        ASSERT_EQ (listener.messages.size(), 1) << c.name;
        EXPECT_TRUE (listener.criticalFlags[0]) << c.name;
    }

    EXPECT_EQ (handler().getNumExpansions(), 0);
}

// A sample folder chosen elsewhere whose link cannot be written (something that is no file in
// the link's place) fails the install with the reason: it was reported as installed, and the
// expansion then looked for its samples in its own empty Samples folder.
TEST_F (FilesOnlyExpansions, AnInstallWhoseSampleLinkCannotBeWrittenFailsAndSaysWhy)
{
    const auto archive = appData.getFolder().getChildFile ("pack.zip");
    makeZip (archive, juce::String ("z.writestr('expansion_info.xml', '") + presetInfo + "')\n");
    const auto samples = appData.getFolder().getChildFile ("Pack Samples");

    struct Row
    {
        // The block function puts an obstacle at the link's path before the install runs.
        const char* name;
        std::function<void (const juce::File& link)> block;
    };

    // Creating "inside" also creates its parent, so the link's path becomes a folder that is not
    // empty. Opening a pipe for writing normally waits for a reader, and none comes here, so the
    // install has to fail without such a wait for the test to end.
    const Row rows[] = {
        { "a folder in the link's place", [] (const juce::File& link) { ASSERT_TRUE (link.getChildFile ("inside").create().wasOk()); } },
        { "a pipe in the link's place", [] (const juce::File& link) { ASSERT_EQ (mkfifo (link.getFullPathName().toRawUTF8(), 0600), 0); } },
    };

    for (const auto& row : rows)
    {
        // The row's index names the folder, "Pack 0" then "Pack 1", so one row's obstacle cannot
        // affect the next.
        const auto target = expansionFolder().getChildFile (juce::String ("Pack ") + juce::String ((int) (&row - rows)));
        const auto link = FileHandlerBase::getLinkFile (target.getChildFile ("Samples"));
        // The folder around the link must exist first, as mkfifo creates no parent folders.
        ASSERT_TRUE (link.getParentDirectory().createDirectory().wasOk());
        row.block (link);

        InstallListener listener;
        handler().addListener (&listener);
        const auto r = handler().installFromArchive (archive, target, samples);
        handler().removeListener (&listener);

        EXPECT_TRUE (r.failed()) << row.name;
        EXPECT_TRUE (r.getErrorMessage().contains ("sample link")) << row.name << ": " << r.getErrorMessage();
        // Empty means the callback was not made at all, not even with a null expansion.
        EXPECT_TRUE (listener.installed.isEmpty()) << row.name;
        // Looked up by the info file's "Name", which is "Pack" in both rows whatever the folder is
        // called.
        EXPECT_EQ (handler().getExpansionFromName ("Pack"), nullptr) << row.name;
    }
}

// The entry name "Images/a.png" is harmless as text; only the link already in the target takes it
// elsewhere. The check therefore has to follow what is on disk, not just read the names.
TEST_F (FilesOnlyExpansions, AnArchiveCannotWriteThroughALinkInTheTargetFolder)
{
    const auto target = expansionFolder().getChildFile ("Linked");
    target.createDirectory();
    const auto outside = appData.getFolder().getChildFile ("outside");
    outside.createDirectory();
    // JUCE makes the link at the path given as the argument, pointing to the object it is called
    // on: "Images" leads to the outside folder.
    ASSERT_TRUE (outside.createSymbolicLink (target.getChildFile ("Images"), true));

    const auto archive = appData.getFolder().getChildFile ("through-link.zip");
    makeZip (archive, "z.writestr('Images/a.png', 'escaped')\n");

    const auto r = handler().installFromArchive (archive, target, {});
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("leads outside")) << r.getErrorMessage();
    // Looks at the link's destination, where a write through "Images" would have landed.
    EXPECT_FALSE (outside.getChildFile ("a.png").exists());
}

} // namespace quor::test
