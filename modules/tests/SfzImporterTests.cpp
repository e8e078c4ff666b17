// The SFZ importer: note names against node's @tonaljs/midi (npm, installed by
// scripts/setup.sh into /opt/quor-node), section precedence, tabs, error texts and bounds.
#include "modules/sampler/SfzImporter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MemoryLimit.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace sfz_importer_tests
{
using quor::SfzImporter;

// Gives SFZ text to the importer and compares the sample tree, the note number or the error that
// comes back. The import helper writes the text into a folder made for the test and parses that
// file; errorOf does the same and turns a parsing error into one line of text. Sample paths come
// out absolute, resolved from the SFZ file's folder, so the expected ones are built from the same
// folder. The note tests call the converter directly and need no folder. The last test has a
// script generate large files and also measures processor time and resident memory.
struct SfzFolder : public ::testing::Test
{
    void SetUp() override { folder = quor::test::createUniqueTemporaryFolder ("sfz_tests"); }
    void TearDown() override { folder.deleteRecursively(); }

    // Makes the parent folder first, since a name may hold one, as "instrument/test.sfz" does. An
    // existing file is replaced, and the last argument has each line break written as "\n".
    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    // Each call replaces test.sfz, so several imports in one test don't affect each other. A
    // parsing error passes through to the caller and fails a test that doesn't catch it.
    juce::ValueTree import (const juce::String& text) { return SfzImporter (write ("test.sfz", text)).importSfzFile(); }

    /** The error of a failing import as "line: message"; empty when it succeeds. */
    juce::String errorOf (const juce::String& text)
    {
        // Catches the importer's own error type only; any other exception leaves the helper and
        // fails the test.
        try
        {
            import (text);
        }
        catch (const SfzImporter::SfzParsingError& e)
        {
            return juce::String (e.lineNumber) + ": " + e.message;
        }

        return {};
    }

    juce::File folder;
};

TEST (SfzNotes, NamesMatchTonalMidi)
{
    juce::StringArray names;

    // 10 letters, 3 accidentals and 11 octaves give 330 names. Some letters come in both cases,
    // and the top octave runs past the last MIDI note: g9 is 127, so a9 has no number.
    for (auto letter : { "c", "d", "e", "f", "g", "a", "b", "C", "G", "B" })
        for (auto accidental : { "", "#", "b" })
            for (int octave = -1; octave <= 9; ++octave)
                names.add (juce::String (letter) + accidental + juce::String (octave));

    // With -e node has no script path, so argv[1] is the first argument after the code, the names
    // joined by commas. A name without a MIDI number is null there and printed as -1, which is
    // what the importer must give for it.
    const auto script = "const m = require('/opt/quor-node/node_modules/@tonaljs/midi');\n"
                        "const names = process.argv[1].split(',');\n"
                        "console.log(names.map(n => { const v = m.toMidi(n); return v === null ? -1 : v; }).join(','));";
    juce::String output;

    // The file check comes first, so node isn't started when the package is absent. Either failure
    // skips the test instead of failing it.
    if (! juce::File ("/opt/quor-node/node_modules/@tonaljs/midi/package.json").exists()
        || quor::test::runProgram ({ "node", "-e", script, names.joinIntoString (",") }, &output) != 0)
        GTEST_SKIP() << "node.js or @tonaljs/midi is missing (run scripts/setup.sh): " << output;

    const auto expected = juce::StringArray::fromTokens (output.trim(), ",", "");
    // Checked before the loop because it uses the same index for both lists; output that isn't the
    // expected list stops here too.
    ASSERT_EQ (expected.size(), names.size()) << output;

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (SfzImporter::convertNoteValue (names[i].toStdString()), expected[i].getIntValue()) << names[i];

    // Two fixed points beside the comparison: c4 as 60 settles which octave is meant, and db4 is
    // the same key as c#4.
    EXPECT_EQ (SfzImporter::convertNoteValue ("c4"), 60);
    EXPECT_EQ (SfzImporter::convertNoteValue ("db4"), 61);
}

TEST (SfzNotes, NumbersAndOtherTexts)
{
    // Text that starts with a note letter but isn't a whole note name gives -1, as "c" and "c4x"
    // do. Other text is read as a number up to the first character that doesn't fit: "+7x" is 7,
    // and "h4" is 0 because h is no note letter. A number too large for an int is held at the
    // largest int.
    const std::pair<const char*, int> cases[] = {
        { "61", 61 }, { " 60 ", 60 }, { "-3", -3 }, { "+7x", 7 }, { "", 0 }, { "x", 0 },
        { "h4", 0 }, { "c", -1 }, { "c#", -1 }, { "cx4", -1 }, { "c4x", -1 }, { "99999999999", 2147483647 },
    };

    for (auto [text, note] : cases)
        EXPECT_EQ (SfzImporter::convertNoteValue (text), note) << text;
}

TEST_F (SfzFolder, RegionsKeepTheirOwnOpcodesOverTheirSections)
{
    // The low key is set at three levels: c2, which is 36, in the global, 10 in the group and 20
    // in the first region. The nearest level wins, so the regions get 20 and 10.
    const auto map = import ("<control> default_path=samples/\n"
                             "<global> volume=-1 pan=10 lokey=c2\n"
                             "<group> lokey=10 hikey=50 group_volume=-3\n"
                             "<region> sample=a.wav lokey=20\n"
                             "<region> sample=b.wav volume=-6 pan=-20\n");

    ASSERT_EQ (map.getNumChildren(), 2);
    const auto a = map.getChild (0), b = map.getChild (1);
    EXPECT_EQ ((int) a["LoKey"], 20) << "the region's own value wins";
    EXPECT_EQ ((int) a["HiKey"], 50) << "inherited from the group";
    EXPECT_EQ ((int) b["LoKey"], 10) << "the group wins over the global";
    // volume is replaced by the nearer section while group_volume is added on top: -1 - 3 = -4
    // here, and -6 - 3 = -9 for the second region, whose own volume drops the global's -1.
    EXPECT_EQ ((int) a["Volume"], -4) << "global volume plus group volume";
    EXPECT_EQ ((int) b["Volume"], -9);
    EXPECT_EQ ((int) a["Pan"], 10);
    // Pan is replaced and not added: the region's -20 stands, not 10 - 20 = -10.
    EXPECT_EQ ((int) b["Pan"], -20);
    EXPECT_EQ (a["FileName"].toString(), folder.getChildFile ("samples/a.wav").getFullPathName()) << "the control's default path";
    EXPECT_EQ ((int) map["RRGroupAmount"], 1);
    EXPECT_EQ ((int) map["SaveMode"], 1);
}

TEST_F (SfzFolder, TheFormatsCases)
{
    // Spaces in values, tabs between opcodes, several headers on one line.
    auto map = import ("<region> sample=My Piano C4.wav lokey=60\thikey=c5\n"
                       "<region>sample=x.wav\tkey=db4 <region> sample=y.wav loop_mode=one_shot\n"
                       "<region> sample=z.wav loop_mode=loop_continuous loop_start=10 loop_end=90 offset=5 end=100 tune=-50\n");
    // Four regions show that a header needs no space after it and that a second header on the same
    // line starts a new region.
    ASSERT_EQ (map.getNumChildren(), 4);
    EXPECT_TRUE (map.getChild (0)["FileName"].toString().endsWith ("My Piano C4.wav"));
    EXPECT_EQ ((int) map.getChild (0)["LoKey"], 60);
    EXPECT_EQ ((int) map.getChild (0)["HiKey"], 72);
    // The one opcode key=db4 sets the root and both ends of the key range to 61.
    EXPECT_EQ ((int) map.getChild (1)["Root"], 61);
    EXPECT_EQ ((int) map.getChild (1)["LoKey"], 61);
    EXPECT_EQ ((int) map.getChild (1)["HiKey"], 61);
    EXPECT_EQ ((int) map.getChild (2)["LoopEnabled"], 0);
    // Asked with hasProperty because a missing property also reads as 0. Without a loop_mode the
    // property isn't written at all, while one_shot above writes a 0.
    EXPECT_FALSE (map.getChild (0).hasProperty ("LoopEnabled"));

    const auto z = map.getChild (3);
    EXPECT_EQ ((int) z["LoopEnabled"], 1);
    EXPECT_EQ ((int) z["LoopStart"], 10);
    EXPECT_EQ ((int) z["LoopEnd"], 90);
    EXPECT_EQ ((int) z["SampleStart"], 5);
    EXPECT_EQ ((int) z["SampleEnd"], 100);
    EXPECT_EQ ((int) z["Pitch"], -50);
    EXPECT_EQ ((int) z["Volume"], 0) << "always written";
    // Samples are numbered from 1 through the whole file.
    EXPECT_EQ ((int) z["ID"], 4);
    EXPECT_EQ ((int) z["LoVel"], 0);
    EXPECT_EQ ((int) z["HiVel"], 127);

    // Round-robin groups from random ranges and sequences only; a group carries defaults.
    map = import ("<group>\n<region> sample=a.wav lorand=0.5 hirand=1\n<region> sample=b.wav seq_length=4 seq_position=3\n"
                  "<group>\n<region> sample=c.wav\n<group>\n<region> sample=d.wav lorand=0.25 hirand=0.5\n");
    ASSERT_EQ (map.getNumChildren(), 4);
    // A random range becomes a group by its start divided by its width, plus 1: 0.5 / (1 - 0.5) +
    // 1 = 2. A sequence uses its position as the group, so the next region gets 3.
    EXPECT_EQ ((int) map.getChild (0)["RRGroup"], 2);
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 3);
    EXPECT_EQ ((int) map.getChild (2)["RRGroup"], 1) << "no group of its own";
    EXPECT_EQ ((int) map.getChild (3)["RRGroup"], 2) << "0.25 / 0.25 + 1";
    // The amount follows seq_length and not the groups in use, the highest of which is 3 here.
    EXPECT_EQ ((int) map["RRGroupAmount"], 4) << "the largest seq_length";

    // Three groups without round-robin opcodes are one round-robin group; sequences and
    // ranges that name groups past 127 are held at 127.
    map = import ("<group> lovel=1 hivel=40\n<region> sample=a.wav\n<group> lovel=41\n<region> sample=b.wav\n<group>\n<region> sample=c.wav\n");
    EXPECT_EQ ((int) map["RRGroupAmount"], 1);
    EXPECT_EQ ((int) map.getChild (1)["LoVel"], 41);
    EXPECT_EQ ((int) map.getChild (2)["RRGroup"], 1);
    map = import ("<region> sample=a.wav seq_length=100000 seq_position=100000\n<region> sample=b.wav lorand=0.999 hirand=1\n");
    EXPECT_EQ ((int) map["RRGroupAmount"], 127);
    EXPECT_EQ ((int) map.getChild (0)["RRGroup"], 127);
    // The range is 0.001 wide, so 0.999 / 0.001 + 1 would be group 1000 before it is held at the
    // limit.
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 127);

    // A backslashed default path into a sibling folder.
    const auto sibling = folder.getChildFile ("sibling/s.wav");
    // From the instrument folder, "..\sibling\" leads up and into the sibling folder. No s.wav is
    // written there: the import works out the path without needing the sample to exist.
    map = SfzImporter (write ("instrument/test.sfz", "<control> default_path=..\\sibling\\\n<group>\n<region> sample=s.wav\n")).importSfzFile();
    EXPECT_EQ (map.getChild (0)["FileName"].toString(), sibling.getFullPathName());

    // Sample paths resolve as the folder's getChildFile of default_path + sample gives them.
    const std::pair<const char*, const char*> paths[] = {
        { "<region> sample=a.wav", "a.wav" },
        { "<region> default_path=sub/ sample=b.wav", "sub/b.wav" },
        { "<region> default_path=sub sample=/c.wav", "sub/c.wav" },
        { "<region> default_path=./sub/ sample=d.wav", "sub/d.wav" },
        { "<region> default_path=a\\\\b/ sample=e.wav", "a/b/e.wav" },
        { "<region> default_path=..\\up\\ sample=f.wav", "../up/f.wav" },
        { "<region> default_path=x/./y/ sample=g.wav", "x/y/g.wav" },
        { "<region> default_path=dir. sample=h.wav", "dir./h.wav" },
        { "<region> default_path=/abs/ sample=i.wav", "abs/i.wav" },
        { "<region> sample=j k/l.wav", "j k/l.wav" },
    };

    // Default path and sample are joined first and resolved from the SFZ file's folder afterwards.
    // That is why "sub" with "/c.wav" gives sub/c.wav, and why "/abs/" ends up inside the folder
    // instead of at the root of the disk. A missing separator is put in: "dir." and "h.wav" give
    // dir./h.wav.
    for (auto [line, relative] : paths)
        EXPECT_EQ (import (line).getChild (0)["FileName"].toString(), folder.getChildFile (relative).getFullPathName()) << line;

    // Comments, blank lines and a region before any section (implicit global and "Group 1").
    map = import ("// a comment\n\n   <region> sample=a.wav // trailing\n");
    ASSERT_EQ (map.getNumChildren(), 1);
    EXPECT_EQ ((int) map.getChild (0)["RRGroup"], 1);
}

