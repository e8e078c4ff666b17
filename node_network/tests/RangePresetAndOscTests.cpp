// Range presets (the list and its file) and OSC settings.

#include "nodeflow/routing/OSCConnectionData.h"
#include "node_network/properties/RangePresets.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/FullDisk.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

namespace nodeflow
{

namespace presettests
{
// What one built-in preset has to look like. The ends are given in rising order even for an
// inverted range, and the flag alone tells the direction. A centre below the start, such as -1 or
// -10000000, sets no skew, which then stays 1.
struct Builtin
{
    const char* name;
    double start, end, interval, centre;
    bool inverted;
};

// The built-in list: names, ranges and centres in order.
const Builtin builtins[] = {
    { "0-1", 0, 1, 0, 0.5, false },
    { "Inverted 0-1", 0, 1, 0, -1, true },
    { "Decibel Gain", -100, 0, 0.1, -12, false },
    { "1-16 steps", 1, 16, 1, -10000000, false },
    { "Osc LFO", 0, 10, 0, -10000000, false },
    { "Osc Freq", 20, 20000, 0, 1000, false },
    { "Linear 0-20k Hz", 0, 20000, 0, -10000000, false },
    { "Freq Ratio Harmonics", 1, 16, 1, -10000000, false },
    { "Freq Ratio Detune Coarse", 0.5, 2, 0, 1, false },
    { "Freq Ratio Detune Fine", 1.0 / 1.1, 1.1, 0, 1, false },
};
} // namespace presettests

using namespace presettests;

// Each test gets application data of its own, so it begins without a preset file and cannot touch
// the user's. The member is made before the test body runs and goes after it.
struct RangePresetsTest : public ::testing::Test
{
    quor::test::TemporaryAppData appData;
};

TEST_F (RangePresetsTest, TheFirstListWritesTheBuiltInsToAFileXmllintAccepts)
{
    // Making the list is what writes the file: none exists at this point, so the built-ins are
    // stored at once.
    const RangePresets presets;
    const auto file = RangePresets::getPresetFile();

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), "RangePresets.xml");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "QUOR");
    ASSERT_EQ (presets.getPresets().size(), 10);

    // Without xmllint only this block is left out; the checks below read the file with JUCE's own
    // parser.
    if (quor::test::isProgramAvailable ({ "xmllint", "--version" }))
    {
        juce::String output;
        EXPECT_EQ (quor::test::runProgram ({ "xmllint", "--noout", file.getFullPathName() }, &output), 0) << output;
        EXPECT_EQ (quor::test::runProgram ({ "xmllint", "--xpath", "count(/Ranges/Range)", file.getFullPathName() }, &output), 0);
        EXPECT_EQ (output.trim(), "10");
    }

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Ranges");

    // The list, the XML elements and the table run in the same order, so one index serves all
    // three. A preset's own index counts from 1.
    for (int i = 0; i < 10; ++i)
    {
        const auto& b = builtins[i];
        const auto& p = presets.getPresets().getReference (i);
        const auto* e = xml->getChildElement (i);
        SCOPED_TRACE (b.name);

        EXPECT_EQ (p.name, b.name);
        EXPECT_EQ (p.index, i + 1);
        EXPECT_EQ (p.range.inverted, b.inverted);
        EXPECT_EQ (p.range.rng.start, b.start);
        EXPECT_EQ (p.range.rng.end, b.end);
        EXPECT_EQ (p.range.rng.interval, b.interval);
        EXPECT_FALSE (p.range.rng.symmetricSkew);

        ASSERT_NE (e, nullptr);
        EXPECT_EQ (e->getTagName(), "Range");
        EXPECT_EQ (e->getStringAttribute ("ID"), b.name);
        // An inverted range is written with exchanged ends: "Inverted 0-1" is 0..1 with the flag
        // set in memory, but MinValue 1 and MaxValue 0 in the file.
        EXPECT_EQ (e->getDoubleAttribute ("MinValue"), b.inverted ? b.end : b.start);
        EXPECT_EQ (e->getDoubleAttribute ("MaxValue"), b.inverted ? b.start : b.end);
    }

    // The skews against node.js: Math.log(0.5) / Math.log((centre - start) / (end - start)).
    if (! quor::test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node.js is needed for the skew comparison";

    // A skip ends the test at that point, so everything from here on, including the two fixed
    // skews at the end, is checked only where node.js can be run.
    juce::String script = "const c = [";

    // 17 decimal places keep ends such as 1.0 / 1.1 close enough for the tolerance below.
    // JavaScript allows the comma after the last entry and adds no element for it.
    for (const auto& b : builtins)
        script << "[" << juce::String (b.start, 17) << "," << juce::String (b.end, 17) << "," << juce::String (b.centre, 17) << "],";

    // The condition repeats the rule for a usable centre: from the start on, but below the end;
    // otherwise the skew is 1. For "Decibel Gain" the centre -12 lies at (-12 + 100) / 100 = 0.88,
    // and log(0.5) / log(0.88) gives about 5.42.
    script << "]; console.log(JSON.stringify(c.map(([s, e, m]) => (s <= m && m < Math.max(s, e)) ? Math.log(0.5) / Math.log((m - s) / (e - s)) : 1)));";

    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "node", "-e", script }, &output), 0) << output;
    const auto expected = juce::JSON::parse (output);
    ASSERT_EQ (expected.size(), 10) << output;

    for (int i = 0; i < 10; ++i)
    {
        // The skew is compared twice, once as the list holds it and once as the file gives it
        // back, so a loss of digits in writing would show.
        const auto skewFromFile = xml->getChildElement (i)->getDoubleAttribute ("SkewFactor");
        EXPECT_NEAR (presets.getPresets()[i].range.rng.skew, (double) expected[i], 1e-14) << builtins[i].name;
        EXPECT_NEAR (skewFromFile, (double) expected[i], 1e-14) << builtins[i].name;
    }

    // Two skews as plain numbers, which do not depend on the formula in the script above.
    EXPECT_NEAR (presets.getPresets()[2].range.rng.skew, 5.422270979580217, 1e-14);
    EXPECT_NEAR (presets.getPresets()[5].range.rng.skew, 0.22990455846863825, 1e-14);
}

