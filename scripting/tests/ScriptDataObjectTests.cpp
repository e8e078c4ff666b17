// The display-buffer object (copies, views, resized buffers, paths), the timer object and
// the file objects with the FileSystem that hands them out.
#include "ApiTestTree.h"
#include "ContentTestProcessor.h"
#include "ScriptTestSupport.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "core/tests/PresetTestSupport.h"
#include "quor_test/FullDisk.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/api_objects/ScriptRingBuffer.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiFileSystem.h"
#include "scripting/api_objects/TimerObject.h"
#include "tools/complex_data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <juce_cryptography/juce_cryptography.h>

namespace quor::api_test
{
namespace
{

/** The product's tree in small with "Buffer" registered and a display-buffer object "rb"
    of the clipper's buffer 0 (one channel of 1024 samples holding 0, 1, 2, ...). */
struct RingBufferFixture : public ::testing::Test
{
    void SetUp() override
    {
        f.fixture.engine.registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
        ASSERT_EQ (f.run ("const var rb = Synth.getDisplayBufferSource(\"OrvoClipFX\").getDisplayBuffer(0);"
                          "rb.setRingBufferProperties({\"BufferLength\": 1024, \"NumChannels\": 1});"), "");
        fillWithRamp (1024);
    }

    SimpleRingBuffer& ring() { return *f.clip->buffers[0]; }

    /** Writes 0, 1, ... n-1 and brings the read buffer up to date, as the message thread's
        display event would. */
    void fillWithRamp (int n, float step = 1.0f)
    {
        juce::AudioBuffer<float> data (1, n);

        for (int i = 0; i < n; ++i)
            data.setSample (0, i, step * (float) i);

        ring().write (data);
        ring().onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, {});
    }