/** A sample's properties in their order as "Name=value", and "!" before a value that is not
    an int (only "FileName" holds text). */
juce::String describeSample (const juce::ValueTree& sample)
{
    juce::StringArray parts;

    // Goes by index, so the text shows the order in which the properties stand in the tree.
    for (int i = 0; i < sample.getNumProperties(); ++i)
    {
        const auto name = sample.getPropertyName (i);
        const auto& value = sample[name];
        // A number kept as text would look the same once printed; the mark tells them apart, so a
        // LoKey held as the text "20" reads "LoKey=!20".
        parts.add (name.toString() + "=" + (value.isInt() || name.toString() == "FileName" ? "" : "!") + value.toString());
    }

    return parts.joinIntoString (" ");
}

TEST_F (SfzFolder, SamplesKeepTheirPropertiesInTheOrderFirstWritten)
{
    // What each region's sample holds, in order: "ID", "LoVel", "HiVel" first, then the
    // opcodes' properties in the table's order (a later opcode writing a property again, as
    // "key" does, replaces its value where it stands), "Volume" and "RRGroup" last. "@x"
    // stands for the full path of x in the folder.
    const std::pair<const char*, std::vector<const char*>> cases[] = {
        { "<region> sample=a.wav\n", { "ID=1 LoVel=0 HiVel=127 FileName=@a.wav Volume=0 RRGroup=1" } },
        { "<group> lovel=10 hivel=90 volume=-3\n<region> sample=a.wav lokey=20 hikey=30 pitch_keycenter=25\n",
          { "ID=1 LoVel=10 HiVel=90 FileName=@a.wav LoKey=20 HiKey=30 Root=25 Volume=-3 RRGroup=1" } },
        { "<region> sample=a.wav key=60 lokey=10 hikey=20\n",
          { "ID=1 LoVel=0 HiVel=127 FileName=@a.wav LoKey=60 HiKey=60 Root=60 Volume=0 RRGroup=1" } },
        { "<region> pitch_keycenter=c4 key=d4 tune=7\n", { "ID=1 LoVel=0 HiVel=127 Pitch=7 Root=62 LoKey=62 HiKey=62 Volume=0 RRGroup=1" } },
        { "<region> sample=z.wav lokey=1 hikey=2 lovel=3 hivel=4 offset=5 end=6 loop_mode=loop_continuous loop_start=7 loop_end=8 "
          "tune=-9 pitch_keycenter=10 volume=-11 group_volume=-1 pan=12 key=13 seq_length=2 seq_position=2\n",
          { "ID=1 LoVel=3 HiVel=4 FileName=@z.wav LoKey=13 HiKey=13 SampleStart=5 SampleEnd=6 LoopEnabled=1 LoopStart=7 LoopEnd=8 "
            "Pitch=-9 Root=13 Pan=12 Volume=-12 RRGroup=2" } },
        { "<control> default_path=kit/\n<global> pan=-5\n<group> hivel=64\n<region> sample=a.wav lovel=1\n<region> sample=a.wav lorand=0.5 hirand=1\n",
          { "ID=1 LoVel=1 HiVel=64 FileName=@kit/a.wav Pan=-5 Volume=0 RRGroup=1",
            "ID=2 LoVel=0 HiVel=64 FileName=@kit/a.wav Pan=-5 Volume=0 RRGroup=2" } },
    };

    // The third case shows the table's order at work: lokey=10 and hikey=20 come after key=60 in
    // the text, yet both ends are 60, because key is applied after them whatever the order in the
    // file.
    for (const auto& [text, expected] : cases)
    {
        const auto file = write ("order.sfz", text);
        const juce::String bytes (text);
        juce::StringArray wanted;

        for (auto* sample : expected)
        {
            juce::String line (sample);

            // Puts the full path in place of each "@x". The search goes on behind the inserted
            // path, so an "@" in the folder's own name isn't taken for another mark.
            for (auto at = line.indexOfChar ('@'); at >= 0; at = line.indexOfChar (at + 1, '@'))
            {
                // The name ends at the next space, so an expected line needs another property
                // after its file name.
                const auto end = line.indexOfChar (at, ' ');
                const auto path = folder.getChildFile (line.substring (at + 1, end)).getFullPathName();
                line = line.substring (0, at) + path + line.substring (end);
                at += path.length() - 1;
            }

            wanted.add (line);
        }

        // Every way in builds the same samples.
        const juce::ValueTree maps[] = { SfzImporter (file).importSfzFile(),
                                         SfzImporter (file).importSfzBytes (bytes.toRawUTF8(), bytes.getNumBytesAsUTF8()),
                                         SfzImporter (file).importSfzText (bytes) };

        // The importers that get bytes or text are still given the file, as its folder is what the
        // sample paths are resolved from.
        for (const auto& map : maps)
        {
            juce::StringArray got;

            for (const auto& sample : map)
            {
                EXPECT_EQ (sample.getType().toString(), "sample");
                EXPECT_EQ (sample.getNumChildren(), 0);
                got.add (describeSample (sample));
            }

            // Compared as one text, so a missing or extra sample fails as well and the message
            // shows the whole list.
            EXPECT_EQ (got.joinIntoString ("\n"), wanted.joinIntoString ("\n")) << text;
        }
    }
}