TEST_F (RangePresetsTest, AFileWithOneRangeIsReadAndKept)
{
    const auto file = RangePresets::getPresetFile();
    // The root tag is not "Ranges" and the element lacks a step and a skew, yet the file is to be
    // accepted.
    const juce::String text = "<?xml version=\"1.0\"?>\n<Anything><Range ID=\"Mine\" MinValue=\"10\" MaxValue=\"20\"/></Anything>\n";
    ASSERT_TRUE (file.replaceWithText (text));
    // The file is read back here because replaceWithText may change the line endings; the later
    // comparison is with what really lies on the disk.
    const auto written = file.loadFileAsString();

    const RangePresets presets;
    // The file's presets stand alone: the built-ins are not added to them.
    ASSERT_EQ (presets.getPresets().size(), 1);
    EXPECT_EQ (presets.getPresets()[0].name, "Mine");
    EXPECT_EQ (presets.getPresets()[0].index, 1);
    EXPECT_EQ (presets.getPresets()[0].range.rng.start, 10.0);
    EXPECT_EQ (presets.getPresets()[0].range.rng.end, 20.0);
    // A file that could be read is left as it was. Only an unreadable one is written anew.
    EXPECT_EQ (file.loadFileAsString(), written);
}

TEST_F (RangePresetsTest, UnreadableFilesAreReplacedByTheBuiltIns)
{
    const auto file = RangePresets::getPresetFile();

    // 100000 open tags inside each other: a reader that calls itself for each level could run out
    // of stack here.
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    // A processing instruction after the start once kept JUCE's parser from returning.
    const juce::String instruction = "<nges>\x01! <RaCge I<<?xml ve/s<nv>\n<Rages> <Ra8\"?>\n=7Dxm\"/>#\"\n"
                                     "<Rang<Rangees>\n  <0\" SValue=\"1\x1a";

    // The last text holds a complete range before its processing instruction. It is still expected
    // to be turned down as a whole and not read up to that point.
    const juce::String cases[] = { "this is not XML <", "", deep, instruction, "<Ranges><Range ID=\"a\"/><?x?></Ranges>" };

    for (const auto& text : cases)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        const RangePresets presets;
        EXPECT_EQ (presets.getPresets().size(), 10);
        // The ten presets could be in memory only; this checks that the bad text on the disk was
        // replaced as well.
        EXPECT_TRUE (file.loadFileAsString().contains ("Freq Ratio Detune Fine"));
    }

    // A huge file is not read either.
    {
        // The stream needs this block of its own: it writes the rest of its buffer and closes the
        // file when it goes, which has to happen before the list reads the file.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        // A FileOutputStream starts at the end of a file that exists, so without these two steps
        // the ranges would be added after the built-ins from the last round.
        out.setPosition (0);
        out.truncate();
        const juce::String range = "<Range ID=\"x\"/>";
        out << "<Ranges>";

        // Only the range elements are counted, and the loop stops once they exceed the bound, so
        // the file is sure to be too large. Its content is well formed, which leaves the size as
        // the reason to refuse it.
        for (juce::int64 written = 0; written <= RangePresets::maxFileBytes; written += range.length())
            out << range;

        out << "</Ranges>";
    }

    const RangePresets presets;
    EXPECT_EQ (presets.getPresets().size(), 10);
}

