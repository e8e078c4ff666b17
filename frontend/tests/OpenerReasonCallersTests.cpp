// Files the user named or chose, or that belong to the project (the favourites database, a help
// page, a sample map's monolith, a file a script reads, an archive the installer unzips, an
// audio file dropped on a waveform), can be a FIFO, a folder, a link to itself, a link to
// nothing or a file over the reader's cap. Every reader built on the shared open says which
// file and the open's reason in the line the user sees (a log line, a page, a result, a console
// line), a missing file keeps its words (none where its absence is normal), and a plain
// readable file still reads.
#include "components/presets/PresetFavorites.h"
#include "components/tests/MultipageTaskFixture.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "scripting/api_objects/ScriptFile.h"
#include "streaming/monolith/VorcMonolithInfo.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/markdown/MarkdownFileResolvers.h"
#include "tools/markdown/MarkdownLink.h"

#include "quor_test/CapturedLog.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace opener_reason_tests
{
using namespace quor;

enum class Shape { fifo, folder, linkToItself, linkToNothing, overTheCap, missing, readable };

struct ShapeCase
{
    Shape shape;
    const char* what;
    const char* reason; ///< the words of the shared open the line must hold; none for a file that reads
};

const ShapeCase shapes[] = {
    { Shape::fifo, "a FIFO", "it is not a regular file" },
    { Shape::folder, "a folder", "it is not a regular file" },
    { Shape::linkToItself, "a link to itself", "it leads round in a loop of links" },
    { Shape::linkToNothing, "a link to nothing", "it leads through a link to nothing" },
    { Shape::overTheCap, "a file over the cap", "larger than " },
    { Shape::missing, "nothing there", "the file does not exist" },
    { Shape::readable, "a plain readable file", nullptr },
};

juce::String fileName (const juce::File& f) { return f.getFileName(); }
juce::String fullPath (const juce::File& f) { return f.getFullPathName(); }

struct Caller
{
    const char* name;
    juce::String fileName; ///< made in a folder of its own for each shape
    juce::int64 cap;       ///< the reader's cap; 0 when it has none
    /** What a missing file gives, where that is not the open's reason: "" for an optional
        file whose absence is normal. */
    std::optional<juce::String> missingAnswer;
    bool folderIsAPlace;   ///< a folder at the name is looked into, not refused: it says nothing
    std::function<void (const juce::File&)> writeReadable;
    juce::String readableAnswer; ///< what a plain readable file gives
    std::function<juce::String (const juce::File&)> call; ///< what the user sees
    juce::String (*named) (const juce::File&);            ///< how the line names the file
};

/** What the caller made of the file: the log lines written while it ran, one a line. */
juce::String loggedWhile (const std::function<void()>& run)
{
    test::CapturedLog log;
    run();
    return log.getLines().joinIntoString ("\n");
}

void writeText (const juce::File& f, const juce::String& text)
{
    ASSERT_TRUE (f.replaceWithText (text, false, false, "\n"));
}

/** A short lossless stream, as a sample map's monolith holds it. */
void writeMonolith (const juce::File& f)
{
    juce::AudioBuffer<float> audio (1, 4096);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));

    vorc::QuorLosslessAudioFormat format;
    auto stream = std::make_unique<juce::FileOutputStream> (f);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

/** A short WAV file. */
void writeWav (const juce::File& f)
{
    juce::AudioBuffer<float> audio (1, 512);
    audio.clear();
    audio.setSample (0, 100, 0.5f);
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (f);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

/** The audio files a waveform loads: each through the shared reader of whole files. */
struct AudioFiles : public MultiChannelAudioBuffer::DataProvider
{
    AudioFiles() { formatManager.registerBasicFormats(); }
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& r) override { return loadAbsoluteFile (juce::File (r), r); }
    juce::File parseFileReference (const juce::String& r) override { return juce::File (r); }
};

/** A zip archive of one small text file. */
void writeZip (const juce::File& f)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream ("text", 4, true), 0, "inside.txt", juce::Time::getCurrentTime());
    juce::FileOutputStream out (f);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