    ApiTreeFixture f;
};

TEST_F (RingBufferFixture, CopyReadBufferChecksItsTargetAndAllocatesNothing)
{
    ASSERT_EQ (f.run ("const var b = Buffer.create(1024); const var small = Buffer.create(10);"), "");

    auto* target = VariantBuffer::fromVar (f.eval ("b"));
    auto* rbObject = dynamic_cast<ScriptingObjects::ScriptRingBuffer*> (f.eval ("rb").getObject());
    ASSERT_TRUE (target != nullptr && rbObject != nullptr);

    {
        const auto targetValue = f.eval ("b");
        test::ScopedAllocationCounter counter;
        rbObject->copyReadBuffer (targetValue);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    EXPECT_EQ ((*target)[0], 0.0f);
    EXPECT_EQ ((*target)[1023], 1023.0f);

    struct Case { const char* call; const char* error; };
    const Case cases[] = {
        { "rb.copyReadBuffer(small);", "size mismatch (10). Expected: 1024" },
        { "rb.copyReadBuffer([b, b]);", "Illegal channel amount: 2. Expected: 1" },
        { "rb.copyReadBuffer([5]);", "Channel 1 is not a buffer" },
        { "rb.copyReadBuffer(5);", "You need to pass in a Buffer object" },
    };

    for (auto& c : cases)
    {
        script_test::LogCapture log;
        EXPECT_EQ (f.run (c.call), "");
        EXPECT_TRUE (log.lastScriptError().contains (c.error)) << c.call << ": " << log.lastScriptError();
    }
}

TEST_F (RingBufferFixture, ResizedBuffersStayInsideTheirStorage)
{
    // A quarter of the length: the midpoint of min and max of each block of four.
    ASSERT_EQ (f.run ("const var q = rb.getResizedBuffer(256, 0);"), "");
    auto* q = VariantBuffer::fromVar (f.eval ("q"));
    ASSERT_NE (q, nullptr);
    ASSERT_EQ (q->size, 256);
    EXPECT_EQ ((*q)[0], 1.5f);
    EXPECT_EQ ((*q)[255], 1021.5f);

    // More values than the ring buffer holds: every value is written, none past the end.
    ASSERT_EQ (f.run ("const var more = rb.getResizedBuffer(3000, 0); const var none = rb.getResizedBuffer(0, 0);"), "");
    auto* more = VariantBuffer::fromVar (f.eval ("more"));
    ASSERT_NE (more, nullptr);
    EXPECT_EQ (more->size, 3000);
    EXPECT_EQ ((*more)[2999], 1023.0f);
    EXPECT_EQ ((int) f.eval ("none.length"), 0);

    // A live view keeps its storage when the ring buffer is resized.
    ASSERT_EQ (f.run ("const var view = rb.getReadBuffer();"), "");
    auto* view = VariantBuffer::fromVar (f.eval ("view"));
    ASSERT_EQ (view->size, 1024);
    EXPECT_EQ ((*view)[5], 5.0f);
    ASSERT_EQ (f.run ("rb.setRingBufferProperties({\"BufferLength\": 100, \"NumChannels\": 4});"), "");
    EXPECT_EQ (ring().getLength(), 512) << "lengths are clamped to 512 and more";
    EXPECT_EQ (ring().getNumChannels(), 2) << "and to two channels";
    EXPECT_EQ ((*view)[1023], 1023.0f) << "the old view still reads the old samples";

    // The path of the waveform lies in the given area.
    fillWithRamp (512, 1.0f / 512.0f);
    ASSERT_EQ (f.run ("const var p = rb.createPath([10, 20, 100, 50], [0.0, 1.0, 0, 0], 0.0);"), "");
    auto* path = dynamic_cast<ScriptingObjects::PathObject*> (f.eval ("p").getObject());
    ASSERT_NE (path, nullptr);
    const auto bounds = path->getPath().getBounds();
    EXPECT_FALSE (bounds.isEmpty());
    EXPECT_TRUE (juce::Rectangle<float> (9.0f, 19.0f, 102.0f, 52.0f).contains (bounds)) << bounds.toString();
}

//==============================================================================
/** A script processor with Engine and FileSystem on its own script thread. */
struct ScriptObjectProcessor : public ::testing::Test
{
    void SetUp() override
    {
        processor.registerExtraObjects = [this] (QuorJavascriptEngine& e)
        {
            e.registerApiClass (new ScriptingApi::Engine (&processor));
            e.registerApiClass (new ScriptingApi::FileSystem (&processor));
        };
    }

    test::TemporaryAppData appData;
    content_test::ContentTestProcessor processor;
};

TEST_F (ScriptObjectProcessor, TimersTickOnTheScriptThreadAndRefuseShortIntervals)
{
    ASSERT_TRUE (processor.compile ("const var t = Engine.createTimerObject(); var ticks = 0;\n"
                                    "t.setTimerCallback(function() { ticks++; });").wasOk());

    for (auto* tooShort : { "t.startTimer(10);", "t.startTimer(10.9);" })
    {
        const auto r = processor.execute (tooShort);
        EXPECT_TRUE (r.failed() && r.getErrorMessage().contains ("Go easy on the timer")) << tooShort;
        EXPECT_FALSE ((bool) processor.eval ("t.isTimerRunning()"));
    }

    ASSERT_TRUE (processor.execute ("t.startTimer(20);").wasOk());
    EXPECT_TRUE ((bool) processor.eval ("t.isTimerRunning()"));
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) processor.eval ("ticks") >= 3; }, 5000));
    EXPECT_GE ((juce::int64) processor.eval ("t.getMilliSecondsSinceCounterReset()"), 40);

    // A callback that is no function stops the timer at its next tick, with no error.
    ASSERT_TRUE (processor.execute ("t.setTimerCallback(5);").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return ! (bool) processor.eval ("t.isTimerRunning()"); }, 5000));
    ASSERT_TRUE (processor.execute ("t.resetCounter();").wasOk());
    EXPECT_LT ((juce::int64) processor.eval ("t.getMilliSecondsSinceCounterReset()"), 1000);
}

// Callbacks swapped while the message thread ticks: every tick sees a whole holder.
TEST_F (ScriptObjectProcessor, ReplacingTheTimerCallbackWhileItTicksIsSafe)
{
    ASSERT_TRUE (processor.compile ("const var t = Engine.createTimerObject(); var ticks = 0;\n"
                                    "t.setTimerCallback(function() { ticks++; }); t.startTimer(11);").wasOk());

    std::atomic<bool> stop { false };
    std::thread swapper ([&]
    {
        while (! stop.load())
            processor.execute ("t.setTimerCallback(function() { ticks++; });");
    });

    test::pumpMessages (300);
    stop = true;
    swapper.join();
    EXPECT_GT ((int) processor.eval ("ticks"), 0);
}