TEST_F (RangePresetsTest, AtMostTheBoundOfPresetsIsReadAndBadRangesGetDefaults)
{
    juce::String text = "<Ranges>";

    // Each range is wrong in several ways at once: equal ends, a negative skew and a step that is
    // no number. Five more than the bound are written, followed by a range without attributes.
    for (int i = 0; i < RangePresets::maxNumPresets + 5; ++i)
        text << "<Range ID=\"r" << i << "\" MinValue=\"5\" MaxValue=\"5\" SkewFactor=\"-3\" StepSize=\"nan\"/>";

    text << "<Range/></Ranges>";

    juce::Array<RangePresets::Preset> result;
    // readPresets works on a text and an array, so no preset file is needed. Too many presets are
    // no failure: the answer is true and the list ends at the bound.
    ASSERT_TRUE (RangePresets::readPresets (text, result));
    ASSERT_EQ (result.size(), RangePresets::maxNumPresets);

    const auto& r = result[0].range;
    EXPECT_EQ (r.rng.start, 5.0);
    // The start is kept and the end moves up, from 5..5 to 5..5.01, so that a division by the
    // length stays possible.
    EXPECT_DOUBLE_EQ (r.rng.end, 5.01) << "equal ends get apart";
    EXPECT_GT (r.rng.skew, 0.0);
    EXPECT_EQ (r.rng.interval, 0.0);
}

