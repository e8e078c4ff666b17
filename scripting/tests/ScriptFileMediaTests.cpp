// The second half of the script file object: enciphered objects deciphered by pycryptodome,
// XML checked by xmllint, audio files against sox/soxi and numpy, MIDI files against mido,
// pool references and folder redirects, and the bounded readers' refusals.

#include "RecordingContentProcessor.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/HostileXmlDocuments.h"
#include "quor_test/HostileSoundFiles.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/ScriptFile.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>

namespace quor
{
namespace
{

// Drives the script file object with small snippets run in a recording content processor, each
// test in a temporary folder of its own. Statements go through exec and expressions through eval,
// and results needed later stay in script globals such as Test. What a script wrote is then
// examined from C++, by command-line tools, or by a Python helper beside the script corpus that
// answers in JSON. In the other direction, C++ or a tool writes files, damaged ones included, and
// the script calls must read them, return void or raise an error; reported reasons gather in
// p.softErrors.
juce::File helperScript()
{
    return juce::File (QUOR_SCRIPT_CORPUS).getSiblingFile ("file_objects.py");
}

/** The helper's standard output parsed as JSON (void and a test failure on an error). */
juce::var runHelper (const juce::StringArray& arguments)
{
    juce::StringArray command { "/usr/bin/python3", helperScript().getFullPathName() };
    command.addArray (arguments);
    juce::String output;
    const auto code = test::runProgram (command, &output, 120000);
    EXPECT_EQ (code, 0) << command.joinIntoString (" ") << "\n" << output;
    // Only a successful run is parsed, as the text of a failed one need not be JSON.
    return code == 0 ? juce::JSON::parse (output) : juce::var();
}

// For tools whose exit code is the answer; their text is kept only when the caller passes a string
// for it.
bool run (const juce::StringArray& command, juce::String* output = nullptr)
{
    return test::runProgram (command, output, 60000) == 0;
}

struct FileObjects : public ::testing::Test
{
    void SetUp() override
    {
        // "dir" is the script's handle on the temporary folder, and "Test" is an object whose
        // properties carry results from one snippet to the next. If this fails, GoogleTest does
        // not run the test body.
        ASSERT_TRUE (p.compile ("const var Test = {};\nconst var dir = FileSystem.fromAbsolutePath(\"" + folder.getFullPathName() + "\");").wasOk());
    }

    // Runs after a failed ASSERT in the test body too, so the folder does not stay behind.
    void TearDown() override { folder.deleteRecursively(); }

    juce::var eval (const juce::String& e) { return p.eval (e); }