TEST_F (ScriptObjectProcessor, FilesReadWriteAndNavigate)
{
    const auto folder = appData.getFolder().getChildFile ("files");
    folder.createDirectory();
    const auto path = folder.getFullPathName().replace ("\\", "/");

    ASSERT_TRUE (processor.compile ("const var dir = FileSystem.fromAbsolutePath(\"" + path + "\");\n"
                                    "const var f = dir.getChildFile(\"song.txt\");").wasOk());

    // Path forms.
    EXPECT_EQ (processor.eval ("f.toString(f.FullPath)").toString(), folder.getChildFile ("song.txt").getFullPathName());
    EXPECT_EQ (processor.eval ("f.toString(f.NoExtension)").toString(), "song");
    EXPECT_EQ (processor.eval ("f.toString(f.Extension)").toString(), ".txt");
    EXPECT_EQ (processor.eval ("f.toString(f.Filename)").toString(), "song.txt");
    EXPECT_EQ (processor.eval ("f.toString(4)").toString(), "");
    EXPECT_EQ (processor.eval ("f.getHash()").toString(), juce::String::repeatedString ("0", 64));
    EXPECT_TRUE (processor.eval ("FileSystem.fromAbsolutePath(\"relative/x\")").isVoid());

    // Text: line breaks become "\n"; JSON must hold an object or an array.
    ASSERT_TRUE ((bool) processor.eval ("f.writeString(\"a\\r\\nb\")"));
    EXPECT_EQ (folder.getChildFile ("song.txt").loadFileAsString(), "a\nb");
    ASSERT_TRUE ((bool) processor.eval ("f.writeObject({\"x\": [1, 2.5]})"));
    EXPECT_EQ (processor.eval ("trace(f.loadAsObject())").toString().removeCharacters (" \r\n\t"), "{\"x\":[1,2.5]}");
    ASSERT_TRUE ((bool) processor.eval ("f.writeString(\"5\")"));
    EXPECT_TRUE (processor.eval ("f.loadAsObject()").isVoid());

    // Nesting deeper than the parser may recurse gives void, not a crash.
    folder.getChildFile ("song.txt").replaceWithText (juce::String::repeatedString ("[", 100000));
    EXPECT_TRUE (processor.eval ("f.loadAsObject()").isVoid());

    // Enciphered objects: the same key restores, another key gives void.
    ASSERT_TRUE ((bool) processor.eval ("f.writeEncryptedObject({\"a\": 1}, \"key\")"));
    EXPECT_EQ ((int) processor.eval ("f.loadEncryptedObject(\"key\").a"), 1);
    EXPECT_TRUE (processor.eval ("f.loadEncryptedObject(\"other\")").isVoid());
    ASSERT_TRUE ((bool) processor.eval ("f.writeEncryptedObject([1, 2], \"key\")"));
    EXPECT_TRUE (folder.getChildFile ("song.txt").loadFileAsString().startsWith ("8.")) << "\"[1,2]\" and its zero byte make one block";

    // Rename keeps the extension; the object keeps its old path.
    ASSERT_TRUE ((bool) processor.eval ("f.rename(\"new.json\")"));
    EXPECT_TRUE (folder.getChildFile ("new.txt").existsAsFile());
    EXPECT_FALSE ((bool) processor.eval ("f.isFile()"));

    // XML: a value without a tree writes nothing.
    EXPECT_FALSE ((bool) processor.eval ("dir.getChildFile(\"x.xml\").writeAsXmlFile([], \"Root\")"));
    EXPECT_TRUE ((bool) processor.eval ("dir.getChildFile(\"x.xml\").writeAsXmlFile({\"a\": 1}, \"Root\")"));
    EXPECT_EQ ((int) processor.eval ("dir.getChildFile(\"x.xml\").loadFromXmlFile().a"), 1);

    // Siblings, children, searches (".DS_Store" is left out).
    EXPECT_EQ (processor.eval ("dir.getChildFile(\"new.txt\").getNonExistentSibling().toString(3)").toString(), "new2.txt");
    EXPECT_TRUE ((bool) processor.eval ("dir.getChildFile(\"new.txt\").isChildOf(dir, false)"));
    folder.getChildFile (".DS_Store").create();
    folder.getChildFile ("sub").getChildFile ("deep.txt").create();
    EXPECT_EQ ((int) processor.eval ("FileSystem.findFiles(dir, \"*.txt\", false).length"), 1);
    EXPECT_EQ ((int) processor.eval ("FileSystem.findFiles(dir, \"*.txt\", true).length"), 2);
    EXPECT_FALSE ((bool) processor.eval ("dir.getChildFile(\"sub\").getChildFile(\"deep.txt\").isChildOf(dir, false)"));
    EXPECT_TRUE ((bool) processor.eval ("dir.getChildFile(\"sub\").getChildFile(\"deep.txt\").isChildOf(dir, true)"));
    EXPECT_EQ ((int) processor.eval ("FileSystem.findFiles(f, \"*\", false).length"), 0);
}