TEST_F (RangePresetsTest, AddedPresetsSetTheirSkewFromTheCentreAndStayInMemory)
{
    RangePresets presets;

    // The centre is the value that sits in the middle of the control: 0.75 in 0..1 gives log(0.5)
    // / log(0.75), about 2.41.
    presets.addPreset ("centre", InvertibleParameterRange (0.0, 1.0), 0.75);
    presets.addPreset ("no centre", InvertibleParameterRange (0.0, 1.0, 0.0, 3.0), RangePresets::noCentre);
    // A centre on the start has the proportion 0 and one on the end the proportion 1. The
    // logarithm of 0 is infinite and that of 1 is zero, so neither gives a usable skew and the
    // given 0.5 is kept.
    presets.addPreset ("centre on the start", InvertibleParameterRange (2.0, 4.0, 0.0, 0.5), 2.0);
    presets.addPreset ("centre on the end", InvertibleParameterRange (2.0, 4.0, 0.0, 0.5), 4.0);

    const auto& list = presets.getPresets();
    // The ten built-ins come first and the four new ones follow, so the new ones begin at position
    // 10 with the index 11.
    ASSERT_EQ (list.size(), 14);
    EXPECT_NEAR (list[10].range.rng.skew, 2.409420839653209, 1e-15);
    EXPECT_EQ (list[10].index, 11);
    EXPECT_EQ (list[11].range.rng.skew, 3.0);
    EXPECT_EQ (list[12].range.rng.skew, 0.5);
    EXPECT_EQ (list[13].range.rng.skew, 0.5);

    const RangePresets second;
    // This list reads the file again and finds ten, so addPreset changed nothing on the disk.
    EXPECT_EQ (second.getPresets().size(), 10);
}

// A created preset's range is written so that the next list reads the same doubles, bit for
// bit: the file held at most 16 significant digits, so a third (and a skew worked out from a
// centre) came back as other doubles.
TEST_F (RangePresetsTest, ACreatedPresetsRangeReadsBackBitForBit)
{
    // Comparing the bytes is stricter than ==, which takes 0.0 and -0.0 for equal.
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; };
    // Numbers that 16 digits cannot hold or that sit at an edge: 0.1 + 0.2 is 0.30000000000000004,
    // doubles near 1e16 lie 2 apart, and nextafter gives the first double above 1. The second
    // range ends at the largest finite double.
    const InvertibleParameterRange ranges[] = {
        { 1.0 / 3.0, 2.0 / 3.0 + 1e-16, 0.1 + 0.2, 1.0 },
        { (double) 0.1f, 1.7976931348623157e308, 0.0, 1.0 / 3.0 },
        { -1e16 - 2.0, 1e16 + 2.0, 0.0, 1.0 },
        { 0.000012345678901234567, 1234567.8901234567, 0.0, std::nextafter (1.0, 2.0) },
    };

    for (int i = 0; i < (int) std::size (ranges); ++i)
    {
        RangePresets presets;
        // The middle of the range is passed as the centre, so the stored skew is worked out from
        // it. That is why the list's own preset is compared below and not ranges[i].
        ASSERT_TRUE (presets.createPreset ("mine" + juce::String (i), ranges[i], 0.5 * (ranges[i].rng.start + ranges[i].rng.end)));
        const auto written = presets.getPresets().getLast().range.rng;

        const RangePresets again;
        // The file keeps the presets of the earlier rounds, so the list grows from 11 to 14. The
        // newest one is the last in both lists.
        ASSERT_EQ (again.getPresets().size(), presets.getPresets().size());
        const auto read = again.getPresets().getLast().range.rng;
        const auto text = presets.getFile().loadFileAsString().fromLastOccurrenceOf ("<Range", true, false);
        EXPECT_TRUE (same (read.start, written.start)) << text;
        EXPECT_TRUE (same (read.end, written.end)) << text;
        EXPECT_TRUE (same (read.interval, written.interval)) << text;
        EXPECT_TRUE (same (read.skew, written.skew)) << text;
    }
}