/** The error lines of the installer's unzip task over the archive, one a line. */
juce::String unzipErrors (const juce::File& archive)
{
    using namespace quor::multipage::test_support;
    TaskFixture f (pages ({ R"({"Type": "UnzipTask", "ID": "u", "EventTrigger": "OnCall", "Source": )" + quoted (archive.getFullPathName())
                            + R"(, "Target": )" + quoted (archive.getSiblingFile ("unzipped").getFullPathName()) + "}" }));
    auto* task = f.find();

    if (task == nullptr)
        return "no unzip task";

    task->perform();

    if (! f.waitForJobs (30000))
        return "the unzip task did not end";

    juce::StringArray errors;

    for (const auto& line : f.lines)
        if (line.startsWith ("ERROR: "))
            errors.add (line);

    return errors.joinIntoString ("\n");
}

void make (Shape shape, const juce::File& file, juce::int64 cap, const std::function<void (const juce::File&)>& writeReadable)
{
    const auto path = file.getFullPathName();

    switch (shape)
    {
        case Shape::fifo:          ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0); break;
        case Shape::folder:        ASSERT_TRUE (file.createDirectory().wasOk()); break;
        case Shape::linkToItself:  ASSERT_EQ (::symlink (path.toRawUTF8(), path.toRawUTF8()), 0); break;
        case Shape::linkToNothing: ASSERT_EQ (::symlink (file.getSiblingFile ("nothing-here").getFullPathName().toRawUTF8(), path.toRawUTF8()), 0); break;
        case Shape::overTheCap:
            ASSERT_TRUE (file.create().wasOk());
            ASSERT_EQ (::truncate (path.toRawUTF8(), (off_t) (cap + 1)), 0); // sparse: no disk space taken
            break;
        case Shape::missing:       break;
        case Shape::readable:      writeReadable (file); break;
    }
}