// Every writer of the file object goes through one text write: a disk that fills up half way
// answers false and keeps the file that was there.
TEST_F (ScriptObjectProcessor, EveryFileWriterThatRunsOutOfSpaceAnswersFalseAndKeepsTheOldFile)
{
    const auto folder = appData.getFolder().getChildFile ("full");
    folder.createDirectory();
    const auto path = folder.getFullPathName().replace ("\\", "/");
    ASSERT_TRUE (processor.compile ("const var f = FileSystem.fromAbsolutePath(\"" + path + "\").getChildFile(\"data.txt\");\n"
                                    "const var big = {}; for (var i = 0; i < 100; i++) big[\"key\" + i] = \"a value of some length \" + i;").wasOk());

    const char* writers[] = { "f.writeString(trace(big))", "f.writeObject(big)", "f.writeEncryptedObject(big, \"key\")",
                              "f.writeAsXmlFile(big, \"Root\")" };

    for (auto* writer : writers)
    {
        ASSERT_TRUE ((bool) processor.eval ("f.writeString(\"old\")")) << writer;

        juce::var written;

        {
            const test::FullDisk full;
            written = processor.eval (writer);
        }

        EXPECT_FALSE ((bool) written) << writer << ": a cut write is no success";
        EXPECT_EQ (folder.getChildFile ("data.txt").loadFileAsString(), "old") << writer << ": the old file is untouched";
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << writer << ": nothing is left beside it";

        EXPECT_TRUE ((bool) processor.eval (writer)) << writer << ": with room again it writes";
        EXPECT_GT (folder.getChildFile ("data.txt").getSize(), 64) << writer;
    }
}

// A copy over a file that is there: a disk that fills up half way answers false and keeps the
// file that was there, with nothing beside it; with room again the copy is whole.
TEST_F (ScriptObjectProcessor, AFileCopyThatRunsOutOfSpaceAnswersFalseAndKeepsTheOldFile)
{
    const auto folder = appData.getFolder().getChildFile ("full-copy");
    folder.createDirectory();
    juce::String text;

    for (int i = 0; i < 100; ++i)
        text << "line " << i << " of the file that is copied\n";

    ASSERT_TRUE (folder.getChildFile ("source.txt").replaceWithText (text, false, false, "\n"));
    ASSERT_TRUE (folder.getChildFile ("copy.txt").replaceWithText ("old"));
    const auto path = folder.getFullPathName().replace ("\\", "/");
    ASSERT_TRUE (processor.compile ("const var dir = FileSystem.fromAbsolutePath(\"" + path + "\");\n"
                                    "const var source = dir.getChildFile(\"source.txt\");\n"
                                    "const var target = dir.getChildFile(\"copy.txt\");").wasOk());

    juce::var copied;

    {
        const test::FullDisk full;
        copied = processor.eval ("source.copy(target)");
    }

    EXPECT_FALSE ((bool) copied) << "a cut copy is no success";
    EXPECT_EQ (folder.getChildFile ("copy.txt").loadFileAsString(), "old") << "the old file is untouched";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "nothing is left beside it";

    EXPECT_TRUE ((bool) processor.eval ("source.copy(target)")) << "with room again it copies";
    EXPECT_EQ (folder.getChildFile ("copy.txt").loadFileAsString(), folder.getChildFile ("source.txt").loadFileAsString());
}