// Both writers of the list go through one checked write: a disk that fills up half way
// answers false and keeps the file that was there; with room again they write.
TEST_F (RangePresetsTest, EveryWriteThatRunsOutOfSpaceAnswersFalseAndKeepsTheOldFile)
{
    const std::pair<const char*, std::function<bool (RangePresets&)>> writers[] = {
        { "createPreset", [] (RangePresets& p) { return p.createPreset ("mine", InvertibleParameterRange (0.0, 1.0), RangePresets::noCentre); } },
        { "writeToFile", [] (RangePresets& p) { return p.writeToFile(); } },
    };

    for (const auto& [name, write] : writers)
    {
        // With no file there, this writes the built-ins, which then serve as the old content that
        // has to survive the failed write.
        RangePresets presets;
        const auto file = presets.getFile();
        const auto old = file.loadFileAsString();
        ASSERT_TRUE (old.contains ("Decibel Gain")) << name;

        // Starts as true, so the false expected below can only come from the writer.
        bool written = true;

        {
            // The disk is full only while this object lives. The block ends before the file is
            // looked at and before the second try, which needs the room.
            const quor::test::FullDisk full;
            written = write (presets);
        }

        EXPECT_FALSE (written) << name << ": a cut write is no success";
        EXPECT_EQ (file.loadFileAsString(), old) << name << ": the old file is untouched";
        // The pattern would also match a temporary file named after the preset file, so a count of
        // 1 means that only the file itself is there.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*RangePresets*"), 1) << name << ": nothing is left beside it";

        EXPECT_TRUE (write (presets)) << name << ": with room again it writes";
        // A new list reads the file, so equal sizes show that the second try stored everything the
        // list in memory holds.
        EXPECT_EQ (RangePresets().getPresets().size(), presets.getPresets().size()) << name;
        // The next writer is to start from the built-ins again and not from the file this one has
        // left.
        ASSERT_TRUE (file.deleteFile());
    }
}

TEST_F (RangePresetsTest, PresetsCopyMoveAndReadBackByValue)
{
    const RangePresets presets;
    const auto& list = presets.getPresets();

    // Reading outside the list gives the default preset: 0..1, no step, skew 1, no name.
    for (const int index : { -1, list.size(), 100000 })
    {
        const auto outside = list[index];
        EXPECT_TRUE (outside.name.isEmpty()) << index;
        // Listed presets count from 1, so an index of 0 belongs to none of them.
        EXPECT_EQ (outside.index, 0);
        EXPECT_TRUE (outside.range == InvertibleParameterRange()) << index;
    }

    // This is a copy, so moving out of it further down leaves the list as it is.
    auto gain = list[2];
    ASSERT_EQ (gain.name, juce::String ("Decibel Gain"));

    const RangePresets::Preset copy (gain);
    EXPECT_EQ (copy.name, gain.name);
    EXPECT_TRUE (copy.range == gain.range);
    EXPECT_EQ (copy.index, gain.index);
    EXPECT_EQ (copy.range.convertFrom0to1 (0.5, true), gain.range.convertFrom0to1 (0.5, true));

    RangePresets::Preset moved (std::move (gain));
    EXPECT_EQ (moved.name, juce::String ("Decibel Gain"));
    EXPECT_TRUE (moved.range == copy.range);
    EXPECT_EQ (moved.index, copy.index);
    // Reading the source after the move is meant here: a moved juce::String is left empty. The
    // range and index are compared with the copy made before.
    EXPECT_TRUE (gain.name.isEmpty()) << "a move leaves the source without its name";

    // Growing a list moves its presets; each keeps its name and range.
    juce::Array<RangePresets::Preset> grown;

    // 20 rounds of ten presets make 200 entries, which forces the array to get new storage several
    // times on the way.
    for (int round = 0; round < 20; ++round)
        for (const auto& p : list)
            grown.add (p);

    ASSERT_EQ (grown.size(), 20 * list.size());

    // The rounds lie one after the other, so entry 37 has to be preset 7 of the list.
    for (int i = 0; i < grown.size(); ++i)
        ASSERT_EQ (grown.getReference (i).name, list[i % list.size()].name) << i;

    grown.clear();
    EXPECT_TRUE (grown.isEmpty());
}