TEST_F (SfzFolder, LinesEndAtEitherLineBreakAndCountForErrors)
{
    // "\n", "\r\n" and a "\r" alone each end a line; the outcome as "file:lokey" per sample, or
    // the error as "line: message".
    const std::pair<const char*, const char*> cases[] = {
        { "<region> sample=a.wav lokey=1\n<region> sample=b.wav lokey=2\n", "a.wav:1 b.wav:2" },
        { "<region> sample=a.wav lokey=1\r\n<region> sample=b.wav lokey=2\r\n", "a.wav:1 b.wav:2" },
        { "<region> sample=a.wav lokey=1\r<region> sample=b.wav lokey=2\r", "a.wav:1 b.wav:2" },
        { "<region> sample=a.wav lokey=1\r\n<region> sample=b.wav lokey=2\r<region> sample=c.wav lokey=3\n", "a.wav:1 b.wav:2 c.wav:3" },
        { "<region> sample=a.wav lokey=1\n<region> sample=b.wav lokey=2", "a.wav:1 b.wav:2" },
        { "\r\n\r\n<region> sample=a.wav lokey=1\r\n\r\n\r\n<region> sample=b.wav lokey=2", "a.wav:1 b.wav:2" },
        { "<region> sample=a.wav // lokey=9\r<region> sample=b.wav lokey=2 // x\r\n", "a.wav: b.wav:2" },
        { "<region> sample=a b.wav\rlokey=4\n", "a b.wav:4" },
        { "<region> sample=a.wav\r\nnonsense\n", "2: Invalid token!" },
        { "<region> sample=a.wav\r\r\nnonsense\n", "3: Invalid token!" },
        { "<region> sample=a.wav\n\rnonsense\n", "3: Invalid token!" },
        { "\r\r\rlokey=3\r", "4: No Region for opcode" },
        { "<region> sample=a.wav\r\n<group>\r\n", "1: Empty Group" },
    };

    for (auto [text, outcome] : cases)
    {
        juce::String got;

        try
        {
            const auto file = folder.getChildFile ("endings.sfz");
            // Written as raw bytes and not through the write helper, whose line ending argument
            // could change the very breaks under test.
            file.replaceWithData (text, strlen (text));
            juce::StringArray samples;

            // A sample without a low key gives nothing after the colon. The outcome "a.wav:" thus
            // shows that the lokey=9 behind the "//" was left out.
            for (const auto& sample : SfzImporter (file).importSfzFile())
                samples.add (juce::File (sample["FileName"].toString()).getFileName() + ":" + sample["LoKey"].toString());

            got = samples.joinIntoString (" ");
        }
        catch (const SfzImporter::SfzParsingError& e)
        {
            got = juce::String (e.lineNumber) + ": " + e.message;
        }

        // The breaks are spelled out in the failure message, where they would otherwise be
        // invisible.
        EXPECT_EQ (got, outcome) << juce::String (text).replace ("\r", "\\r").replace ("\n", "\\n");
    }
}