// A write that fails, with a folder in the file's place or on a full disk, says which file and
// why: the script still sees false (or nothing, for dumpAsJSON), and the console says
// "Can't write <path>: <reason>" after the call's name; the file methods said nothing at all,
// dumpAsJSON and the preset writer only "<path> could not be written".
TEST_F (ScriptObjectProcessor, EveryFileWriteThatFailsSaysWhichFileAndWhy)
{
    const auto folder = appData.getFolder().getChildFile ("failing");
    folder.createDirectory();
    const auto source = folder.getChildFile ("source.txt");
    juce::String text;

    for (int i = 0; i < 100; ++i)
        text << "line " << i << " of the file that is written\n";

    ASSERT_TRUE (source.replaceWithText (text, false, false, "\n"));
    const auto path = folder.getFullPathName().replace ("\\", "/");
    ASSERT_TRUE (processor.compile ("const var dir = FileSystem.fromAbsolutePath(\"" + path + "\");\n"
                                    "const var source = dir.getChildFile(\"source.txt\");\n"
                                    "const var big = {}; for (var i = 0; i < 100; i++) big[\"key\" + i] = \"a value of some length \" + i;").wasOk());

    struct Writer
    {
        const char* name;
        const char* start; ///< what the report says before "Can't write <path>: "
        std::function<juce::String (const juce::File& place)> write; ///< the report of the failure, as the console got it
    };

    script_test::LogCapture log;

    // The report in the log that names the place, from its start on.
    const auto reportOf = [&log] (const juce::File& place, const char* start) {
        const juce::ScopedLock sl (log.lock);
        const auto named = juce::String (start) + "Can't write " + place.getFullPathName();

        for (const auto& line : log.lines)
            if (line.contains (named))
                return line.fromFirstOccurrenceOf (named, true, false);

        return "no report in:\n" + log.lines.joinIntoString ("\n");
    };

    const auto scriptWriter = [&] (const char* name, const char* start, const char* call) {
        return Writer { name, start, [&, start, call] (const juce::File& place) {
                           const auto answer = processor.eval ("dir.getChildFile(\"" + place.getFileName() + "\")." + call);
                           return (bool) answer ? juce::String ("answered true") : reportOf (place, start);
                       } };
    };

    const Writer writers[] = {
        scriptWriter ("File.writeString", "File.writeString: ", "writeString(trace(big))"),
        scriptWriter ("File.writeObject", "File.writeString: ", "writeObject(big)"),
        scriptWriter ("File.writeEncryptedObject", "File.writeString: ", "writeEncryptedObject(big, \"key\")"),
        scriptWriter ("File.writeAsXmlFile", "File.writeString: ", "writeAsXmlFile(big, \"Root\")"),
        { "File.copy", "File.copy: ",
          [&] (const juce::File& place) {
              const auto answer = processor.eval ("source.copy(dir.getChildFile(\"" + place.getFileName() + "\"))");
              return (bool) answer ? juce::String ("answered true") : reportOf (place, "File.copy: ");
          } },
        { "Engine.dumpAsJSON", "dumpAsJSON: ",
          [&] (const juce::File& place) {
              processor.eval ("Engine.dumpAsJSON(big, \"" + place.getFullPathName().replace ("\\", "/") + "\")");
              return reportOf (place, "dumpAsJSON: ");
          } },
        { "UserPresetFiles::writePresetText", "",
          [] (const juce::File& place) { return UserPresetFiles::writePresetText (test::makePreset (0.25), place).getErrorMessage(); } },
    };

    for (const auto& w : writers)
    {
        for (const bool fullDisk : { false, true })
        {
            SCOPED_TRACE (juce::String (w.name) + (fullDisk ? ", a full disk" : ", a folder in its place"));
            const auto place = folder.getChildFile (fullDisk ? "full.txt" : "taken.txt");
            juce::String message;

            {
                const juce::ScopedLock sl (log.lock);
                log.lines.clear();
            }

            if (fullDisk)
            {
                ASSERT_TRUE (place.replaceWithText ("old"));
                const test::FullDisk full;
                message = w.write (place);
            }
            else
            {
                ASSERT_TRUE (place.getChildFile ("inside").create().wasOk());
                message = w.write (place);
            }

            const auto named = juce::String (w.start) + "Can't write " + place.getFullPathName() + ": ";
            EXPECT_TRUE (message.startsWith (named)) << message;
            const auto why = message.fromFirstOccurrenceOf (named, false, false);
            EXPECT_TRUE (why.isNotEmpty() && ! why.contains ("Can't write")) << message;

            if (fullDisk)
            {
                EXPECT_EQ (place.loadFileAsString(), "old") << "the old file is untouched";
            }
            else
            {
                EXPECT_TRUE (why.contains ("folder") && place.getChildFile ("inside").existsAsFile()) << message;
            }

            place.deleteRecursively();
        }
    }
}