TEST_F (RangePresetsTest, PresetTreesWithMissingOrBrokenValuesRestoreASaneRange)
{
    // The preset is copied out of a temporary list, which is gone after this line.
    auto preset = RangePresets().getPresets()[5]; // "Osc Freq"
    const auto tree = preset.saveToValueTree();
    EXPECT_EQ (tree.getType(), juce::Identifier ("Range"));
    EXPECT_EQ (tree["ID"].toString(), juce::String ("Osc Freq"));

    RangePresets::Preset back;
    back.loadFromValueTree (tree);
    EXPECT_EQ (back.name, preset.name);
    EXPECT_TRUE (back.range == preset.range);

    // In order: no attributes at all; values that are not finite and a negative step; ends in
    // falling order; and ends whose distance of 2e308 is beyond the largest double, with a skew of
    // zero.
    const char* broken[] = { "<Range/>",
                             "<Range ID=\"x\" MinValue=\"nan\" MaxValue=\"inf\" StepSize=\"-1\" SkewFactor=\"nan\"/>",
                             "<Range ID=\"y\" MinValue=\"10\" MaxValue=\"-10\"/>",
                             "<Range ID=\"z\" MinValue=\"1e308\" MaxValue=\"-1e308\" SkewFactor=\"0\"/>" };

    for (const auto* text : broken)
    {
        RangePresets::Preset p;
        p.loadFromValueTree (juce::ValueTree::fromXml (text));
        const auto& r = p.range.rng;
        // The start has to lie below the end even where the tree gives them in falling order.
        EXPECT_TRUE (std::isfinite (r.start) && std::isfinite (r.end) && r.start < r.end) << text;
        EXPECT_TRUE (std::isfinite (r.skew) && r.skew > 0.0) << text;
        EXPECT_TRUE (std::isfinite (r.interval) && r.interval >= 0.0) << text;

        // Finite ends are not enough, as a conversion may still overflow on the way. Both ends and
        // the middle are therefore converted.
        for (const double v : { 0.0, 0.5, 1.0 })
            EXPECT_TRUE (std::isfinite (p.range.convertFrom0to1 (v, true))) << text << " " << v;
    }
}

//==============================================================================
struct OscSettings : public ::testing::Test
{
    static juce::var json (const char* text) { return juce::JSON::parse (text); }
};

TEST_F (OscSettings, KeysDefaultsAndTheDomain)
{
    // An empty object is valid: each key may be left out, and the result is still ok.
    const OSCConnectionData empty (json ("{}"));
    EXPECT_EQ (empty.domain, "/quor_osc_receiver");
    EXPECT_EQ (empty.sourceUrl, "127.0.0.1");
    EXPECT_EQ (empty.sourcePort, 9000);
    EXPECT_EQ (empty.targetUrl, "127.0.0.1");
    // -1 stands for no target, and receiveOnly follows from it: the settings further down that
    // give the port 9001 are not receive-only.
    EXPECT_EQ (empty.targetPort, -1);
    EXPECT_TRUE (empty.receiveOnly);
    EXPECT_TRUE (empty.parameters.isEmpty());
    EXPECT_TRUE (empty.getResult().wasOk());

    // A domain gets one slash in front and loses the one at its end: "synth/" becomes "/synth". A
    // single "/" becomes the empty text.
    const struct { const char* given; const char* domain; } domains[] = {
        { "synth/", "/synth" }, { "/a/b/", "/a/b" }, { "/", "" }, { "x", "/x" }, { "/x", "/x" },
    };

    for (const auto& d : domains)
        EXPECT_EQ (OSCConnectionData (json ((juce::String ("{\"Domain\": \"") + d.given + "\"}").toRawUTF8())).domain, d.domain) << d.given;

    const OSCConnectionData sending (json (R"({"TargetPort": 9001, "SourcePort": 0, "TargetURL": "10.0.0.5"})"));
    EXPECT_FALSE (sending.receiveOnly);
    EXPECT_EQ (sending.targetPort, 9001);
    // Port 0 is taken as given and not replaced by the default 9000.
    EXPECT_EQ (sending.sourcePort, 0);
    EXPECT_EQ (sending.targetUrl, "10.0.0.5");

    const OSCConnectionData ranged (json (R"({"Parameters": {"cutoff": {"MinValue": 100, "MaxValue": 0}, "gain": {"MinValue": 0, "MaxValue": 2, "StepSize": 0.5}}})"));
    ASSERT_EQ (ranged.parameters.size(), 2);
    EXPECT_EQ (ranged.parameters[0].first, "cutoff");
    // Ends in falling order mean an inverted range: 100 to 0 is kept as 0..100 with the flag set.
    // The parameters also keep the order of the JSON text.
    EXPECT_TRUE (ranged.parameters[0].second.inverted);
    EXPECT_EQ (ranged.parameters[0].second.rng.start, 0.0);
    EXPECT_EQ (ranged.parameters[0].second.rng.end, 100.0);
    EXPECT_EQ (ranged.parameters[1].first, "gain");
    EXPECT_EQ (ranged.parameters[1].second.rng.interval, 0.5);
}

