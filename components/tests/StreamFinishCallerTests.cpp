// Every writer that ends a file stream of its own finds out whether the file holds every byte
// that went in. JUCE's stream keeps no status for a write the disk took only part of, and the
// last bytes wait in its buffer until the end: with room for all but the last byte, each writer
// says it failed and leaves what was there as it was (the archive extraction's plain and sample
// files, the dialog's export, a download's resumed bytes, a script's audio and text files and
// screenshots, a window's key map, the debug logger's audio dump, its log's header and its
// records, a dialog's log file's header and its lines, the shared sibling write). The shared
// finish is SiblingFileWriter::finishStream; the logs append through SiblingFileWriter::append.
#include "ScriptDisplayTestSupport.h"
#include "core/main_controller/DebugLogger.h"
#include "components/multipage/MultipageDialog.h"
#include "lossless_codec/archive/VorcArchiveWriter.h"
#include "lossless_codec/archive/VorcArchiver.h"
#include "scripting/api_objects/DownloadTarget.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/content/ScriptMultipageDialog.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/helpers/TopLevelWindowWithKeyMappings.h"
#include "tools/platform/SiblingFileWriter.h"
#include "test_support/quor_test/FullDisk.h"
#include "test_support/quor_test/RandomBytes.h"
#include "test_support/quor_test/TemporaryAppData.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace quor
{
namespace stream_finish_callers
{
namespace
{
/** Every file below the folder with its bytes. */
std::map<juce::String, juce::MemoryBlock> contentOf (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        files[f.getRelativePathFrom (folder)] = bytes;
    }

    return files;
}

/** Collects the archiver's errors. */
struct ErrorList : public vorc::VorcArchiver::Listener
{
    void onStatusMessage (const juce::String&) override {}
    void onVerboseMessage (const juce::String&) override {}
    void onCriticalError (const juce::String& m) override { errors.add (m); }

    juce::StringArray errors;
};

/** One writer: setUp puts the old state into the folder (called before each write), write
    writes the new file and says whether it succeeded, with its words for a failure. */
struct Writer
{
    const char* what;
    std::function<void()> setUp;
    std::function<bool (juce::String& said)> write;
    juce::File written;   ///< the file the successful write makes or replaces
    bool saysWhy = true;  ///< false: the writer answers false alone
    juce::File keptIn = {}; ///< the folder a failed write leaves as it was; the target folder when none
    int bytesShort = 1;     ///< how far short of the whole the disk's room is: more where two writes' lengths may differ
};

/** Whether the debug logger said its last dump was written (3) or not (4). */
struct DumpWatch : public DebugLogger::Listener
{
    void dumpStateChanged (int state) override { last = state; }
    int last = 0;
};

/** A window whose key map has a few hundred commands. */
struct KeyWindow : public juce::Component,
                   public TopLevelWindowWithKeyMappings
{
    explicit KeyWindow (const juce::File& f) : file (f)
    {
        for (int i = 0; i < 300; ++i)
            addShortcut ("command" + juce::String (i), "Tiles", "Command " + juce::String (i), juce::KeyPress ('a' + i % 26, juce::ModifierKeys::ctrlModifier, 0));
    }

    juce::File keyMapFile() const override { return file; }
    juce::File file;
};

const char* dialogScript = "const var D = Content.addMultipageDialog(\"D\", 0, 0);\n"
                           "const var p1 = D.addPage();\n"
                           "const var t = D.add(p1, \"TextInput\", { ID: \"name\", Text: \"Name\" });\n";
} // namespace

TEST (StreamFinishCallers, EveryWriterWhoseLastBytesFindTheDiskFullSaysSoAndKeepsWhatWasThere)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    const auto sandbox = test::createUniqueTemporaryFolder ("stream-finish");
    const auto folder = sandbox.getChildFile ("target");
    const auto old = juce::MemoryBlock ("the old file", 12);

    // The plain file's last chunk (1000 bytes) stays in the stream's buffer until the end.
    const auto archive = sandbox.getChildFile ("archive").getChildFile ("Samples.qa1");
    {
        ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
        vorc::VorcArchiveWriter w;
        w.addFile ("plain.bin", test::randomBytes (2 * 65536 + 1000, 1), juce::Time (2021, 2, 3, 4, 5, 6, 0, false));
        juce::AudioBuffer<float> tone (2, 40000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (c, i, (float) (0.5 * std::sin (0.02 * (i + 7 * c))));

        ASSERT_TRUE (w.addAudio ("sample.ch1", tone, 48000.0, 24, juce::Time (2021, 2, 3, 4, 5, 6, 0, false)));
        const auto r = w.write (archive);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    const auto extract = [&] (int mode, juce::String& said)
    {
        ErrorList listener;
        vorc::VorcArchiver archiver (nullptr, &listener);
        vorc::VorcArchiver::DecompressData data;
        data.overwriteMode = mode;
        data.supportFullDynamics = true;
        data.sourceFile = archive;
        data.targetDirectory = folder;
        const auto ok = archiver.extractSampleData (data);
        said = listener.errors.joinIntoString ("\n");
        return ok;
    };

    // Only the entry under test is written: the other one's file is there already, newer than
    // the archive, and the entry's own file is older.
    const auto archiveSetUp = [&] (const char* entry, const char* other)
    {
        folder.deleteRecursively();
        juce::String said;
        ASSERT_TRUE (extract (vorc::VorcArchiver::ForceOverwrite, said)) << said;
        ASSERT_TRUE (folder.getChildFile (other).setLastModificationTime (juce::Time::getCurrentTime()));
        ASSERT_TRUE (folder.getChildFile (entry).replaceWithData (old.getData(), old.getSize()));
        ASSERT_TRUE (folder.getChildFile (entry).setLastModificationTime (juce::Time (2000, 0, 1, 0, 0)));
    };

    const auto extractNewer = [&] (juce::String& said) { return extract (vorc::VorcArchiver::OverwriteIfNewer, said); };

    script_display_tests::Display d (dialogScript);
    auto* dialog = dynamic_cast<ScriptMultipageDialog*> (d.component ("D"));
    ASSERT_NE (dialog, nullptr);

    const auto consoleLines = [&d]
    {
        juce::StringArray lines;
        d.mc.getConsoleHandler().drainConsole ([&lines] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    };

    const auto scriptFile = [&d] (const juce::File& f) { return new ScriptingObjects::ScriptFile (d.p.get(), f); };

    const auto putOld = [&] (const juce::File& f)
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (f.replaceWithData (old.getData(), old.getSize()));
    };

    // A download holds its first bytes in the partial file and the resumed ones beside it.
    std::unique_ptr<ScriptingObjects::DownloadTarget> download;
    const auto resumed = test::randomBytes (20000, 3);

    const auto exported = folder.getChildFile ("dialog.dat");
    const auto audio = folder.getChildFile ("take.wav");
    const auto text = folder.getChildFile ("notes.txt");
    const auto shared = folder.getChildFile ("shared.bin");
    const auto screenshot = folder.getChildFile ("shot.png");
    const auto keyMap = folder.getChildFile ("keys.xml");
    KeyWindow keys (keyMap);
    const auto longText = juce::String::repeatedString ("a line of notes\n", 3000);

    // The debug logger writes its dump where it is told and its log below the application data.
    const test::TemporaryAppData appData;
    auto& logger = d.mc.getDebugLogger();
    const auto logs = DebugLogger::getLogFolder();
    const auto dump = folder.getChildFile ("dump.wav");
    DumpWatch dumpWatch;
    logger.addListener (&dumpWatch);
    juce::AudioBuffer<float> second (2, 44100);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < second.getNumSamples(); ++i)
            second.setSample (c, i, (float) (0.5 * std::sin (0.03 * (i + 11 * c))));

    const auto freshLogs = [&]
    {
        logger.stopLogging();
        logs.deleteRecursively();
        ASSERT_TRUE (logs.createDirectory().wasOk());
        consoleLines();
    };

    // A dialog whose description names a log file: the header and the first line go in when
    // the file is named, every event after it is a line of its own. A failure is shown where the
    // dialog shows its problems.
    multipage::State::Ptr logState;
    std::unique_ptr<multipage::Dialog> logDialog;
    const auto dialogLog = folder.getChildFile ("install.log");
    const auto eventLine = juce::String::repeatedString ("an event of the dialog, ", 120);

    const auto openDialog = [&]
    {
        logDialog.reset();
        logState = nullptr;
        putOld (dialogLog);
        logState = new multipage::State (juce::var());
        logDialog = std::make_unique<multipage::Dialog> (juce::var(), *logState);
    };

    const auto dialogProblems = [&] { return logDialog->getShownProblems().joinIntoString ("\n"); };

    const Writer writers[] = {
        { "the archive extraction's plain file", [&] { archiveSetUp ("plain.bin", "sample.ch1"); }, extractNewer, folder.getChildFile ("plain.bin") },
        { "the archive extraction's sample file", [&] { archiveSetUp ("sample.ch1", "plain.bin"); }, extractNewer, folder.getChildFile ("sample.ch1") },
        { "the dialog's export", [&] { putOld (exported); consoleLines(); },
          [&] (juce::String& said)
          {
              dialog->exportAsMonolith (juce::var (scriptFile (exported)));
              said = consoleLines().joinIntoString ("\n");
              return ! said.contains ("exportAsMonolith");
          },
          exported },
        { "a download's resumed bytes",
          [&]
          {
              folder.deleteRecursively();
              ASSERT_TRUE (folder.createDirectory().wasOk());
              download = std::make_unique<ScriptingObjects::DownloadTarget> (folder.getChildFile ("file.bin"));
              ASSERT_TRUE (download->beginFresh());
              ASSERT_TRUE (download->getPartialFile().replaceWithData (old.getData(), old.getSize()));
              ASSERT_TRUE (download->beginResume().replaceWithData (resumed.getData(), resumed.getSize()));
          },
          [&] (juce::String&) { return download->mergeResumeFile(); },
          juce::File(), false },
        { "a script's audio file", [&] { putOld (audio); consoleLines(); },
          [&] (juce::String& said)
          {
              juce::Array<juce::var> channels;

              for (int c = 0; c < 2; ++c)
              {
                  auto* b = new VariantBuffer (30000);

                  for (int i = 0; i < 30000; ++i)
                      b->setSample (i, (float) std::sin (0.01 * i));

                  channels.add (juce::var (b));
              }

              const juce::var file (scriptFile (audio));
              const auto ok = dynamic_cast<ScriptingObjects::ScriptFile*> (file.getObject())->writeAudioFile (channels, 44100.0, 24);
              said = consoleLines().joinIntoString ("\n");
              return ok;
          },
          audio },
        { "a script's text file", [&] { putOld (text); consoleLines(); },
          [&] (juce::String& said)
          {
              const juce::var file (scriptFile (text));
              const auto ok = dynamic_cast<ScriptingObjects::ScriptFile*> (file.getObject())->writeString (longText);
              said = consoleLines().joinIntoString ("\n");
              return ok;
          },
          text },
        { "a script's screenshot", [&] { putOld (screenshot); consoleLines(); },
          [&] (juce::String& said)
          {
              bool ok = false;
              d.cc->makeScreenshot (screenshot, { 0.0f, 0.0f, 400.0f, 300.0f }, [&ok] (bool written) { ok = written; });
              said = consoleLines().joinIntoString ("\n");
              return ok;
          },
          screenshot },
        { "a window's key map", [&] { putOld (keyMap); },
          [&] (juce::String&) { return keys.writeKeyMapFile(); },
          keyMap, false },
        { "the debug logger's audio dump", [&] { putOld (folder.getChildFile ("before.txt")); consoleLines(); },
          [&] (juce::String& said)
          {
              dumpWatch.last = 0;
              logger.requestDump (second, {}, false, dump);
              said = consoleLines().joinIntoString ("\n");
              return dumpWatch.last == 3;
          },
          dump },
        { "the debug log's header", freshLogs,
          [&] (juce::String& said)
          {
              logger.startLogging();
              said = consoleLines().joinIntoString ("\n");
              return logger.getLastWriteResult().wasOk();
          },
          logs.getChildFile ("Debuglog.txt"), true, logs, 16 }, // the header names the CPU's speed now, which may lose a digit
        { "the debug log's records",
          [&]
          {
              freshLogs();
              logger.startLogging();

              // The log's header names the machine (its CPU's speed): old text of a fixed size in
              // its place keeps the two writes the same length.
              ASSERT_TRUE (logger.getLogFile().replaceWithData (old.getData(), old.getSize()));

              for (int i = 0; i < 300; ++i)
                  logger.logMessage ("a line of the log that the flush appends, number " + juce::String (i));

              consoleLines();
          },
          [&] (juce::String& said)
          {
              const auto r = logger.flush();
              said = consoleLines().joinIntoString ("\n");
              return r.wasOk();
          },
          logs.getChildFile ("Debuglog.txt"), true, logs },
        { "a dialog's log file's header", openDialog,
          [&] (juce::String& said)
          {
              logState->setLogFile (dialogLog);
              said = dialogProblems();
              return said.isEmpty();
          },
          dialogLog },
        { "a dialog's log file's lines",
          [&]
          {
              openDialog();
              logState->setLogFile (dialogLog);

              // The header names the time: old text of a fixed size in its place keeps the two
              // writes the same length.
              ASSERT_TRUE (dialogLog.replaceWithData (old.getData(), old.getSize()));
          },
          [&] (juce::String& said)
          {
              logState->logMessage (multipage::MessageType::Action, eventLine);
              said = dialogProblems();
              return said.isEmpty();
          },
          dialogLog },
        { "the shared sibling write", [&] { putOld (shared); },
          [&] (juce::String& said)
          {
              const auto r = SiblingFileWriter::write (shared, [] (juce::OutputStream& out)
              {
                  const auto bytes = test::randomBytes (40000, 4);
                  return out.write (bytes.getData(), bytes.getSize());
              });
              said = r.getErrorMessage();
              return r.wasOk();
          },
          shared },
    };

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.what);
        juce::String said;

        // Once with room: the size of everything the write leaves.
        w.setUp();
        ASSERT_TRUE (w.write (said)) << said;
        const auto place = w.written != juce::File() ? w.written : download->getPartialFile();
        const auto whole = place.getSize();
        ASSERT_GT (whole, (juce::int64) old.getSize());

        // Again with room for all of it but its last byte (or its last few).
        w.setUp();
        const auto keptIn = w.keptIn != juce::File() ? w.keptIn : folder;
        const auto before = contentOf (keptIn);
        bool ok = true;

        {
            const test::FullDisk full ((rlim_t) (whole - w.bytesShort));
            ok = w.write (said);
        }

        EXPECT_FALSE (ok) << "a file one byte short was taken for whole";

        if (w.saysWhy)
        {
            EXPECT_TRUE (said.contains ("only part") || said.contains ("too large")) << said;
        }

        EXPECT_TRUE (contentOf (keptIn) == before) << "what was there is kept, and no half file or sibling stays";
    }

    logDialog.reset();
    logState = nullptr;
    logger.stopLogging();
    logger.removeListener (&dumpWatch);

    sandbox.deleteRecursively();
}

} // namespace stream_finish_callers
} // namespace quor