TEST_F (SfzFolder, ControlAndGlobalFilesImport)
{
    // The opcodes of the control and the global stand on the lines after their headers, so a
    // section must stay open across line ends.
    const auto map = import ("<control>\ndefault_path=kit/\n<global>\nhivel=100\n<group> group_label=Kicks\n<region> sample=k1.wav key=36\n"
                             "<group>\n<region> sample=k2.wav key=37\n");
    ASSERT_EQ (map.getNumChildren(), 2);
    EXPECT_EQ ((int) map.getChild (0)["HiVel"], 100);
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 1) << "a group is no round-robin group";
    EXPECT_EQ (map.getChild (1)["FileName"].toString(), folder.getChildFile ("kit/k2.wav").getFullPathName());

    // A second global after groups keeps the groups before it.
    const auto two = import ("<global> volume=-2\n<group>\n<region> sample=a.wav\n<global> volume=-5\n<group>\n<region> sample=b.wav\n");
    ASSERT_EQ (two.getNumChildren(), 2);
    EXPECT_EQ ((int) two.getChild (0)["Volume"], -2);
    // Each region takes the volume of the global above it; the later -5 doesn't reach back to the
    // first sample.
    EXPECT_EQ ((int) two.getChild (1)["Volume"], -5);
}

TEST_F (SfzFolder, ErrorsKeepTheirTextsAndLines)
{
    const std::pair<const char*, const char*> cases[] = {
        { "<region> sample=a.wav\nnonsense\n", "2: Invalid token!" },
        { "<region> a=b=c\n", "1: No opcode found" },
        { "\nlokey=3\n", "2: No Region for opcode" },
        { "<global>\n<region> sample=a.wav\n", "2: No Group for region" },
        { "<global> group_label=x\n<group>\n<region> sample=a.wav\n", "0: type mismatch" },
        { "<region> sample=a.wav\n<group>\n", "1: Empty Group" },
    };

    for (auto [text, error] : cases)
        EXPECT_EQ (errorOf (text), error) << text;

    EXPECT_EQ (errorOf ("// only comments\n\n"), "") << "an empty file is an empty map";
    // Header, opcode and region share one line here, and the group must not be taken for an empty
    // one.
    EXPECT_EQ (errorOf ("<group> lovel=3 <region> sample=a.wav\n"), "") << "a region follows on the last line";
    EXPECT_EQ (import ("").getNumChildren(), 0);
}