TEST_F (OscSettings, BadValuesKeepTheirDefaultsAndAreReported)
{
    // The ports have to be whole numbers of a numeric type: the text "9000" is refused although it
    // spells the default. -1 is a valid target port but no valid source port, and 70000 is above
    // 65535, the highest port there is.
    const struct { const char* text; const char* problem; } cases[] = {
        { R"({"SourcePort": 70000})", "SourcePort" },
        { R"({"SourcePort": -1})", "SourcePort" },
        { R"({"SourcePort": "9000"})", "SourcePort" },
        { R"({"SourcePort": 9000.5})", "SourcePort" },
        { R"({"TargetPort": -2})", "TargetPort" },
        { R"({"TargetPort": 1e300})", "TargetPort" },
        { R"({"Domain": 5})", "Domain" },
        { R"({"SourceURL": {"a": 1}})", "SourceURL" },
        { R"({"Parameters": [1, 2]})", "Parameters" },
        { R"([1, 2, 3])", "not an object" },
    };

    for (const auto& c : cases)
    {
        const OSCConnectionData d (json (c.text));
        EXPECT_TRUE (d.getResult().failed()) << c.text;
        // The message has to name the key, so that a user can tell which setting was dropped.
        EXPECT_TRUE (d.getResult().getErrorMessage().contains (c.problem)) << d.getResult().getErrorMessage();
        // The defaults are checked in each row, whichever key was bad, so one bad value must not
        // disturb the other settings.
        EXPECT_EQ (d.sourcePort, 9000) << c.text;
        EXPECT_EQ (d.domain, "/quor_osc_receiver") << c.text;
        EXPECT_EQ (d.sourceUrl, "127.0.0.1") << c.text;
        EXPECT_TRUE (d.receiveOnly) << c.text;
    }

    // Non-finite and equal range ends give usable ranges.
    auto* parameters = new juce::DynamicObject();
    // JSON has no way to write NaN or infinity, so this range is put together by hand.
    auto* nanRange = new juce::DynamicObject();
    nanRange->setProperty ("MinValue", std::numeric_limits<double>::quiet_NaN());
    nanRange->setProperty ("MaxValue", std::numeric_limits<double>::infinity());
    nanRange->setProperty ("SkewFactor", 0.0);
    parameters->setProperty ("p", juce::var (nanRange));
    // Both ends are finite, but their distance of 2e308 is not, so a conversion that subtracts
    // them would overflow.
    parameters->setProperty ("wide", json (R"({"MinValue": -1e308, "MaxValue": 1e308})"));
    auto* settings = new juce::DynamicObject();
    settings->setProperty ("Parameters", juce::var (parameters));

    const OSCConnectionData d { juce::var (settings) };
    // Both parameters are kept with a corrected range and not left out.
    ASSERT_EQ (d.parameters.size(), 2);

    for (const auto& [name, r] : d.parameters)
    {
        EXPECT_TRUE (std::isfinite (r.rng.start) && std::isfinite (r.rng.end) && r.rng.end > r.rng.start) << name;
        EXPECT_GT (r.rng.skew, 0.0) << name;

        for (auto p : { 0.0, 0.5, 1.0 })
            EXPECT_TRUE (std::isfinite (r.convertFrom0to1 (p, true))) << name;
    }

    // More parameters than the bound: the rest are ignored.
    auto* many = new juce::DynamicObject();

    for (int i = 0; i < OSCConnectionData::maxNumParameters + 3; ++i)
        many->setProperty ("p" + juce::String (i), json (R"({"MinValue": 0, "MaxValue": 1})"));

    auto* big = new juce::DynamicObject();
    big->setProperty ("Parameters", juce::var (many));
    const OSCConnectionData bounded { juce::var (big) };
    // The parameters up to the bound are kept and can be used, yet the result reports a failure,
    // so a caller can tell that some were ignored.
    EXPECT_EQ (bounded.parameters.size(), OSCConnectionData::maxNumParameters);
    EXPECT_TRUE (bounded.getResult().failed());
}

