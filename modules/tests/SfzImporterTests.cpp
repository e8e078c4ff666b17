// The SFZ importer: note names against node's @tonaljs/midi (npm, installed by
// scripts/setup.sh into /opt/quor-node), section precedence, tabs, error texts and bounds.
#include "modules/sampler/SfzImporter.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace sfz_importer_tests
{
using quor::SfzImporter;

struct SfzFolder : public ::testing::Test
{
    void SetUp() override { folder = quor::test::createUniqueTemporaryFolder ("sfz_tests"); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    juce::ValueTree import (const juce::String& text) { return SfzImporter (write ("test.sfz", text)).importSfzFile(); }

    /** The error of a failing import as "line: message"; empty when it succeeds. */
    juce::String errorOf (const juce::String& text)
    {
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

    for (auto letter : { "c", "d", "e", "f", "g", "a", "b", "C", "G", "B" })
        for (auto accidental : { "", "#", "b" })
            for (int octave = -1; octave <= 9; ++octave)
                names.add (juce::String (letter) + accidental + juce::String (octave));

    const auto script = "const m = require('/opt/quor-node/node_modules/@tonaljs/midi');\n"
                        "const names = process.argv[1].split(',');\n"
                        "console.log(names.map(n => { const v = m.toMidi(n); return v === null ? -1 : v; }).join(','));";
    juce::String output;

    if (! juce::File ("/opt/quor-node/node_modules/@tonaljs/midi/package.json").exists()
        || quor::test::runProgram ({ "node", "-e", script, names.joinIntoString (",") }, &output) != 0)
        GTEST_SKIP() << "node.js or @tonaljs/midi is missing (run scripts/setup.sh): " << output;

    const auto expected = juce::StringArray::fromTokens (output.trim(), ",", "");
    ASSERT_EQ (expected.size(), names.size()) << output;

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (SfzImporter::convertNoteValue (names[i].toStdString()), expected[i].getIntValue()) << names[i];

    EXPECT_EQ (SfzImporter::convertNoteValue ("c4"), 60);
    EXPECT_EQ (SfzImporter::convertNoteValue ("db4"), 61);
}

TEST (SfzNotes, NumbersAndOtherTexts)
{
    const std::pair<const char*, int> cases[] = {
        { "61", 61 }, { " 60 ", 60 }, { "-3", -3 }, { "+7x", 7 }, { "", 0 }, { "x", 0 },
        { "h4", 0 }, { "c", -1 }, { "c#", -1 }, { "cx4", -1 }, { "c4x", -1 }, { "99999999999", 2147483647 },
    };

    for (auto [text, note] : cases)
        EXPECT_EQ (SfzImporter::convertNoteValue (text), note) << text;
}

TEST_F (SfzFolder, RegionsKeepTheirOwnOpcodesOverTheirSections)
{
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
    EXPECT_EQ ((int) a["Volume"], -4) << "global volume plus group volume";
    EXPECT_EQ ((int) b["Volume"], -9);
    EXPECT_EQ ((int) a["Pan"], 10);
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
    ASSERT_EQ (map.getNumChildren(), 4);
    EXPECT_TRUE (map.getChild (0)["FileName"].toString().endsWith ("My Piano C4.wav"));
    EXPECT_EQ ((int) map.getChild (0)["LoKey"], 60);
    EXPECT_EQ ((int) map.getChild (0)["HiKey"], 72);
    EXPECT_EQ ((int) map.getChild (1)["Root"], 61);
    EXPECT_EQ ((int) map.getChild (1)["LoKey"], 61);
    EXPECT_EQ ((int) map.getChild (1)["HiKey"], 61);
    EXPECT_EQ ((int) map.getChild (2)["LoopEnabled"], 0);
    EXPECT_FALSE (map.getChild (0).hasProperty ("LoopEnabled"));

    const auto z = map.getChild (3);
    EXPECT_EQ ((int) z["LoopEnabled"], 1);
    EXPECT_EQ ((int) z["LoopStart"], 10);
    EXPECT_EQ ((int) z["LoopEnd"], 90);
    EXPECT_EQ ((int) z["SampleStart"], 5);
    EXPECT_EQ ((int) z["SampleEnd"], 100);
    EXPECT_EQ ((int) z["Pitch"], -50);
    EXPECT_EQ ((int) z["Volume"], 0) << "always written";
    EXPECT_EQ ((int) z["ID"], 4);
    EXPECT_EQ ((int) z["LoVel"], 0);
    EXPECT_EQ ((int) z["HiVel"], 127);

    // Round-robin groups from random ranges, sequences and the group index.
    map = import ("<group>\n<region> sample=a.wav lorand=0.5 hirand=1\n<region> sample=b.wav seq_length=4 seq_position=3\n"
                  "<group>\n<region> sample=c.wav\n<group>\n<region> sample=d.wav lorand=0.25 hirand=0.5\n");
    ASSERT_EQ (map.getNumChildren(), 4);
    EXPECT_EQ ((int) map.getChild (0)["RRGroup"], 2);
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 3);
    EXPECT_EQ ((int) map.getChild (2)["RRGroup"], 2) << "its group's index";
    EXPECT_EQ ((int) map.getChild (3)["RRGroup"], 2) << "0.25 / 0.25 + 1";
    EXPECT_EQ ((int) map["RRGroupAmount"], 3);

    // A backslashed default path into a sibling folder.
    const auto sibling = folder.getChildFile ("sibling/s.wav");
    map = SfzImporter (write ("instrument/test.sfz", "<control> default_path=..\\sibling\\\n<group>\n<region> sample=s.wav\n")).importSfzFile();
    EXPECT_EQ (map.getChild (0)["FileName"].toString(), sibling.getFullPathName());

    // Comments, blank lines and a region before any section (implicit global and "Group 1").
    map = import ("// a comment\n\n   <region> sample=a.wav // trailing\n");
    ASSERT_EQ (map.getNumChildren(), 1);
    EXPECT_EQ ((int) map.getChild (0)["RRGroup"], 1);
}

TEST_F (SfzFolder, ControlAndGlobalFilesImport)
{
    const auto map = import ("<control>\ndefault_path=kit/\n<global>\nhivel=100\n<group> group_label=Kicks\n<region> sample=k1.wav key=36\n"
                             "<group>\n<region> sample=k2.wav key=37\n");
    ASSERT_EQ (map.getNumChildren(), 2);
    EXPECT_EQ ((int) map.getChild (0)["HiVel"], 100);
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 2);
    EXPECT_EQ (map.getChild (1)["FileName"].toString(), folder.getChildFile ("kit/k2.wav").getFullPathName());

    // A second global after groups keeps the groups before it.
    const auto two = import ("<global> volume=-2\n<group>\n<region> sample=a.wav\n<global> volume=-5\n<group>\n<region> sample=b.wav\n");
    ASSERT_EQ (two.getNumChildren(), 2);
    EXPECT_EQ ((int) two.getChild (0)["Volume"], -2);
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

    line << pieces.toString() << "lokey=5";
    auto map = import (line);
    ASSERT_EQ (map.getNumChildren(), 1);
    EXPECT_EQ ((int) map.getChild (0)["LoKey"], 5);
    EXPECT_GT (map.getChild (0)["FileName"].toString().length(), 9000000);

    // A million regions.
    juce::MemoryOutputStream regions;

    for (int i = 0; i < 1000000; ++i)
        regions << "<region> sample=a.wav key=" << (i % 128) << "\n";

    map = import (regions.toString());
    ASSERT_EQ (map.getNumChildren(), 1000000);
    EXPECT_EQ ((int) map.getChild (999999)["Root"], 999999 % 128);

    // Sections nested without end, and files past the size bound.
    juce::String nested;

    for (int i = 0; i < 100; ++i)
        nested << "<control><global><group><region> sample=a.wav\n";

    EXPECT_EQ (errorOf (nested), "4: Sections nested too deeply");

    const auto big = folder.getChildFile ("big.sfz");
    {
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

} // namespace sfz_importer_tests
