/*
 * Checks how a pool reference turns text, such as a wildcard path or an absolute path, into a
 * mode, a normal form, a file and a hash, and what it then lets a caller open. Tests that need
 * paths build a temporary folder and a FakeHost over it, which the reference asks for the project
 * and expansion folders. The later tests put odd entries and links on disk first, since the
 * outcome there depends on what the path really leads to.
 */
#include "PoolTestFixtures.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"

#include <gtest/gtest.h>

using namespace pool_test;
using quor::FileHandlerBase;
using quor::PoolReference;

namespace pool_reference_test
{
/** The hash the pools key entries by, computed from its published definition. */
juce::int64 referenceHash (const juce::String& text)
{
    // Each character multiplies the sum so far by 101 and adds its code: "ab" gives 97, then 97 *
    // 101 + 98 = 9895. The sum is unsigned because long texts overflow 64 bits, and only unsigned
    // overflow is defined to wrap. An empty text leaves 0, the hash a default reference has too.
    juce::uint64 hash = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101 + (juce::uint64) p.getAndAdvance();
    return (juce::int64) hash;
}
} // namespace pool_reference_test

TEST (PoolReferences, ResolveTheirWildcardsToModeFileAndHash)
{
    compression_test::TemporaryFolder temp;
    FakeHost host (temp.getChildFile ("Project"));
    // The key is the name a reference writes after "EXP::". The files in the table are not
    // created, so their paths must be worked out without looking for them.
    host.expansions["Drums"] = std::make_unique<FolderHandler> (temp.getChildFile ("Expansions/Drums"));

    const auto project = temp.getChildFile ("Project");
    const auto outside = temp.getChildFile ("elsewhere/logo.png");

    // Only text and kind go into the reference; the other fields are what must come out. An empty
    // file means the reference resolves to nothing.
    struct Case
    {
        juce::String text;
        int kind;
        PoolReference::Mode mode;
        juce::String reference;
        juce::File file;
    };

    // With {PROJECT_FOLDER} the kind picks the sub-folder, while {SAMPLE_FOLDER} and {AUDIO_FILES}
    // name their folder whatever the kind. An absolute path inside the project or a known
    // expansion is rewritten to its wildcard form. An unknown expansion and a path that climbs out
    // with ../.. keep their mode and text but get no file. A bare name is Invalid and its text
    // becomes empty.
    const Case cases[] = {
        { "{PROJECT_FOLDER}logo.png", FileHandlerBase::Images, PoolReference::ProjectPath, "{PROJECT_FOLDER}logo.png", project.getChildFile ("Images/logo.png") },
        { "{PROJECT_FOLDER}sub\\logo.png", FileHandlerBase::Images, PoolReference::ProjectPath, "{PROJECT_FOLDER}sub\\logo.png", project.getChildFile ("Images/sub/logo.png") },
        { "{SAMPLE_FOLDER}kick.wav", FileHandlerBase::AudioFiles, PoolReference::ProjectPath, "{SAMPLE_FOLDER}kick.wav", project.getChildFile ("Samples/kick.wav") },
        { "{AUDIO_FILES}loop.wav", FileHandlerBase::Images, PoolReference::ProjectPath, "{AUDIO_FILES}loop.wav", project.getChildFile ("AudioFiles/loop.wav") },
        { "{EXP::Drums}map.xml", FileHandlerBase::SampleMaps, PoolReference::ExpansionPath, "{EXP::Drums}map.xml", temp.getChildFile ("Expansions/Drums/SampleMaps/map.xml") },
        { "{EXP::Unknown}map.xml", FileHandlerBase::SampleMaps, PoolReference::ExpansionPath, "{EXP::Unknown}map.xml", {} },
        { project.getChildFile ("Images/sub/logo.png").getFullPathName(), FileHandlerBase::Images, PoolReference::ProjectPath, "{PROJECT_FOLDER}sub/logo.png", project.getChildFile ("Images/sub/logo.png") },
        { temp.getChildFile ("Expansions/Drums/Images/a.png").getFullPathName(), FileHandlerBase::Images, PoolReference::ExpansionPath, "{EXP::Drums}a.png", temp.getChildFile ("Expansions/Drums/Images/a.png") },
        { outside.getFullPathName(), FileHandlerBase::Images, PoolReference::AbsolutePath, outside.getFullPathName(), outside },
        { "{PROJECT_FOLDER}../../secret.png", FileHandlerBase::Images, PoolReference::ProjectPath, "{PROJECT_FOLDER}../../secret.png", {} },
        { "logo.png", FileHandlerBase::Images, PoolReference::Invalid, "", {} },
        { "", FileHandlerBase::Images, PoolReference::Invalid, "", {} },
    };

    for (auto& c : cases)
    {
        const PoolReference r (&host, c.text, c.kind);
        EXPECT_EQ (r.getMode(), c.mode) << c.text;
        EXPECT_EQ (r.getReferenceString(), c.reference) << c.text;
        EXPECT_EQ (r.getFile(), c.file) << c.text;
        // The hash comes from the reference string that came out, not from the text that went in.
        // An absolute path into Images and its {PROJECT_FOLDER} form therefore share one pool key,
        // while sub\logo.png and sub/logo.png hash differently though both name the same file.
        EXPECT_EQ (r.getHashCode(), pool_reference_test::referenceHash (c.reference)) << c.text;
        EXPECT_EQ (r.getFileType(), c.kind) << c.text;
    }
}