TEST_F (SfzFolder, LargeInputStaysBounded)
{
    // One 10 MB line: a value of a million pieces.
    juce::String line ("<region> sample=");
    juce::MemoryOutputStream pieces;

    for (int i = 0; i < 1000000; ++i)
        pieces << "abcdefghi ";

    // A value runs on over spaces until the next opcode, so "lokey=5" has to be found behind ten
    // million characters of file name.
    line << pieces.toString() << "lokey=5";
    auto map = import (line);
    ASSERT_EQ (map.getNumChildren(), 1);
    EXPECT_EQ ((int) map.getChild (0)["LoKey"], 5);
    // The pieces are a million times ten characters; the bound lies below that, so it only shows
    // that the name wasn't cut short.
    EXPECT_GT (map.getChild (0)["FileName"].toString().length(), 9000000);

    // A million regions: refused at the first one past the limit.
    juce::MemoryOutputStream regions;

    for (int i = 0; i < 1000000; ++i)
        regions << "<region> sample=a.wav key=" << (i % 128) << "\n";

    EXPECT_EQ (errorOf (regions.toString()), "131073: too many regions (limit 131072)");

    // Ten megabytes of unclosed "<", and of random bytes: each read once, to an error.
    juce::String unclosed;
    // A "<" that is never closed starts no header, so the whole run belongs to the file name and
    // the import succeeds.
    unclosed << "<region> sample=" << juce::String::repeatedString ("<", 10 * 1024 * 1024);
    EXPECT_TRUE (errorOf (unclosed).isEmpty()) << "the value takes the run of \"<\"";

    juce::MemoryBlock noise (1024 * 1024);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    juce::Random random (3);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    const auto binary = folder.getChildFile ("binary.sfz");
    binary.replaceWithData (noise.getData(), noise.getSize());

    // Random bytes may import or be refused. What counts is that the call comes back, and that a
    // refusal is the importer's own error with a text.
    try
    {
        SfzImporter (binary).importSfzFile();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        EXPECT_TRUE (e.message.isNotEmpty());
    }

    // Sections nested without end, and files past the size bound.
    juce::String nested;

    // Each line opens all four sections again below the last ones. Three rounds are accepted and
    // the fourth is refused, so the depth is bounded long before the hundredth.
    for (int i = 0; i < 100; ++i)
        nested << "<control><global><group><region> sample=a.wav\n";

    EXPECT_EQ (errorOf (nested), "4: Sections nested too deeply");

    const auto big = folder.getChildFile ("big.sfz");
    {
        // Moving past the end and writing one byte makes a file of maxFileBytes + 2 bytes without
        // writing its contents. The inner block closes the stream before the importer opens the
        // file.
        juce::FileOutputStream out (big);
        out.setPosition (SfzImporter::maxFileBytes + 1);
        out.writeByte (' ');
    }

    try
    {
        SfzImporter (big).importSfzFile();
        FAIL() << "a file past the bound was read";
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        EXPECT_TRUE (e.message.contains ("larger than")) << e.message;
    }
}