    // The ASSERT leaves only this helper: the calling test is marked as failed but goes on with
    // its next line.
    void exec (const juce::String& code)
    {
        const auto r = p.execute (code);
        ASSERT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    // Builds script source, not a file. The name is pasted in without escaping, so it must hold no
    // quote or backslash.
    juce::String fileExpr (const juce::String& name) const { return "dir.getChildFile(\"" + name + "\")"; }

    // Created with the fixture object, so the path is ready when SetUp writes it into the script.
    juce::File folder = test::createUniqueTemporaryFolder ("quor-file-objects");
    content_test::RecordingContentProcessor p;
};

//==============================================================================
TEST_F (FileObjects, EncipheredObjectsRoundTripAndPycryptodomeReadsThem)
{
    ASSERT_TRUE (run ({ "/usr/bin/python3", "-c", "import Cryptodome.Cipher.Blowfish" })) << "python3-pycryptodome is needed";

    // Keys of 4 to 56 bytes (pycryptodome's range), one of them non-ASCII.
    const juce::String keys[] = { "abcd", "a longer key of several words", juce::String::repeatedString ("k", 56),
                                  juce::String (juce::CharPointer_UTF8 ("k\xc3\xa4y \xe2\x82\xac uml")) };

    for (const auto& key : keys)
    {
        // As JSON the key becomes a quoted literal that can be pasted into the script, whatever
        // characters it holds.
        const auto keyText = juce::JSON::toString (key);
        exec ("const var e = " + fileExpr ("enc.dat") + "; e.writeEncryptedObject({\"a\": [1, 2.5, \"x\"], \"b\": {\"c\": 0.123456789012345}}, " + keyText + ");");
        // The comparison is on one-line JSON text, so it covers the order of properties and all
        // fifteen decimals of the number as well as the values.
        EXPECT_EQ (juce::JSON::toString (eval ("e.loadEncryptedObject(" + keyText + ")"), true),
                   "{\"a\": [1, 2.5, \"x\"], \"b\": {\"c\": 0.123456789012345}}") << key;
        // The file is intact here and only the key is wrong, which must give void rather than
        // garbage.
        EXPECT_TRUE (eval ("e.loadEncryptedObject(\"another key\")").isVoid()) << key;

        // Python gets the plain key, not its JSON form, and so has to derive the same key bytes on
        // its own.
        const auto python = runHelper ({ "decipher", folder.getChildFile ("enc.dat").getFullPathName(), key });
        EXPECT_EQ ((double) python["b"]["c"], 0.123456789012345) << key;
        EXPECT_EQ (python["a"][2].toString(), "x") << key;
    }

    // Seven plain bytes (six characters and the zero) fill one block; eight need a second.
    exec ("dir.getChildFile(\"seven\").writeEncryptedObject([1234], \"abcd\"); dir.getChildFile(\"eight\").writeEncryptedObject([12345], \"abcd\");");
    // The number before the dot counts the enciphered bytes. Padding takes at least one byte, so 7
    // bytes become 8, while 8 already fill a block and grow to 16.
    EXPECT_TRUE (folder.getChildFile ("seven").loadFileAsString().startsWith ("8."));
    EXPECT_TRUE (folder.getChildFile ("eight").loadFileAsString().startsWith ("16."));

    // Keys that agree in their first 72 characters are one key.
    const auto longKey = juce::String::repeatedString ("z", 72);
    exec ("dir.getChildFile(\"long\").writeEncryptedObject([7], \"" + longKey + "tail\");");
    // Written with 72 z's and "tail", read with 72 z's and "other". Blowfish mixes its key into 18
    // words of 4 bytes, 72 in all, so whatever follows has no effect.
    EXPECT_EQ ((int) eval ("dir.getChildFile(\"long\").loadEncryptedObject(\"" + longKey + "other\")[0]"), 7);

    // Damaged files give void.
    for (const char* damaged : { "", "16.", "8.AAAAAAAAAAA", "99999999999999999999.abc", "not base64 at all", "\t-1.x", "-8.AAAAAAAAAAA" })
    {
        // The texts cover an empty file, a count without data, data that deciphers to no object, a
        // count too large for 64 bits, no count at all, and negative counts.
        folder.getChildFile ("bad").replaceWithText (damaged);
        const auto loaded = eval ("dir.getChildFile(\"bad\").loadEncryptedObject(\"abcd\")");
        EXPECT_TRUE (loaded.isVoid()) << damaged << ": " << juce::JSON::toString (loaded);
    }
}

// File.loadFromXmlFile made a value tree of the parsed file with JUCE's own conversion, which
// reserves whatever a binary attribute's count claims ("2000000000.A" asks for 2 GB): such a
// file read as an object.
TEST_F (FileObjects, HostileXmlFilesLoadAsVoid)
{
    const auto file = folder.getChildFile ("hostile.xml");

    for (const auto& c : test::hostileXmlDocuments ("Root"))
    {
        // Adds the document's name to any failure in this round, as the same file name is used for
        // them all.
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto script = fileExpr ("hostile.xml") + ".loadFromXmlFile()";
        EXPECT_TRUE (eval (script).isVoid());
    }

    // Any XML a user has may hold text: it is left out, as JUCE's conversion leaves it out, and
    // the rest of the document read; text never makes a hostile binary attribute readable.
    struct TextCase
    {
        const char* text;
        // True when the file must load as an object, false when it must give void.
        bool read;
    };

    // Text stands inside elements, between them and directly in the root. The last two rows put it
    // beside a binary attribute whose count is huge or negative, in a child and in the root
    // itself.
    const TextCase textCases[] = {
        { "<Root a=\"1\"><item>hello</item></Root>", true },
        { "<Root a=\"1\">before<item>hello</item>after<item2 x=\"2\">more</item2></Root>", true },
        { "<Root a=\"1\"><item>hello</item><Child base64:x=\"2000000000.A\"/></Root>", false },
        { "<Root a=\"1\" base64:data=\"-1.A\">hello<item/></Root>", false },
    };

    for (const auto& c : textCases)
    {
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto loaded = eval (fileExpr ("hostile.xml") + ".loadFromXmlFile()");

        if (! c.read)
        {
            EXPECT_TRUE (loaded.isVoid());
            continue;
        }

        ASSERT_TRUE (loaded.isObject());
        EXPECT_EQ ((int) loaded["a"], 1);
        // The element must survive although its text is dropped: "item" is there and is not void,
        // so a script can still see that it existed.
        EXPECT_TRUE (loaded.hasProperty ("item"));
        EXPECT_FALSE (loaded["item"].isVoid());
    }

    // The second row is read again because it also has an attribute on a later sibling, which must
    // survive the text around it.
    ASSERT_TRUE (file.replaceWithText (textCases[1].text));
    EXPECT_EQ ((int) eval (fileExpr ("hostile.xml") + ".loadFromXmlFile().item2.x"), 2);

    // A sound binary attribute still reads, as the text JUCE writes of its bytes.
    juce::MemoryBlock bytes ("\x01\x02\x03\x04\x05", 5);
    // toBase64Encoding puts the true byte count, 5, in front of the data, so here the claim and
    // the content agree.
    ASSERT_TRUE (file.replaceWithText ("<Root base64:data=\"" + bytes.toBase64Encoding() + "\" gain=\"0.5\"/>"));
    EXPECT_EQ ((double) eval (fileExpr ("hostile.xml") + ".loadFromXmlFile().gain"), 0.5);
    EXPECT_FALSE (eval (fileExpr ("hostile.xml") + ".loadFromXmlFile().data").isVoid());
}

TEST_F (FileObjects, XmlFilesPassXmllintAndReferencesAndRedirectsFollowTheirRules)
{
    // The value "a & <b>" needs escaping in XML, the list holds two objects under one name, and
    // the long string runs to 150 characters.
    exec ("Test.ok = " + fileExpr ("doc.xml") + ".writeAsXmlFile({\"name\": \"a & <b>\", \"list\": [{\"value\": 1}, {\"value\": 2}], "
          "\"child\": {\"x\": 1.5, \"long\": \"" + juce::String::repeatedString ("word ", 30) + "\"}}, \"Root\");");
    EXPECT_TRUE ((bool) eval ("Test.ok"));
    const auto xml = folder.getChildFile ("doc.xml");
    juce::String lint;
    // With --noout xmllint prints no document, so "lint" holds just its complaints, and the exit
    // code says whether the file is well formed.
    EXPECT_TRUE (run ({ "xmllint", "--noout", xml.getFullPathName() }, &lint)) << lint;
    EXPECT_FALSE (xml.loadFileAsString().containsChar ('\r'));
    EXPECT_TRUE (xml.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    // Reading back proves that the escaped characters return as they were, which xmllint alone
    // would not show.
    EXPECT_EQ (eval (fileExpr ("doc.xml") + ".loadFromXmlFile().name").toString(), "a & <b>");
    EXPECT_EQ ((double) eval (fileExpr ("doc.xml") + ".loadFromXmlFile().child.x"), 1.5);

    // Nesting deeper than the bounded reader allows gives void.
    xml.replaceWithText (juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000));
    // 100,000 nested elements are well formed, so it is the depth and not the syntax that is
    // refused.
    EXPECT_TRUE (eval (fileExpr ("doc.xml") + ".loadFromXmlFile()").isVoid());

    xml.replaceWithText ("old");
    // The old text was put there first, so that a writer which emptied the file before looking at
    // the data would be noticed.
    EXPECT_FALSE ((bool) eval (fileExpr ("doc.xml") + ".writeAsXmlFile([], \"Root\")"));
    EXPECT_EQ (xml.loadFileAsString(), "old") << "an empty array writes nothing";

    // Pool references: the folder name with or without its slash, case-sensitive.
    const auto path = folder.getChildFile ("s.wav").getFullPathName();
    EXPECT_EQ (eval (fileExpr ("s.wav") + ".toReferenceString(\"Samples\")").toString(), path) << "no project: the path itself";
    EXPECT_EQ (eval (fileExpr ("s.wav") + ".toReferenceString(\"Samples/\")").toString(), path);
    // An unknown folder name gives an empty string, not the path: "samples" differs from "Samples"
    // only in case, and "DspNetworks" is not accepted here either.
    EXPECT_EQ (eval (fileExpr ("s.wav") + ".toReferenceString(\"samples\")").toString(), "");
    EXPECT_EQ (eval (fileExpr ("s.wav") + ".toReferenceString(\"DspNetworks\")").toString(), "");

    // Redirects: the same object unless the link names an existing folder.
    folder.getChildFile ("linked").createDirectory();
    folder.getChildFile ("elsewhere").createDirectory();
    // Kept in a variable because the checks below compare objects: without a valid link the call
    // must return this very object.
    exec ("const var linked = " + fileExpr ("linked") + ";");
    EXPECT_TRUE ((bool) eval ("linked.getRedirectedFolder() == linked")) << "no link file";
    // The link is a text file inside the folder, and its whole content is the path of the target.
    folder.getChildFile ("linked").getChildFile ("LinkWindows").replaceWithText (folder.getChildFile ("missing").getFullPathName());
    EXPECT_TRUE ((bool) eval ("linked.getRedirectedFolder() == linked")) << "a missing target";
    // This path does lead to an existing folder. It is refused for the ".." in it, so the check
    // has to look at the text and not just at whether the target exists.
    folder.getChildFile ("linked").getChildFile ("LinkWindows").replaceWithText (folder.getFullPathName() + "/linked/../elsewhere");
    EXPECT_TRUE ((bool) eval ("linked.getRedirectedFolder() == linked")) << "a path climbing with ..";
    folder.getChildFile ("linked").getChildFile ("LinkWindows").replaceWithText (folder.getChildFile ("elsewhere").getFullPathName());
    // Now that the target is plain and exists, a different object comes back that stands for the
    // target folder.
    EXPECT_EQ (eval ("linked.getRedirectedFolder().toString(0)").toString(), folder.getChildFile ("elsewhere").getFullPathName());
    EXPECT_FALSE ((bool) eval ("linked.getRedirectedFolder() == linked"));

    // Without a desktop nothing is shown or started, and the calls return at once.
    if (! ScriptingObjects::ScriptFile::hasDesktop())
    {
        EXPECT_FALSE ((bool) eval (fileExpr ("doc.xml") + ".startAsProcess(\"\")"));
        EXPECT_TRUE (eval (fileExpr ("doc.xml") + ".show()").isUndefined());
    }
}

//==============================================================================
TEST_F (FileObjects, AudioMetadataOfSoxFilesEqualsSoxi)
{
    // The sox arguments are one string, split at the spaces when the command is built.
    // "hasBitDepth" is false for Ogg Vorbis, a lossy format without a fixed sample width.
    struct Case { const char* name; const char* soxArguments; bool hasBitDepth; };
    const Case cases[] = {
        { "s.wav", "-r 44100 -c 2 -b 16", true },
        { "m.aiff", "-r 48000 -c 1 -b 24", true },
        { "s.flac", "-r 96000 -c 2 -b 16", true },
        { "s.ogg", "-r 44100 -c 2", false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        juce::StringArray sox { "sox", "-n" };
        sox.addTokens (c.soxArguments, " ", "");
        // A sine of 0.37 seconds is 16,317 samples at 44.1 kHz, 17,760 at 48 kHz and 35,520 at 96
        // kHz, so each sample rate has a length of its own.
        sox.addArray ({ file.getFullPathName(), "synth", "0.37", "sine", "440", "vol", "0.5" });
        ASSERT_TRUE (run (sox)) << c.name;

        // soxi prints one value per flag followed by a line break, which the trim removes before
        // the number is read.
        auto soxi = [&] (const char* flag)
        {
            juce::String out;
            EXPECT_TRUE (run ({ "soxi", flag, file.getFullPathName() }, &out));
            return out.trim();
        };

        const auto meta = eval (fileExpr (c.name) + ".loadAudioMetadata()");
        ASSERT_TRUE (meta.isObject()) << c.name;
        EXPECT_EQ ((double) meta["SampleRate"], soxi ("-r").getDoubleValue()) << c.name;
        EXPECT_EQ ((juce::int64) meta["NumChannels"], soxi ("-c").getLargeIntValue()) << c.name;
        EXPECT_EQ ((juce::int64) meta["NumSamples"], soxi ("-s").getLargeIntValue()) << c.name;
        EXPECT_EQ (meta["File"].toString(), file.getFullPathName());

        if (c.hasBitDepth)
        {
            EXPECT_EQ ((juce::int64) meta["BitDepth"], soxi ("-b").getLargeIntValue()) << c.name;
        }

        exec ("Test.a = " + fileExpr (c.name) + ".loadAsAudioFile();");
        // Folds both possible results into one number: an array gives its length, 2 for stereo; a
        // single Buffer gives -1, or 0 if it is empty.
        const auto loaded = eval ("Array.isArray(Test.a) ? Test.a.length : (Test.a.length > 0 ? -1 : 0)");
        EXPECT_EQ ((int) loaded, (int) meta["NumChannels"] == 1 ? -1 : 2) << c.name << ": mono gives a Buffer, stereo two";
    }

    EXPECT_EQ (eval (fileExpr ("s.wav") + ".loadAudioMetadata().Format").toString(), "WAV file");
    folder.getChildFile ("text.wav").replaceWithText ("not audio");
    EXPECT_TRUE (eval (fileExpr ("text.wav") + ".loadAudioMetadata()").isVoid());
    EXPECT_TRUE (eval ("dir.loadAudioMetadata()").isVoid()) << "a folder";

    // Unlike loadAudioMetadata, which returns void, loadAsAudioFile raises a script error, so it
    // is run with execute to get at the message.
    const auto missing = p.execute ("var x = " + fileExpr ("missing.wav") + ".loadAsAudioFile();");
    EXPECT_TRUE (missing.getErrorMessage().contains ("does not exist")) << missing.getErrorMessage();
    const auto unreadable = p.execute ("var x = " + fileExpr ("text.wav") + ".loadAsAudioFile();");
    EXPECT_TRUE (unreadable.getErrorMessage().contains ("File text.wav can not be opened")) << unreadable.getErrorMessage();
}

TEST_F (FileObjects, WrittenAudioReadsBackInNumpyAndBadCallsKeepTheOldFile)
{
    // The channels differ, a sine up to 0.7 on the left and a ramp from -0.5 to 0.499 on the
    // right, so swapped or duplicated channels would be noticed.
    exec ("var left = []; var right = []; for (i = 0; i < 1000; i++) { left.push(Math.sin(i * 0.05) * 0.7); right.push(i / 1000.0 - 0.5); }"
          "Test.ok = " + fileExpr ("out.wav") + ".writeAudioFile([left, right], 44100.0, 16);");
    EXPECT_TRUE ((bool) eval ("Test.ok"));

    // The helper returns the stored 16-bit integers, not scaled floats, which is why the expected
    // values below are multiplied by 32,768.
    const auto read = runHelper ({ "wavread", folder.getChildFile ("out.wav").getFullPathName() });
    ASSERT_EQ (read["channels"].size(), 2);
    ASSERT_EQ (read["channels"][0].size(), 1000);
    EXPECT_EQ ((int) read["rate"], 44100);
    int worst = 0;

    for (int i = 0; i < 1000; ++i)
    {
        const auto l = std::sin (i * 0.05) * 0.7 * 32768.0;
        const auto r = (i / 1000.0 - 0.5) * 32768.0;
        // The distance is rounded up to whole steps: 0.4 counts as 1 and 1.2 as 2. Taking off
        // 1.0e-9 first keeps a distance of exactly 1 from turning into 2 through floating-point
        // noise.
        worst = juce::jmax (worst, (int) std::ceil (std::abs ((int) read["channels"][0][i] - l) - 1.0e-9));
        worst = juce::jmax (worst, (int) std::ceil (std::abs ((int) read["channels"][1][i] - r) - 1.0e-9));
    }

    EXPECT_LE (worst, 1) << "within one LSB";

    // One Buffer: a mono file; a NaN in numbers becomes 0.
    exec ("const var b = Buffer.create(64); b[3] = 0.25; Test.mono = " + fileExpr ("mono.wav") + ".writeAudioFile(b, 48000.0, 24);"
          "Test.nan = " + fileExpr ("nan.wav") + ".writeAudioFile([0.5, Math.sqrt(-1), -0.5, 1.0 / 0.0], 44100.0, 32);");
    EXPECT_TRUE ((bool) eval ("Test.mono"));
    EXPECT_EQ ((int) eval (fileExpr ("mono.wav") + ".loadAudioMetadata().NumChannels"), 1);
    // 0.25 is a power of two, so 24 bits store it exactly and the comparison needs no tolerance.
    EXPECT_EQ ((double) eval (fileExpr ("mono.wav") + ".loadAsAudioFile()[3]"), 0.25);
    EXPECT_TRUE ((bool) eval ("Test.nan"));
    exec ("Test.n = " + fileExpr ("nan.wav") + ".loadAsAudioFile();");
    EXPECT_EQ (eval ("[Test.n[0], Test.n[1], Test.n[2], Test.n[3]]").toString(),
               eval ("[0.5, 0, -0.5, 0]").toString());

    // Refused calls leave the existing file byte for byte.
    const auto old = folder.getChildFile ("out.wav");
    juce::MemoryBlock before;
    // Taken once before the loop, so every refused call is compared with the same original bytes.
    old.loadFileAsData (before);

    struct Refusal { juce::String call; const char* message; };
    // The rows cover an unknown extension, channels of unequal length, text in place of a channel
    // or of a number, an empty list, a plain number, a depth of 13 bits, a sample rate of 0 and a
    // folder as the target.
    const Refusal refusals[] = {
        { fileExpr ("out.xyz") + ".writeAudioFile(left, 44100.0, 16)", "Can't find audio format for file extension .xyz" },
        { fileExpr ("out.wav") + ".writeAudioFile([left, [1, 2, 3]], 44100.0, 16)", "Size mismatch at channel 1" },
        { fileExpr ("out.wav") + ".writeAudioFile([left, \"text\"], 44100.0, 16)", "Incompatible data" },
        { fileExpr ("out.wav") + ".writeAudioFile([[1, \"a\"]], 44100.0, 16)", "Incompatible data" },
        { fileExpr ("out.wav") + ".writeAudioFile([], 44100.0, 16)", "Incompatible data" },
        { fileExpr ("out.wav") + ".writeAudioFile(5, 44100.0, 16)", "Incompatible data" },
        { fileExpr ("out.wav") + ".writeAudioFile(left, 44100.0, 13)", nullptr },
        { fileExpr ("out.wav") + ".writeAudioFile(left, 0, 16)", nullptr },
        { "dir.writeAudioFile(left, 44100.0, 16)", nullptr },
    };

    // Put there beforehand, so the refusal of the unknown extension can be seen to leave even that
    // target alone.
    juce::File::createFileWithoutCheckingPath (folder.getChildFile ("out.xyz").getFullPathName()).replaceWithText ("keep");

    for (const auto& r : refusals)
    {
        // Evaluated as an expression, since the refusal has to arrive as the return value false.
        EXPECT_FALSE ((bool) eval (r.call)) << r.call;
        juce::MemoryBlock after;
        old.loadFileAsData (after);
        EXPECT_EQ (after, before) << r.call;
    }

    EXPECT_EQ (folder.getChildFile ("out.xyz").loadFileAsString(), "keep");
    // The pattern matches names that begin with a dot, so a hidden file left beside the target
    // would be counted.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary sibling stays";
}

//==============================================================================
TEST_F (FileObjects, MidiFilesRoundTripThroughMido)
{
    // A missing mido fails the test at once, unlike the missing numpy in the effect tests, which
    // skips.
    ASSERT_TRUE (run ({ "/usr/bin/python3", "-c", "import mido" })) << "python3-mido is needed";

    // The 5 in the list is no message holder: it must be passed over without making the call fail.
    // The 0 given as metadata leaves the time signature and tempo to their defaults, 4/4 at 120,
    // which are checked below.
    exec ("var on = Engine.createMessageHolder(); on.setType(on.NoteOn); on.setChannel(1); on.setNoteNumber(60); on.setVelocity(100);"
          "var off = Engine.createMessageHolder(); off.setType(off.NoteOff); off.setChannel(1); off.setNoteNumber(60); off.setTimestamp(1920);"
          "Test.ok = " + fileExpr ("song.mid") + ".writeMidiFile([on, 5, off], 0);");
    EXPECT_TRUE ((bool) eval ("Test.ok"));

    const auto meta = eval (fileExpr ("song.mid") + ".loadMidiMetadata()");
    EXPECT_EQ ((double) meta["NumBars"], 2.0) << "1,920 ticks at 960 per quarter: two";
    EXPECT_EQ ((double) meta["Nominator"], 4.0);
    EXPECT_EQ ((double) meta["Denominator"], 4.0);
    EXPECT_EQ ((double) meta["Tempo"], 120.0);

    const auto mido = runHelper ({ "midiread", folder.getChildFile ("song.mid").getFullPathName() });
    EXPECT_EQ ((int) mido["ticks_per_beat"], 960);
    juce::StringArray seen;

    // Each event becomes "type@tick:first/second", such as "note_on@0:60/100", so that single
    // events can be looked for whatever their order.
    for (auto& e : *mido["events"].getArray())
        seen.add (e[1].toString() + "@" + e[0].toString() + ":" + e[2].toString() + "/" + e[3].toString());

    EXPECT_TRUE (seen.contains ("note_on@0:60/100")) << seen.joinIntoString (" ");
    // MIDI lets a note-on with velocity 0 stand for a note-off, so either form is accepted.
    EXPECT_TRUE (seen.contains ("note_off@1920:60/0") || seen.contains ("note_on@1920:60/0")) << seen.joinIntoString (" ");
    EXPECT_TRUE (seen.contains ("time_signature@0:4/4")) << seen.joinIntoString (" ");
    EXPECT_TRUE (seen.contains ("set_tempo@0:120/0")) << seen.joinIntoString (" ");

    // A metadata object with bars keeps them whatever the events say.
    exec ("Test.ok = " + fileExpr ("eight.mid") + ".writeMidiFile([on, off], {\"NumBars\": 8, \"Nominator\": 3, \"Denominator\": 8, \"Tempo\": 90});");
    EXPECT_EQ ((double) eval (fileExpr ("eight.mid") + ".loadMidiMetadata().NumBars"), 8.0);
    EXPECT_EQ ((double) eval (fileExpr ("eight.mid") + ".loadMidiMetadata().Nominator"), 3.0);
    // MIDI stores the tempo as microseconds per quarter: 60,000,000 / 90 is 666,666.67, kept as
    // 666,667, which reads back as about 89.99996. The tolerance allows for that.
    EXPECT_NEAR ((double) eval (fileExpr ("eight.mid") + ".loadMidiMetadata().Tempo"), 90.0, 1.0e-3) << "whole microseconds per quarter";

    // A file that mido wrote loads as message holders at our 960 ticks.
    runHelper ({ "midimake", folder.getChildFile ("mido.mid").getFullPathName() });
    exec ("var m = " + fileExpr ("mido.mid") + ".loadAsMidiFile(0); var ev = m.Events;");
    // Just the note-on, the controller and the note-off are in the list; the time signature is
    // read from its own object, m.TimeSignature.
    EXPECT_EQ ((int) eval ("ev.length"), 3);
    EXPECT_TRUE ((bool) eval ("ev[0].isNoteOn() && ev[0].getNoteNumber() == 62 && ev[0].getVelocity() == 90 && ev[0].getTimestamp() == 0"));
    EXPECT_TRUE ((bool) eval ("ev[1].isController() && ev[1].getControllerNumber() == 7 && ev[1].getControllerValue() == 100 && ev[1].getTimestamp() == 480"));
    EXPECT_TRUE ((bool) eval ("ev[2].isNoteOff() && ev[2].getTimestamp() == 960"));
    EXPECT_EQ ((double) eval ("m.TimeSignature.Nominator"), 3.0);
    EXPECT_EQ ((double) eval ("m.TimeSignature.NumBars"), 1.0);

    // The extension test is case-sensitive; the target stays when the list is no array.
    folder.getChildFile ("mido.mid").copyFileTo (folder.getChildFile ("song.MID"));
    // The content is a valid MIDI file, as the metadata read on the next line proves, so it is the
    // upper-case extension alone that is refused.
    EXPECT_TRUE (eval (fileExpr ("song.MID") + ".loadAsMidiFile(0)").isVoid());
    EXPECT_TRUE (eval (fileExpr ("song.MID") + ".loadMidiMetadata()").isObject()) << "the metadata reader takes any name";
    juce::MemoryBlock before, after;
    folder.getChildFile ("song.mid").loadFileAsData (before);
    // A list of the wrong type must return false before the existing file is touched, which the
    // bytes read before and after confirm.
    EXPECT_FALSE ((bool) eval (fileExpr ("song.mid") + ".writeMidiFile(\"not a list\", 0)"));
    folder.getChildFile ("song.mid").loadFileAsData (after);
    EXPECT_EQ (after, before);
}

TEST_F (FileObjects, HostileMidiAndAudioBytesGiveVoidAndAConsoleLine)
{
    // 10,000 empty tracks.
    juce::MemoryOutputStream tracks;
    // A regular header: 6 bytes of data, format 1, the number of tracks and 960 ticks per quarter.
    tracks.write ("MThd", 4);
    tracks.writeIntBigEndian (6);
    tracks.writeShortBigEndian (1);
    tracks.writeShortBigEndian ((short) 10000);
    tracks.writeShortBigEndian (960);

    // Each track holds nothing but the end-of-track event at delta 0, in 4 bytes. Every chunk is
    // therefore valid, the file is 120,014 bytes long, and the number of tracks is the sole reason
    // to refuse it.
    for (int i = 0; i < 10000; ++i)
    {
        tracks.write ("MTrk", 4);
        tracks.writeIntBigEndian (4);
        const uint8_t end[] = { 0x00, 0xff, 0x2f, 0x00 };
        tracks.write (end, 4);
    }

    folder.getChildFile ("tracks.mid").replaceWithData (tracks.getData(), tracks.getDataSize());

    // A chunk that claims more bytes than the file has, and a header-only file.
    const uint8_t lying[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xc0, 'M', 'T', 'r', 'k', 0x7f, 0xff, 0xff, 0xff, 0x00, 0x90 };
    // The track chunk claims 0x7fffffff bytes, 2,147,483,647, but only 2 follow.
    folder.getChildFile ("lying.mid").replaceWithData (lying, sizeof (lying));
    // The first 10 bytes of the same data: the header announces 6 bytes and is cut off after 2.
    folder.getChildFile ("short.mid").replaceWithData (lying, 10);

    for (const char* name : { "tracks.mid", "lying.mid", "short.mid" })
    {
        EXPECT_TRUE (eval (fileExpr (name) + ".loadAsMidiFile(0)").isVoid()) << name;
        EXPECT_TRUE (eval (fileExpr (name) + ".loadMidiMetadata()").isVoid()) << name;
    }

    // The console line has to name the file, the count found and the limit, so that a user can
    // tell which file was refused and why.
    EXPECT_TRUE (p.saw ("tracks.mid: 10000 tracks, more than 1024"));
    EXPECT_TRUE (p.saw ("lying.mid: a chunk claims"));

    // A WAV header that claims two billion stereo samples in a 60-byte file.
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt (52);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort (2);
    wav.writeInt (44100);
    wav.writeInt (44100 * 4);
    // Four bytes per frame, from two channels of 16 bits. The reader divides the claimed data size
    // by this.
    wav.writeShort (4);
    wav.writeShort (16);
    wav.write ("data", 4);
    // 0x7ffffff0 is 2,147,483,632 bytes; at 4 bytes per frame that makes the 536,870,908 samples
    // named in the message below. The two zero integers after it are just two frames of real
    // audio.
    wav.writeInt (0x7ffffff0);
    wav.writeInt (0);
    wav.writeInt (0);
    folder.getChildFile ("lying.wav").replaceWithData (wav.getData(), wav.getDataSize());

    EXPECT_TRUE (eval (fileExpr ("lying.wav") + ".loadAudioMetadata()").isVoid());
    EXPECT_TRUE (p.saw ("lying.wav: the header claims 536870908 samples per channel"));

    const auto loaded = p.execute ("var x = " + fileExpr ("lying.wav") + ".loadAsAudioFile();");
    EXPECT_TRUE (loaded.getErrorMessage().contains ("File lying.wav can not be opened")) << loaded.getErrorMessage();

    // A FLAC stream header that claims 2^36 - 1 samples per channel in a file of a few hundred bytes.
    const auto flac = folder.getChildFile ("lying.flac");
    // A genuine file is made first and only its length field is changed, so everything else in it
    // stays valid FLAC.
    ASSERT_TRUE (run ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", flac.getFullPathName(), "synth", "0.01", "sine", "440" }));
    juce::MemoryBlock bytes;
    flac.loadFileAsData (bytes);
    // The changes reach index 25, so the file must be longer than that and must begin with the
    // FLAC marker, or the bytes would land in something else.
    ASSERT_TRUE (bytes.getSize() > 26 && std::memcmp (bytes.getData(), "fLaC", 4) == 0);
    // The length is a field of 36 bits: the lower half of byte 21 and all of bytes 22 to 25. The
    // upper half of byte 21 belongs to the sample format and is kept.
    bytes[21] = (char) (bytes[21] | 0x0f);

    for (int i = 22; i < 26; ++i)
        bytes[(size_t) i] = (char) 0xff;

    flac.replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (eval (fileExpr ("lying.flac") + ".loadAudioMetadata()").isVoid());
    EXPECT_TRUE (p.saw ("lying.flac: the header claims")) << p.softErrors.joinIntoString ("\n");
    // The full load must refuse the claimed length too, and here it does so with a script error
    // instead of void.
    const auto refused = p.execute ("var y = " + fileExpr ("lying.flac") + ".loadAsAudioFile();");
    EXPECT_TRUE (refused.getErrorMessage().contains ("File lying.flac can not be opened")) << refused.getErrorMessage();

    // WAV files whose chunks lie (JUCE's reader alone would loop for ever on one, reserve 4 GB
    // for another, hang in its XML parser on a third): both loads refuse each with the reason.
    int index = 0;

    for (const auto& row : quor::test::hostileSoundFiles())
    {
        // A new name for each row matters, because p.softErrors keeps the lines of all earlier
        // rows and the search below finds a row's own line by its file name.
        const auto name = "chunks" + juce::String (index++) + ".wav";
        folder.getChildFile (name).replaceWithData (row.bytes.getData(), row.bytes.getSize());
        EXPECT_TRUE (eval (fileExpr (name) + ".loadAudioMetadata()").isVoid()) << row.name;
        const auto reported = std::any_of (p.softErrors.begin(), p.softErrors.end(), [&] (const juce::String& e)
                                           { return e.contains (name + ": ") && e.contains (row.wholeReason); });
        EXPECT_TRUE (reported) << row.name << "\n" << p.softErrors.joinIntoString ("\n");
        // The index has already moved on, so chunks0.wav goes with z1; each row still declares a
        // variable of its own.
        const auto result = p.execute ("var z" + juce::String (index) + " = " + fileExpr (name) + ".loadAsAudioFile();");
        EXPECT_TRUE (result.getErrorMessage().contains ("File " + name + " can not be opened")) << row.name << ": " << result.getErrorMessage();
    }
}

// A sound file a script loads whole that can't be opened says why, as the metadata read of the
// same file does, where it said only that it "can not be opened" (and a folder that it "does
// not exist").
TEST_F (FileObjects, ASoundFileLoadedWholeThatCannotBeOpenedSaysWhy)
{
    // Empty "bytes" stand for a folder: the loop below then creates a directory of that name
    // instead of a file.
    struct Row { juce::String name; juce::MemoryBlock bytes; juce::String reason; };
    std::vector<Row> rows;
    const juce::String text ("not audio");
    // The size counts the text without its terminating zero, so the file holds exactly the nine
    // letters and spaces.
    rows.push_back ({ "text.wav", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), "no audio format reads it" });
    rows.push_back ({ "folder.wav", {}, "it is not a regular file" });
    int index = 0;

    // The hostile files join the same table, so their reasons are checked against the very text
    // that the metadata read reports.
    for (const auto& row : quor::test::hostileSoundFiles())
        rows.push_back ({ "chunks" + juce::String (index++) + ".wav", row.bytes, row.wholeReason });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = folder.getChildFile (row.name);

        if (row.bytes.isEmpty())
            ASSERT_TRUE (file.createDirectory().wasOk());
        else
            ASSERT_TRUE (file.replaceWithData (row.bytes.getData(), row.bytes.getSize()));

        // The index runs on from the loop that numbered the files, which gives every snippet a
        // variable name not used before.
        const auto result = p.execute ("var x" + juce::String (index++) + " = " + fileExpr (row.name) + ".loadAsAudioFile();");
        // The colon at the end of the expected text matters: it shows that a reason follows, which
        // the next line then compares.
        EXPECT_TRUE (result.getErrorMessage().contains ("File " + row.name + " can not be opened: ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (row.reason)) << result.getErrorMessage();
    }
}

// A file a script names can be a FIFO, a link to /dev/zero, a folder or a link loop: the sound
// and hash readers refuse each before they open it (a FIFO's open waited for a writer, and the
// hash of /dev/zero read for ever), and the script goes on.
TEST_F (FileObjects, SoundAndHashReadersRefuseWhatIsNoRegularFile)
{
    const auto paths = test::HostilePaths::make (folder, "hostile.wav", 1);
    // Pairs of a description and a file; the description goes into the trace and the file name
    // into the script.
    auto hostile = paths.all();
    hostile.removeIf ([] (const auto& p) { return p.first.contains ("cap"); }); // a large file is hashed and read
    hostile.add ({ "a link loop", paths.linkLoop });
    // 64 zeros have the length of a SHA-256 in hexadecimal: getHash answers with them where it
    // refuses to read, and raises no error.
    const auto zeros = juce::String::repeatedString ("0", 64);

    for (const auto& [what, file] : hostile)
    {
        SCOPED_TRACE (what);
        const auto name = file.getFileName();
        // Should a reader block while opening the FIFO, the guard releases it after a time, so the
        // test ends with a failure instead of hanging. The path is copied into the lambda, which
        // so depends on no loop variable.
        test::HangGuard guard ([fifo = paths.fifo] { test::HostilePaths::releaseFifoReaders (fifo); });

        EXPECT_TRUE (eval (fileExpr (name) + ".loadAudioMetadata()").isVoid());
        const auto loaded = p.execute ("var a = " + fileExpr (name) + ".loadAsAudioFile();");
        EXPECT_TRUE (loaded.getErrorMessage().contains (name)) << loaded.getErrorMessage();
        EXPECT_EQ (eval (fileExpr (name) + ".getHash()").toString(), zeros);

        // Dismissed before it is asked, so the guard can no longer fire between the question and
        // the end of the round.
        guard.dismiss();
        EXPECT_FALSE (guard.hasFired()) << "a reader waited for a writer of the FIFO";
    }

    // The counterpart to the refusals: an ordinary file must still give its length and its real
    // hash, here compared with JUCE's own SHA-256 of the same file.
    const auto sound = folder.getChildFile ("sound.wav");
    ASSERT_TRUE (sound.replaceWithData (test::plainSoundFile().getData(), test::plainSoundFile().getSize()));
    EXPECT_EQ ((int) eval (fileExpr ("sound.wav") + ".loadAudioMetadata().NumSamples"), test::plainSoundFileFrames);
    EXPECT_EQ (eval (fileExpr ("sound.wav") + ".getHash()").toString(), juce::SHA256 (sound).toHexString());
}

} // namespace
} // namespace quor