// Texts end at a NUL here: a constant that holds one would write a file of a cut name.
TEST_F (ScriptObjectProcessor, AFileNameWithANulIsRefusedAndNothingIsWritten)
{
    const auto folder = appData.getFolder().getChildFile ("nul");
    folder.createDirectory();
    const auto path = folder.getFullPathName().replace ("\\", "/");
    ASSERT_TRUE (processor.compile ("const var dir = FileSystem.fromAbsolutePath(\"" + path + "\");").wasOk());

    for (auto* name : { "\"a\\u0000b.txt\"", "'a\\u0000'" })
    {
        const auto r = processor.execute (juce::String ("var written = dir.getChildFile(") + name + ").writeString(\"x\");");
        EXPECT_TRUE (r.failed()) << name;
        EXPECT_TRUE (r.getErrorMessage().contains ("A string constant can't hold a NUL character")) << r.getErrorMessage();
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << name;
    }

    // A backslash before a zero stands for the zero; an escaped backslash before a zero is no NUL.
    ASSERT_TRUE ((bool) processor.eval ("dir.getChildFile(\"a\\0b.txt\").writeString(\"x\")"));
    EXPECT_TRUE (folder.getChildFile ("a0b.txt").existsAsFile());
    ASSERT_TRUE ((bool) processor.eval ("dir.getChildFile(\"a\\\\0b.txt\").writeString(\"x\")"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (ScriptObjectProcessor, FoldersResolveAndProtectedFoldersAreNeverDeleted)
{
    ASSERT_TRUE (processor.compile ("var x = 0;").wasOk());

    // The user-preset folder is not created by asking for it; the data folder is.
    EXPECT_TRUE (processor.eval ("FileSystem.getFolder(FileSystem.UserPresets)").isVoid());
    EXPECT_TRUE ((bool) processor.eval ("FileSystem.getFolder(FileSystem.AppData).isDirectory()"));
    EXPECT_TRUE (processor.eval ("FileSystem.getFolder(11)").isVoid());
    EXPECT_TRUE (processor.eval ("FileSystem.getFolder(-1)").isVoid());

    ASSERT_TRUE (processor.execute ("const var presets = FileSystem.getFolder(FileSystem.AppData).createDirectory(\"User Presets\");\n"
                                    "presets.getChildFile(\"a.json\").writeString(\"{}\");").wasOk());

    const char* protectedFolders[] = { "presets", "FileSystem.getFolder(FileSystem.AppData)",
                                       "FileSystem.getFolder(FileSystem.UserHome)",
                                       "FileSystem.getFolder(FileSystem.AppData).getParentDirectory()",
                                       "FileSystem.fromAbsolutePath(\"/\")" };

    for (auto* folder : protectedFolders)
    {
        script_test::LogCapture log;
        EXPECT_FALSE ((bool) processor.eval (juce::String (folder) + ".deleteFileOrDirectory()")) << folder;
        EXPECT_TRUE (log.lastScriptError().contains ("is a protected folder")) << folder;
    }

    EXPECT_TRUE ((bool) processor.eval ("presets.getChildFile(\"a.json\").isFile()"));
    EXPECT_TRUE ((bool) processor.eval ("presets.getChildFile(\"a.json\").deleteFileOrDirectory()"));
    EXPECT_FALSE ((bool) processor.eval ("presets.getChildFile(\"a.json\").deleteFileOrDirectory()")) << "a missing path";
}

TEST_F (ScriptObjectProcessor, RsaTextsRoundTripWithAKeyPair)
{
    juce::RSAKey publicKey, privateKey;
    juce::RSAKey::createKeyPair (publicKey, privateKey, 256);

    ASSERT_TRUE (processor.compile ("var x = 0;").wasOk());
    const auto encrypted = processor.eval ("FileSystem.encryptWithRSA(\"product key\", \"" + privateKey.toString() + "\")").toString();
    EXPECT_NE (encrypted, "product key");
    EXPECT_EQ (processor.eval ("FileSystem.decryptWithRSA(\"" + encrypted + "\", \"" + publicKey.toString() + "\")").toString(), "product key");
    EXPECT_EQ (processor.eval ("FileSystem.decryptWithRSA(\"" + encrypted + "\", \"nonsense\")").toString(), "");
    EXPECT_EQ (processor.eval ("FileSystem.encryptWithRSA(\"\", \"" + privateKey.toString() + "\")").toString(), "0");

    // Bytes that decrypt to an overlong form or a surrogate (JUCE's own check passes both) are
    // no text.
    for (const auto* bytes : { "a\xc0\xaf" "b", "a\xed\xa0\x80" "b" })
    {
        juce::BigInteger value;
        value.loadFromMemoryBlock (juce::MemoryBlock (bytes, std::strlen (bytes)));
        privateKey.applyToValue (value);
        EXPECT_EQ (processor.eval ("FileSystem.decryptWithRSA(\"" + value.toString (16) + "\", \"" + publicKey.toString() + "\")").toString(), "")
            << bytes;
    }
}

} // namespace
} // namespace quor::api_test