TEST (PoolReferences, ValidityStreamsAndDescription)
{
    compression_test::TemporaryFolder temp;
    FakeHost host (temp.getChildFile ("Project"));
    const auto existing = writeText (temp.getChildFile ("notes.txt"), "hello");

    const PoolReference file (&host, existing.getFullPathName(), FileHandlerBase::AdditionalSourceCode);
    const PoolReference missing (&host, temp.getChildFile ("gone.txt").getFullPathName(), FileHandlerBase::AdditionalSourceCode);
    const PoolReference folder (&host, temp.folder.getFullPathName(), FileHandlerBase::AdditionalSourceCode);
    const PoolReference project (&host, "{PROJECT_FOLDER}not_there.txt", FileHandlerBase::AdditionalSourceCode);

    EXPECT_TRUE (file.isValid());
    EXPECT_FALSE (missing.isValid());
    EXPECT_FALSE (folder.isValid()) << "a folder is no file";
    EXPECT_TRUE (project.isValid()) << "project references are valid before their file exists";
    EXPECT_FALSE (PoolReference().isValid());
    EXPECT_EQ (PoolReference().getHashCode(), 0);

    ASSERT_NE (file.createInputStream(), nullptr);
    EXPECT_EQ (file.createInputStream()->readEntireStreamAsString(), "hello");
    EXPECT_EQ (missing.createInputStream(), nullptr);
    // Valid does not mean readable: this reference passed isValid() above and still gives no
    // stream, so a caller has to test the result for null.
    EXPECT_EQ (project.createInputStream(), nullptr);
    EXPECT_EQ (PoolReference().createInputStream(), nullptr);

    const auto description = file.createVarDescription();
    auto* object = description.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray names;
    for (auto& p : object->getProperties())
        names.add (p.name.toString());

    // StringArray compares element by element, so this fixes the order of the properties as well
    // as their names.
    EXPECT_EQ (names, juce::StringArray ({ "HashCode", "Mode", "Reference", "Type", "File" }));
    EXPECT_EQ ((juce::int64) description["HashCode"], file.getHashCode());
    EXPECT_EQ ((int) description["Mode"], 1);
    EXPECT_EQ (description["File"].toString(), existing.getFullPathName());
}