TEST_F (OscSettings, EqualityComparesEveryFieldAndEveryParameter)
{
    const char* base = R"({"Domain": "/synth", "SourcePort": 9100, "TargetPort": 9200, "Parameters": {"a": {"MinValue": 0, "MaxValue": 10}}})";

    const struct { const char* name; const char* other; bool equal; } cases[] = {
        { "same JSON", base, true },
        { "trailing slash of the domain", R"({"Domain": "synth/", "SourcePort": 9100, "TargetPort": 9200, "Parameters": {"a": {"MinValue": 0, "MaxValue": 10}}})", true },
        { "domain", R"({"Domain": "/other", "SourcePort": 9100, "TargetPort": 9200, "Parameters": {"a": {"MinValue": 0, "MaxValue": 10}}})", false },
        { "source port", R"({"Domain": "/synth", "SourcePort": 9101, "TargetPort": 9200, "Parameters": {"a": {"MinValue": 0, "MaxValue": 10}}})", false },
        { "target port", R"({"Domain": "/synth", "SourcePort": 9100, "TargetPort": -1, "Parameters": {"a": {"MinValue": 0, "MaxValue": 10}}})", false },
        { "source URL", R"({"Domain": "/synth", "SourceURL": "localhost", "SourcePort": 9100, "TargetPort": 9200, "Parameters": {"a": {"MinValue": 0, "MaxValue": 10}}})", false },
        { "one range", R"({"Domain": "/synth", "SourcePort": 9100, "TargetPort": 9200, "Parameters": {"a": {"MinValue": 0, "MaxValue": 11}}})", false },
        { "inverted range", R"({"Domain": "/synth", "SourcePort": 9100, "TargetPort": 9200, "Parameters": {"a": {"MinValue": 10, "MaxValue": 0}}})", false },
        { "parameter id", R"({"Domain": "/synth", "SourcePort": 9100, "TargetPort": 9200, "Parameters": {"b": {"MinValue": 0, "MaxValue": 10}}})", false },
        { "extra parameter", R"({"Domain": "/synth", "SourcePort": 9100, "TargetPort": 9200, "Parameters": {"a": {"MinValue": 0, "MaxValue": 10}, "z": {}}})", false },
        { "no parameters", R"({"Domain": "/synth", "SourcePort": 9100, "TargetPort": 9200})", false },
    };

    const OSCConnectionData a (json (base));

    for (const auto& c : cases)
    {
        const OSCConnectionData b (json (c.other));
        EXPECT_EQ (a == b, c.equal) << c.name;
        // Asked both ways round, because a comparison that went through the left side's parameters
        // alone would miss the extra one on the right.
        EXPECT_EQ (b == a, c.equal) << c.name;
    }
}

} // namespace nodeflow