TEST (OpenerReasons, EveryReaderSaysWhichFileAndTheOpensReason)
{
    const auto base = test::createUniqueTemporaryFolder ("opener-reasons");
    const juce::ScopeGuard removeBase { [base] { base.deleteRecursively(); } };

    const auto scriptCall = [] (std::function<void (ScriptingObjects::ScriptFile&)> run) {
        return [run] (const juce::File& f) {
            return loggedWhile ([&] {
                juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptFile> object (new ScriptingObjects::ScriptFile (nullptr, f));
                run (*object);
            });
        };
    };

    const auto hashOfText = juce::SHA256 (juce::String ("text").toUTF8()).toHexString();

    const Caller callers[] = {
        { "PresetFavorites::load", PresetFavorites::databaseFileName, PresetFavorites::maxDatabaseBytes, juce::String(), false,
          [] (const juce::File& f) { writeText (f, "{}"); }, {},
          [] (const juce::File& f) { return loggedWhile ([&] { PresetFavorites favorites; favorites.load (f.getParentDirectory()); }); },
          fullPath },
        { "MarkdownLink::toString (FileText)", "page.md", MarkdownLink::maxPageBytes, juce::String(), true, // a folder is a folder of pages: its Readme.md is the page
          [] (const juce::File& f) { writeText (f, "# Page\n\nText.\n"); }, "# Page\n\nText.\n",
          [] (const juce::File& f) { return MarkdownLink (f.getParentDirectory(), "/page").toString (MarkdownLink::FileText); },
          fileName },
        { "MarkdownParser::FileLinkResolver (the help viewer's page)", "page.md", MarkdownLink::maxPageBytes, juce::String(), true,
          [] (const juce::File& f) { writeText (f, "# Page\n\nText.\n"); }, "# Page\n\nText.\n",
          [] (const juce::File& f) {
              MarkdownParser::FileLinkResolver resolver (f.getParentDirectory());
              return resolver.getContent (MarkdownLink (f.getParentDirectory(), "/page"));
          },
          fileName },
        { "VorcMonolithInfo::mapFiles", "m.ch1", 0, std::nullopt, false, writeMonolith, {},
          [] (const juce::File& f) { VorcMonolithInfo info ({ f }, "m", 1, 0); return info.mapFiles().getErrorMessage(); },
          fileName },
        { "VorcMonolithInfo::verifyAllBlocks", "m.ch1", 0, std::nullopt, false, writeMonolith, {},
          [] (const juce::File& f) { VorcMonolithInfo info ({ f }, "m", 1, 0); return info.verifyAllBlocks().getErrorMessage(); },
          fileName },
        { "File.loadAsString", "file.txt", ScriptingObjects::ScriptFile::maxReadBytes, juce::String(), false,
          [] (const juce::File& f) { writeText (f, "text"); }, "text",
          scriptCall ([] (ScriptingObjects::ScriptFile& f) { juce::Logger::writeToLog (f.loadAsString()); }),
          fullPath },
        { "File.loadAsObject", "file.json", ScriptingObjects::ScriptFile::maxReadBytes, juce::String(), false,
          [] (const juce::File& f) { writeText (f, "{\"a\": 1}"); }, "1",
          scriptCall ([] (ScriptingObjects::ScriptFile& f) { juce::Logger::writeToLog (f.loadAsObject().getProperty ("a", {}).toString()); }),
          fullPath },
        { "File.loadFromXmlFile", "file.xml", ScriptingObjects::ScriptFile::maxReadBytes, juce::String(), false,
          [] (const juce::File& f) { writeText (f, "<Root a=\"1\"/>"); }, "1",
          scriptCall ([] (ScriptingObjects::ScriptFile& f) { juce::Logger::writeToLog (f.loadFromXmlFile().getProperty ("a", {}).toString()); }),
          fullPath },
        { "File.loadEncryptedObject", "file.dat", ScriptingObjects::ScriptFile::maxReadBytes, juce::String(), false,
          [] (const juce::File& f) {
              auto* object = new juce::DynamicObject();
              object->setProperty ("a", 1);
              juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptFile> file (new ScriptingObjects::ScriptFile (nullptr, f));
              ASSERT_TRUE (file->writeEncryptedObject (juce::var (object), "key"));
          }, "1",
          scriptCall ([] (ScriptingObjects::ScriptFile& f) { juce::Logger::writeToLog (f.loadEncryptedObject ("key").getProperty ("a", {}).toString()); }),
          fullPath },
        { "File.getHash", "file.bin", 0, juce::String(), false,
          [] (const juce::File& f) { writeText (f, "text"); }, hashOfText,
          scriptCall ([] (ScriptingObjects::ScriptFile& f) {
              if (const auto hash = f.getHash(); hash != juce::String::repeatedString ("0", 64))
                  juce::Logger::writeToLog (hash);
          }),
          fullPath },
        // The source is looked up as an asset when no file is there.
        { "UnzipTask", "archive.zip", 0, juce::String ("ERROR: No source archive specified"), false, writeZip, {},
          [] (const juce::File& f) { return unzipErrors (f); },
          fullPath },
        { "MultiChannelAudioBuffer::DataProvider::loadAbsoluteFile", "sound.wav", 0, juce::String ("sound.wav can't be loaded not found"), false,
          writeWav, {},
          [] (const juce::File& f) {
              MultiChannelAudioBuffer::DataProvider::Ptr files (new AudioFiles());
              const auto loaded = files->loadFile (f.getFullPathName());
              return loaded->r.failed() ? loaded->r.getErrorMessage() : juce::String();
          },
          fileName },
    };

    int index = 0;

    for (const auto& caller : callers)
    {
        for (const auto& s : shapes)
        {
            if (s.shape == Shape::overTheCap && caller.cap <= 0)
                continue;

            SCOPED_TRACE (juce::String (caller.name) + ", " + s.what);
            const auto folder = base.getChildFile (juce::String (index++));
            ASSERT_TRUE (folder.createDirectory().wasOk());
            const auto file = folder.getChildFile (caller.fileName);
            make (s.shape, file, caller.cap, caller.writeReadable);

            // A reader that blocks in the FIFO's open after all is let go on, so the row fails instead of hanging.
            test::HangGuard fifoGuard ([fifo = file] { test::HostilePaths::releaseFifoReaders (fifo); });
            const auto line = caller.call (file);
            fifoGuard.dismiss();
            EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";

            if (s.reason == nullptr)
                EXPECT_EQ (line, caller.readableAnswer);
            else if (s.shape == Shape::missing && caller.missingAnswer.has_value())
                EXPECT_EQ (line, *caller.missingAnswer);
            else if (s.shape == Shape::folder && caller.folderIsAPlace)
                EXPECT_TRUE (line.isEmpty()) << line;
            else
            {
                EXPECT_TRUE (line.contains (caller.named (file))) << line;
                EXPECT_TRUE (line.contains (s.reason)) << line;
            }
        }
    }
}

} // namespace opener_reason_tests