TEST (PoolReferences, StreamsOpenOnlyRegularFiles)
{
    // A saved state or preset may name any path: a device never ends, a FIFO blocks its open.
    compression_test::TemporaryFolder temp;
    FakeHost host (temp.getChildFile ("Project"));
    const auto paths = quor::test::HostilePaths::make (temp.folder, "x.txt", 0);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    for (const auto& [what, file] : paths.all())
    {
        if (file == paths.oversized)
            continue; // the pools' decoders bound what they read

        const PoolReference reference (&host, file.getFullPathName(), FileHandlerBase::AdditionalSourceCode);
        // The count before the call is subtracted, so only what is read during it matters. An
        // endless device would soon pass the limit of 64 * 1024 = 65536 bytes.
        const auto before = quor::test::bytesReadByProcess();
        EXPECT_EQ (reference.createInputStream(), nullptr) << what;
        EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << what;
    }

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

TEST (PoolReferences, FolderNamesAndWildcardsOfTheKinds)
{
    // Kinds 0 and 10 end in a slash and 12 does not. Numbers outside the known kinds, here 13 and
    // -1, give an empty name, which FolderHandler::getSubDirectory turns into an empty juce::File.
    EXPECT_EQ (FileHandlerBase::getFolderName (0), "AudioFiles/");
    EXPECT_EQ (FileHandlerBase::getFolderName (10), "AdditionalSourceCode/");
    EXPECT_EQ (FileHandlerBase::getFolderName (12), "DspNetworks");
    EXPECT_EQ (FileHandlerBase::getFolderName (13), "");
    EXPECT_EQ (FileHandlerBase::getFolderName (-1), "");
    EXPECT_EQ (FileHandlerBase::getWildcardForFiles (1), "*.jpg;*.png;*.PNG;*.JPG");
    EXPECT_EQ (FileHandlerBase::getWildcardForFiles (99), "*.*");
}

TEST (PoolReferences, LinksThatLeadOutOfTheirFolderAreNotRead)
{
    // A shared project (or an expansion) can carry links: the reference is harmless as text,
    // the link inside the folder leads to any file of the machine. Every kind of pool (images,
    // audio files, sample maps, MIDI files, samples, scripts) resolves through the same check.
    compression_test::TemporaryFolder temp;
    FakeHost host (temp.getChildFile ("Project"));
    host.expansions["Drums"] = std::make_unique<FolderHandler> (temp.getChildFile ("Expansions/Drums"));
    const auto outside = temp.getChildFile ("elsewhere");
    ASSERT_TRUE (outside.createDirectory().wasOk());
    ASSERT_TRUE (outside.getChildFile ("secret.bin").replaceWithText ("secret"));

    // folder is where prefix and kind together must lead. {SAMPLE_FOLDER} with Images, for
    // instance, means Project/Samples, since that prefix overrides the kind.
    struct Case { juce::String prefix; int kind; juce::File folder; };
    const Case cases[] = {
        { "{PROJECT_FOLDER}", FileHandlerBase::Images, temp.getChildFile ("Project/Images") },
        { "{PROJECT_FOLDER}", FileHandlerBase::AudioFiles, temp.getChildFile ("Project/AudioFiles") },
        { "{PROJECT_FOLDER}", FileHandlerBase::SampleMaps, temp.getChildFile ("Project/SampleMaps") },
        { "{PROJECT_FOLDER}", FileHandlerBase::MidiFiles, temp.getChildFile ("Project/MidiFiles") },
        { "{PROJECT_FOLDER}", FileHandlerBase::Scripts, temp.getChildFile ("Project/Scripts") },
        { "{SAMPLE_FOLDER}", FileHandlerBase::Images, temp.getChildFile ("Project/Samples") },
        { "{AUDIO_FILES}", FileHandlerBase::SampleMaps, temp.getChildFile ("Project/AudioFiles") },
        { "{EXP::Drums}", FileHandlerBase::Images, temp.getChildFile ("Expansions/Drums/Images") },
        { "{EXP::Drums}", FileHandlerBase::MidiFiles, temp.getChildFile ("Expansions/Drums/MidiFiles") },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.folder.createDirectory().wasOk());
        ASSERT_TRUE (c.folder.getChildFile ("inside.bin").replaceWithText ("inside"));
        const auto folderLink = c.folder.getChildFile ("out"), fileLink = c.folder.getChildFile ("secret.bin");
        // Project/AudioFiles occurs in two rows, so the second time both links are there already;
        // passing true replaces them. The results are ignored because the next line looks at the
        // links themselves.
        juce::ignoreUnused (outside.createSymbolicLink (folderLink, true), outside.getChildFile ("secret.bin").createSymbolicLink (fileLink, true));
        ASSERT_TRUE (folderLink.isSymbolicLink() && fileLink.isSymbolicLink());
        const auto where = c.prefix + " kind " + juce::String (c.kind);

        // These go through a linked folder, through a linked file, and through a linked folder to
        // a name that does not exist behind it. The last must be refused as well, so a missing
        // target is no reason to skip the check.
        for (const auto* name : { "out/secret.bin", "secret.bin", "out/missing/x.bin" })
        {
            const PoolReference r (&host, c.prefix + name, c.kind);
            EXPECT_EQ (r.getFile(), juce::File()) << where << " " << name;
            EXPECT_EQ (r.createInputStream(), nullptr) << where << " " << name;
        }

        // A plain file of the folder, and a name not there yet, still resolve.
        const PoolReference inside (&host, c.prefix + "inside.bin", c.kind);
        ASSERT_NE (inside.createInputStream(), nullptr) << where;
        EXPECT_EQ (inside.createInputStream()->readEntireStreamAsString(), "inside") << where;
        EXPECT_EQ (PoolReference (&host, c.prefix + "sub/new.bin", c.kind).getFile(), c.folder.getChildFile ("sub/new.bin")) << where;
    }
}
