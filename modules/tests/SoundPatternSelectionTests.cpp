// Sound selection by file-name pattern: expressions against node's RegExp, the prefixes and
// "&" pieces, invalid and explosive patterns, and a sampler's own sounds.
#include "SamplerTestSupport.h"

#include "modules/sampler/SoundPatternSelection.h"

namespace sound_pattern_tests
{
using namespace quor;
using namespace sampler_tests;
using pattern_selection::Candidate;

// A name's position here is its candidate value, so expected strings such as "3,4" in
// PrefixesAndPieces are indices into this list: 3 is guitar_C3 and 4 is guitar_e2. Inserting or
// reordering names shifts those literals. The node comparison adapts by itself, because the script
// receives the same list.
const juce::StringArray fileNames {
    "/lib/Piano/piano_C3_soft.wav", "/lib/Piano/piano_C#3_hard.wav", "/lib/Piano/Piano_D3_rr2.wav", "/lib/Guitar/guitar_C3.wav",
    "/lib/Guitar/guitar_e2 (copy).wav", "/lib/Strings/vln-A4-rel.aif", "/lib/Strings/vla-A4-rel.aif", "/lib/Drums/kick_01.wav",
    "/lib/Drums/kick_12.wav", "/lib/Drums/snare aa.wav", "/lib/ü/übung_C4.wav", "C:\\samples\\pad_C2.flac",
};

juce::Array<Candidate<int>> makeCandidates (const juce::StringArray& names)
{
    juce::Array<Candidate<int>> c;

    for (int i = 0; i < names.size(); ++i)
        c.add ({ i, names[i] });

    return c;
}

// The items come in the order the set holds them, not sorted, so "4,7,8,0,1" also shows that newly
// added items went to the end.
juce::String selected (const juce::SelectedItemSet<int>& s)
{
    juce::StringArray items;

    for (auto i : s)
        items.add (juce::String (i));

    return items.joinIntoString (",");
}

// The selection is passed by reference and carries over from call to call, which is what lets the
// prefix checks build on the result of the previous line.
juce::String run (const juce::String& pattern, juce::SelectedItemSet<int>& s)
{
    pattern_selection::select (pattern, makeCandidates (fileNames), s);
    return selected (s);
}

TEST (SoundPatterns, ExpressionsMatchNodesRegExp)
{
    // Matching is case-sensitive and may start anywhere in the path: "piano" selects 0 and 1, and
    // "[Pp]iano" selects 2 as well, whose path has only the capital form.
    const juce::StringArray patterns {
        "piano", "[Pp]iano", "^/lib/Drums", "_C#?3", "kick_\\d+", "kick_1\\d\\b", "(vln|vla)-A4", "rel\\.aif$", "a{2}",
        "(?=.*Piano)(?=.*rr\\d)", "(\\w)\\1", "kick_.*?\\.", "\\(copy\\)", "[^/]+_C\\d\\.wav$", "\\\\samples\\\\", "ü", "^(?!.*Drums).*C3",
        "\\bC\\d", "[a-c]{3,}", "e2 \\(",
    };

    // With -e, the first extra argument is process.argv[1], here the JSON file. The script prints
    // one comma-joined index list per pattern, the same form that selected() builds, so the two
    // compare as plain text.
    const auto script = "const fs = require('fs'); const d = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));\n"
                        "console.log(JSON.stringify(d.patterns.map(p => d.names.map((n, i) => new RegExp(p).test(n) ? i : -1)"
                        ".filter(i => i >= 0).join(','))));";
    juce::DynamicObject::Ptr data (new juce::DynamicObject());
    data->setProperty ("patterns", juce::var (juce::Array<juce::var> (patterns.strings.begin(), patterns.size())));
    data->setProperty ("names", juce::var (juce::Array<juce::var> (fileNames.strings.begin(), fileNames.size())));
    juce::TemporaryFile json (".json");
    json.getFile().replaceWithText (juce::JSON::toString (juce::var (data.get())));

    juce::String output;

    if (quor::test::runProgram ({ "node", "-e", script, json.getFile().getFullPathName() }, &output) != 0)
        GTEST_SKIP() << "node.js is missing (run scripts/setup.sh): " << output;

    const auto expected = juce::JSON::parse (output);
    // The loop below indexes both lists by i, so a differing count has to stop the test first.
    ASSERT_EQ (expected.size(), patterns.size()) << output;

    for (int i = 0; i < patterns.size(); ++i)
    {
        juce::SelectedItemSet<int> s;
        s.addToSelection (99); // dropped: no prefix empties first
        EXPECT_EQ (run (patterns[i], s), expected[i].toString()) << patterns[i];
    }
}

TEST (SoundPatterns, PrefixesAndPieces)
{
    juce::SelectedItemSet<int> s;
    EXPECT_EQ (run ("Guitar", s), "3,4");
    EXPECT_EQ (run ("add:kick", s), "3,4,7,8") << "keeps and adds";
    EXPECT_EQ (run ("add:kick", s), "3,4,7,8") << "nothing twice";
    // "guitar_C" fits only item 3, so 4 stays, and the kicks 7 and 8 are untouched.
    EXPECT_EQ (run ("sub:guitar_C", s), "4,7,8") << "removes and adds nothing";
    // "Piano" fits 0, 1 and 2, and "C#?3" fits 0, 1 and 3. Only 0 and 1 are in both, and they are
    // appended to 4,7,8.
    EXPECT_EQ (run ("add:Piano&C#?3", s), "4,7,8,0,1") << "what both pieces select";
    EXPECT_EQ (run ("Piano&C#?3&soft", s), "0") << "emptied first";
    // Item 0 is selected beforehand and fits both pieces, so a plain removal would leave an empty
    // selection. The expected "0" pins that "sub:" with several pieces does not take it away.
    EXPECT_EQ (run ("sub:Piano&soft", s), "0") << "a removing prefix adds what both select";

    // An invalid expression: emptied without a prefix, unchanged with one.
    EXPECT_EQ (run ("kick", s), "7,8");
    EXPECT_EQ (run ("add:(unbalanced", s), "7,8");
    EXPECT_EQ (run ("sub:(unbalanced", s), "7,8");
    EXPECT_EQ (run ("(unbalanced", s), "");
}

TEST (SoundPatterns, ExplosivePatternsOnTenThousandSoundsStayBounded)
{
    juce::StringArray names;

    // Forty equal letters can be split among nested quantifiers in exponentially many ways, and
    // the "!" after them makes an expression that wants only letters fail after trying them.
    for (int i = 0; i < 10000; ++i)
        names.add (juce::String::repeatedString ("a", 40) + "!" + juce::String (i) + ".wav");

    const auto candidates = makeCandidates (names);
    juce::SelectedItemSet<int> s;

    // Each of these backtracks exponentially on every name; the step limit ends the walk.
    for (auto pattern : { "^(a+)+$", "^(a|aa)+$", "^(\\w+\\s?)*$", "^((a+)*)*[^a]\\d\\d\\d" })
    {
        // One item is selected first, so a count of 0 proves the selection was emptied and not
        // merely left alone.
        s.addToSelection (1);
        pattern_selection::select (pattern, candidates, s);
        EXPECT_EQ (s.getNumSelected(), 0) << pattern;
    }

    // One index in ten ends in 7, so 10000 names give 1000. It also shows that an ordinary
    // expression still works on this many candidates.
    pattern_selection::select ("!\\d*7\\.wav", candidates, s);
    EXPECT_EQ (s.getNumSelected(), 1000);

    // Piece lists past the bound are refused whole.
    pattern_selection::select ("add:" + juce::String::repeatedString ("a&", 40) + "a", candidates, s);
    EXPECT_EQ (s.getNumSelected(), 1000);
}

struct SamplerPatterns : public SamplerFixture {};

TEST_F (SamplerPatterns, TheSamplersSoundsAreSelectedByTheirFilePaths)
{
    MainController mc;
    // Locals are destroyed in reverse order, so the sampler goes first, then the waiter, then the
    // controller. Keep the declarations in this order.
    DeletionWaiter waiter;
    auto sampler = makeSampler (mc, 2);
    ASSERT_NE (sampler, nullptr);

    juce::StringArray files;

    for (auto name : { "piano_C3.wav", "piano_D3.wav", "guitar_C3.wav" })
        files.add (writeWav (folder.getChildFile (name), sine (440.0, 64)).getFullPathName());

    sampler->loadEmbeddedSampleMap (makeMap (files));
    ASSERT_EQ (sampler->getNumSounds(), 3);

    SampleSelection selection;
    selectSoundsByPattern ("piano", *sampler, selection);
    ASSERT_EQ (selection.getNumSelected(), 2);
    EXPECT_TRUE (selection.getSelectedItem (0)->getPropertyAsString (Ids::FileName).endsWith ("piano_C3.wav"));

    // "_C3" fits piano_C3, which is already selected, and guitar_C3, which is new: 2 + 1 = 3.
    // Removing "D3" then takes out piano_D3 and leaves 2.
    selectSoundsByPattern ("add:_C3", *sampler, selection);
    EXPECT_EQ (selection.getNumSelected(), 3);
    selectSoundsByPattern ("sub:D3", *sampler, selection);
    EXPECT_EQ (selection.getNumSelected(), 2);
}

} // namespace sound_pattern_tests