// The second number in Linux's statm is the count of resident pages; the first is read only to get
// past it. The result assumes pages of 4096 bytes, and it is 0 where the file can't be read.
juce::int64 residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (juce::int64) resident * 4096;
}

/** The import's outcome: "ok N" (N samples) or the error as the caller shows it. */
juce::String importOutcome (const juce::File& f, juce::ValueTree& map)
{
    try
    {
        map = SfzImporter (f).importSfzFile();
        return "ok " + juce::String (map.getNumChildren());
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        return e.getErrorMessage();
    }
}

TEST_F (SfzFolder, HostileLayoutsImportInLinearTimeAndBoundedMemory)
{
    // The fixture script is looked for in the source tree named by the environment variable, or
    // else in the working directory. If it can't run, the test fails here, since the files
    // measured below are what it writes.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "python3", juce::File (root).getChildFile ("modules/tests/sfz_fixtures.py").getFullPathName(),
                                         folder.getFullPathName() }, &output, 120000), 0) << output;

    // The file name and its expected outcome are given below; the time is filled in by the loop.
    struct Row
    {
        const char* file;
        const char* outcome;
        double seconds = 0.0;
    };

    // The largest file first: what it frees is not reused by a later row's reading.
    Row rows[] = {
        { "regions_100k.sfz", "ok 100000" },
        { "regions_200k.sfz", "Line 131074: too many regions (limit 131072)" },
        { "groups_lines.sfz", "ok 1" },
        { "groups_one_line.sfz", "ok 1" },
    };

    for (auto& row : rows)
    {
        const auto f = folder.getChildFile (row.file);
        // Taken before the tree is made, and compared while it is still alive, so the growth
        // includes the finished result and not only what the parser keeps.
        const auto before = residentBytes();
        juce::ValueTree map;
        juce::String outcome;
        // Processor time of this thread, so that other work on the machine counts for less than it
        // would by the clock.
        row.seconds = quor::test::threadSecondsFor ([&] { outcome = importOutcome (f, map); });
        const auto growth = residentBytes() - before;

        EXPECT_EQ (outcome, row.outcome) << row.file;

        // The result itself is most of it: a sample tree of nine properties takes about 590
        // bytes in JUCE's value tree. (Sanitizers' shadow memory makes the figure meaningless.)
        if (quor::test::canLimitMemory())
        {
            // For 100000 samples at about 590 bytes the tree alone takes 59 million bytes. The
            // limit is 67.1 million, which leaves roughly 8 million for what the parser holds
            // besides the result.
            EXPECT_LT (growth, (juce::int64) 64 * 1024 * 1024) << row.file;
        }
        std::cout << row.file << ": " << outcome << ", " << row.seconds << " s, resident growth " << growth / 1024 << " kB" << std::endl;

        // The count is checked again because the index below needs all 100000 samples; a wrong
        // count has already failed above.
        if (juce::String (row.file) == "regions_100k.sfz" && map.getNumChildren() == 100000)
        {
            const auto last = map.getChild (99999);
            EXPECT_EQ (last["FileName"].toString(), folder.getChildFile ("samples/note_099999.wav").getFullPathName());
            // The last sample stands for all of them: 99999 % 128 is 31 for the key, and 99999 %
            // 12 is 3, so the volume is -3.
            EXPECT_EQ ((int) last["LoKey"], 99999 % 128);
            EXPECT_EQ ((int) last["Volume"], -(99999 % 12));
            EXPECT_EQ ((int) last["LoVel"], 1) << "from the group";
        }
    }

    // The headers' layout does not change the cost: the best of three runs of each form.
    auto bestOf = [this] (const char* name)
    {
        // Starts above any real time, so the first run replaces it. The smallest of the three is
        // kept because disturbances only make a run longer.
        double best = 1.0e9;

        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree map;
            // The outcome isn't looked at here, as the loop above has already checked it for both
            // files.
            best = juce::jmin (best, quor::test::threadSecondsFor ([&] { importOutcome (folder.getChildFile (name), map); }));
        }

        return best;
    };

    const auto lines = bestOf ("groups_lines.sfz");
    const auto oneLine = bestOf ("groups_one_line.sfz");
    // Compares the two forms with each other and not with a fixed time, so the machine's speed
    // drops out. The factor of 2 leaves room for noise, while work that grew with the square of a
    // line's length would go far beyond it.
    EXPECT_LE (oneLine, 2.0 * lines) << "one line " << oneLine << " s, separate lines " << lines << " s";
}

} // namespace sfz_importer_tests
