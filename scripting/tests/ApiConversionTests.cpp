#include "ApiTestTree.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ThreadCpuTime.h"

#include "scripting/api_objects/EngineConversions.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "tools/regex/BoundedRegex.h"

namespace quor::api_test
{
namespace
{

/** Runs an outside interpreter with a program and one JSON argument and parses the JSON it
    prints; void when the tool is missing or fails. */
juce::var runTool (const juce::String& tool, const juce::String& flag, const juce::String& program, const juce::var& input)
{
    juce::String out;

    if (test::runProgram ({ tool, flag, program, juce::JSON::toString (input, true) }, &out, 120000) < 0)
        return {};

    return juce::JSON::parse (out);
}

juce::var row (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

// The formulas as the Engine documents them, written in Python (single-precision steps
// through struct, printf-style text through the % operator).
const char* const pythonProgram = R"PY(
import json, math, struct, sys
f32 = lambda x: struct.unpack('f', struct.pack('f', x))[0]
factors = [4, 3, 2, 4/3, 1.5, 1, 2/3, 0.75, 0.5, 1/3, 0.375, 0.25, 1/6, 0.1875, 0.125, 1/12, 0.09375, 0.0625, 1/24]
names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
def note(n): return names[n % 12] + str(n // 12 - 2) if 0 <= n < 128 else ""
def bpmOf(b): return 120.0 if b == 0 else b
def samplesQB(qb, bpm, sr): return 60.0 / bpmOf(bpm) * 1.0 * sr * qb
def qbSamples(s, bpm, sr): return s / (60.0 / bpmOf(bpm) * 1.0 * sr)
out = []
for c in json.loads(sys.argv[1]):
    k, a = c[0], c[1:]
    if k == "tempoMs":
        fac = factors[a[0]] if 0 <= a[0] < 19 else 1.0
        bpm = f32(a[1] if a[1] > 0 else 120.0)
        out.append(f32(f32(f32(60.0 / bpm) * f32(fac)) * 1000.0))
    elif k == "samplesQB": out.append(samplesQB(*a))
    elif k == "qbSamples": out.append(qbSamples(*a))
    elif k == "msQB": out.append(samplesQB(*a) / a[2] * 1000.0)
    elif k == "qbMs": out.append(qbSamples(a[0] / 1000.0 * a[2], a[1], a[2]))
    elif k == "gain": out.append(10 ** (a[0] * 0.05) if a[0] > -100 else 0.0)
    elif k == "db": out.append(max(-100.0, 20 * math.log10(a[0])) if a[0] > 0 else -100.0)
    elif k == "freq": out.append(440.0 * 2 ** ((a[0] - 69) / 12))
    elif k == "ratio": out.append(2 ** (a[0] / 12))
    elif k == "semis": out.append(1200 * math.log2(a[0]))
    elif k == "noteName": out.append(note(a[0]))
    elif k == "noteFromName": out.append(next((i for i in range(127) if note(i) == a[0]), -1))
    elif k == "toString": out.append(("%." + str(a[1]) + "f") % a[0] if a[1] > 0 else "%g" % a[0])
    elif k == "hex": out.append(format(a[0] & 0xffffffff, "x"))
print(json.dumps(out))
)PY";

juce::var computeHere (const juce::var& c)
{
    const juce::String k = c[0];
    using E = EngineConversions;

    if (k == "tempoMs")      return E::getMilliSecondsForTempo ((int) c[1], (double) c[2]);
    if (k == "samplesQB")    return E::getSamplesForQuarterBeats (c[1], c[2], c[3]);
    if (k == "qbSamples")    return E::getQuarterBeatsForSamples (c[1], c[2], c[3]);
    if (k == "msQB")         return E::getMilliSecondsForQuarterBeats (c[1], c[2], c[3]);
    if (k == "qbMs")         return E::getQuarterBeatsForMilliSeconds (c[1], c[2], c[3]);
    if (k == "gain")         return E::getGainFactorForDecibels (c[1]);
    if (k == "db")           return E::getDecibelsForGainFactor (c[1]);
    if (k == "freq")         return E::getFrequencyForMidiNoteNumber ((int) c[1]);
    if (k == "ratio")        return E::getPitchRatioFromSemitones (c[1]);
    if (k == "semis")        return E::getSemitonesFromPitchRatio (c[1]);
    if (k == "noteName")     return E::getMidiNoteName ((int) c[1]);
    if (k == "noteFromName") return E::getMidiNoteFromName (c[1].toString());
    if (k == "toString")     return E::doubleToString (c[1], (int) c[2]);
    if (k == "hex")          return E::intToHexString ((int) c[1]);
    return {};
}

TEST (ApiConversions, EngineUnitsTempoNotesAndNumberTextAgreeWithPython)
{
    juce::Array<juce::var> cases;

    for (int index = -1; index <= 19; ++index)
        for (double bpm : { 120.0, 0.0, 97.3, 174.0 })
            cases.add (row ({ "tempoMs", index, bpm }));

    for (const char* k : { "samplesQB", "qbSamples", "msQB", "qbMs" })
        for (double sr : { 44100.0, 48000.0, 96000.0 })
            for (double bpm : { 120.0, 0.0, 140.5 })
                for (double amount : { 0.0, 1.0, 22050.0, 3.75 })
                    cases.add (row ({ k, amount, bpm, sr }));

    for (double db : { -120.0, -100.0, -99.9, -6.0, 0.0, 6.0, 12.5 })
        cases.add (row ({ "gain", db }));

    for (double g : { 0.0, 1e-9, 0.5, 1.0, 2.0, -1.0 })
        cases.add (row ({ "db", g }));

    for (int n : { -12, 0, 57, 60, 69, 81, 127, 200 })
        cases.add (row ({ "freq", n }));

    for (double st : { -24.0, -1.0, 0.0, 7.0, 12.5 })
        cases.add (row ({ "ratio", st }));

    for (double r : { 0.5, 1.0, 2.0, 3.0 })
        cases.add (row ({ "semis", r }));

    for (int n = -2; n <= 129; ++n)
        cases.add (row ({ "noteName", n }));

    for (const char* name : { "C3", "c3", "C#3", "C-2", "G8", "F#8", "B-2", "H3", "" })
        cases.add (row ({ "noteFromName", name }));

    for (auto [v, d] : { std::pair { 3.14159, 2 }, { 2.5, 0 }, { 1.0, 3 }, { 1234567.0, 0 }, { -0.000123456, 0 },
                         { 0.125, 2 }, { 99.995, 2 }, { -7.5, 1 }, { 1e21, -3 }, { 42.0, 12 } })
        cases.add (row ({ "toString", v, d }));

    for (int v : { 0, 255, 4096, -1, -16, 2147483647, (int) 0x80000000 })
        cases.add (row ({ "hex", v }));

    const auto expected = runTool ("python3", "-c", pythonProgram, juce::var (cases));
    ASSERT_TRUE (expected.isArray()) << "python3 gave no answer";
    ASSERT_EQ (expected.size(), cases.size());

    for (int i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases.getReference (i);
        const auto mine = computeHere (c);
        const auto theirs = expected[i];
        SCOPED_TRACE (juce::JSON::toString (c, true).toStdString());

        if (theirs.isString())
            EXPECT_EQ (mine.toString(), theirs.toString());
        else
            EXPECT_NEAR ((double) mine, (double) theirs, 1e-12 * juce::jmax (1.0, std::abs ((double) theirs)));
    }
}

TEST (ApiConversions, EngineMethodsUseTheRootRateAndHostTempo)
{
    ApiTreeFixture f;
    f.tree.root->prepareToPlay (44100.0, 512);
    auto& e = *f.objects.engine;

    EXPECT_EQ (e.getTempoName (5), "1/4");
    EXPECT_EQ (e.getTempoName (18), "1/64T");
    EXPECT_EQ (e.getTempoName (19), "Invalid");
    EXPECT_EQ (e.getTempoName (-1), "Invalid");
    EXPECT_DOUBLE_EQ (e.getHostBpm(), 120.0); // no host tempo yet
    EXPECT_DOUBLE_EQ (e.getMilliSecondsForTempo (5), 500.0);
    EXPECT_DOUBLE_EQ (e.getMilliSecondsForTempo (0), 2000.0);
    EXPECT_DOUBLE_EQ (e.getSamplesForQuarterBeatsWithTempo (1.0, 120.0), 22050.0);
    EXPECT_DOUBLE_EQ (e.getSamplesForQuarterBeatsWithTempo (1.0, 0.0), 22050.0);
    EXPECT_DOUBLE_EQ (e.getQuarterBeatsForSamplesWithTempo (22050.0, 120.0), 1.0);
    EXPECT_DOUBLE_EQ (e.getSamplesForMilliSeconds (1000.0), 44100.0);
    EXPECT_DOUBLE_EQ (e.getMilliSecondsForSamples (441.0), 10.0);
    EXPECT_DOUBLE_EQ (e.getSemitonesFromPitchRatio (2.0), 1200.0);
    EXPECT_EQ (e.getBufferSize(), f.script->getLargestBlockSize());

    // Inside a MIDI callback the uptime points at the event inside the block.
    QuorEvent event (QuorEvent::Type::NoteOn, 60, 100, 1);
    event.setTimestamp (441);
    const double before = e.getUptime();
    f.script->currentEvent = &event;
    EXPECT_NEAR (e.getUptime() - before, 0.01, 1e-9);
    f.script->currentEvent = nullptr;
}

TEST (ApiConversions, SystemTimeTextFollowsIso8601)
{
    // Built from the local fields the function formats, so the check holds in any zone.
    const juce::Time t (2026, 2, 9, 7, 5, 4, 250, true);
    const auto withDividers = EngineConversions::formatIso8601 (t, true);
    const auto without = EngineConversions::formatIso8601 (t, false);

    EXPECT_TRUE (withDividers.startsWith ("2026-03-09T07:05:04.250")) << withDividers;
    EXPECT_TRUE (without.startsWith ("20260309T070504.250")) << without;

    const int offset = t.getUTCOffsetSeconds();

    if (offset == 0)
    {
        EXPECT_TRUE (withDividers.endsWith ("Z"));
        EXPECT_TRUE (without.endsWith ("Z"));
    }
    else
    {
        EXPECT_EQ (withDividers.length(), 29);
        EXPECT_EQ (without.length(), 24);
    }

    EXPECT_EQ (ScriptingApi::Engine::formatBuildDate ("Mar  9 2026"), "9 Mar 2026");
    EXPECT_EQ (ScriptingApi::Engine::formatBuildDate ("Dec 17 2026"), "17 Dec 2026");
}

// The regular-expression search loop in JavaScript: each search runs on the text after
// the previous match, an empty match steps over one character, at most 99,999 matches.
const char* const nodeProgram = R"JS(
const cases = JSON.parse(process.argv[1]);
const out = cases.map(([text, pattern]) => {
  let re;
  try { re = new RegExp(pattern); } catch (e) { return ["undefined", false]; }
  const matches = re.test(text);
  let result = null, rest = text, n = 0;
  for (;;) {
    const m = rest.match(re);
    if (!m) break;
    if (++n >= 100000) break;
    result = result || [];
    for (const g of m) result.push(g === undefined ? "" : g);
    let next = m.index + m[0].length;
    if (m[0].length === 0) { if (next >= rest.length) break; next += 1; }
    rest = rest.slice(next);
  }
  return [result === null ? "void" : result, matches];
});
console.log(JSON.stringify(out));
)JS";

TEST (ApiConversions, RegularExpressionsAgreeWithNode)
{
    const std::pair<const char*, const char*> cases[] = {
        { "abc", "b" }, { "abc", "^b" }, { "abc", "(" }, { "a1b22", "[0-9]+" }, { "k=v;x=y", "([a-z])=([a-z])" },
        { "abc", "z" }, { "aaa", "^a" }, { "OrvoClipFX", "Clip" }, { "OrvoClipFX", "^Clip" },
        { "OrvoClipFX", ".*" }, { "abc", "x*" }, { "", "x*" }, { "a-b-c", "(\\w)(-)?" },
        { "2026-03-09", "(\\d+)-(\\d+)-(\\d+)" }, { "one two  three", "\\s+" }, { "ab", "(a)|(b)" },
        { "Gain1 Gain22", "Gain(\\d)(\\d)?" }, { "abc", "[" },
        // Back-references, lazy and counted repetition, lookahead, classes, boundaries.
        { "abcabc", "(abc)\\1" }, { "aaa", "a*?" }, { "aaab", "a+?b" }, { "foobar", "foo(?=bar)" },
        { "foobaz", "foo(?!bar)" }, { "foobar", "foo(?!bar)" }, { "aaaa", "a{2}" }, { "aaaaa", "a{2,}?" },
        { "aaaaa", "a{1,3}" }, { "xyz 12_b", "\\b\\w" }, { "ab cd", "\\B." }, { "a.b..c", "[^.]+" },
        { "AbC-d", "[A-Z-]" }, { "aXb a1b", "a[^a-z]b" }, { "tab\there", "\\t" }, { "q", "(?:q)" },
        { "x1y2", "\\D\\d" }, { "a b\tc", "\\S\\s" }, { "ab", "a|ab" }, { "ab", "(a|ab)(c|bcd)?" },
        // Captures of a repeated group are those of its last iteration, cleared at each one.
        { "zaacbbbcac", "(z)((a+)?(b+)?(c))*" }, { "ab", "(a|(b))+" }, { "ba", "(a|(b))+" },
        { "aaa", "(a*)+" }, { "b", "(a*)*" }, { "abab", "(?=(ab))" }, { "aaa", "(a)|\\1x" },
        // Not in the grammar: a quantifier on nothing, an unclosed class.
        { "a", "*a" }, { "a", "[a-" },
    };

    juce::Array<juce::var> input;

    for (const auto& [text, pattern] : cases)
        input.add (row ({ text, pattern }));

    const auto expected = runTool ("node", "-e", nodeProgram, juce::var (input));
    ASSERT_TRUE (expected.isArray()) << "node gave no answer";
    ASSERT_EQ (expected.size(), input.size());

    for (int i = 0; i < input.size(); ++i)
    {
        const juce::String text = cases[i].first, pattern = cases[i].second;
        SCOPED_TRACE ((text + " / " + pattern).toStdString());
        const auto theirs = expected[i][0];
        const auto mine = EngineConversions::getRegexMatches (text, pattern);

        if (theirs.toString() == "undefined")
            EXPECT_TRUE (mine.isUndefined());
        else if (theirs.toString() == "void")
            EXPECT_TRUE (mine.isVoid());
        else
            EXPECT_EQ (juce::JSON::toString (mine, true), juce::JSON::toString (theirs, true));

        EXPECT_EQ (EngineConversions::matchesRegex (text, pattern), (bool) expected[i][1]);
    }
}

/** The text a call throws, or "" when it throws nothing. */
template <typename Call>
juce::String errorOf (Call&& call)
{
    try
    {
        call();
    }
    catch (const juce::String& message)
    {
        return message;
    }

    return {};
}

TEST (ApiConversions, RegularExpressionsStayBoundedOnHostileInput)
{
    // 200,000 characters: the matcher keeps its state on the heap, so the whole text is
    // searched (no stack overflow, no text cut short). A search that takes quadratic work
    // on it exceeds the step budget and is a script error.
    const auto longText = juce::String::repeatedString ("a", 200000);
    EXPECT_EQ (errorOf ([&] { EngineConversions::matchesRegex (longText, "(a|b)*c"); }), "Regular expression too complex");
    const auto matches = EngineConversions::getRegexMatches (longText, "a");
    ASSERT_TRUE (matches.isArray());
    EXPECT_EQ (matches.size(), EngineConversions::maxRegexMatches);
    EXPECT_TRUE (EngineConversions::matchesRegex (longText + "c", "a+c$"));

    // Matching is on bytes: a group that holds part of a character never becomes an invalid string.
    const auto parts = EngineConversions::getRegexMatches (juce::String::fromUTF8 ("\xc3\xa4x"), ".");
    ASSERT_TRUE (parts.isArray());
    EXPECT_EQ (parts.size(), 3);
    EXPECT_EQ (parts[0].toString(), juce::String::charToString ((juce::juce_wchar) 0xfffd));
    EXPECT_EQ (parts[2].toString(), "x");
    const auto umlauts = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 600) ;
    const auto whole = EngineConversions::getRegexMatches (umlauts, ".+");
    ASSERT_TRUE (whole.isArray());
    EXPECT_EQ (whole[0].toString(), umlauts);

    // A huge repetition count would have to be spelled out: refused as invalid.
    EXPECT_TRUE (EngineConversions::getRegexMatches ("aaa", "a{99999999}").isUndefined());
    EXPECT_FALSE (EngineConversions::matchesRegex ("aaa", "(a{2,5000000})"));
    EXPECT_TRUE (EngineConversions::matchesRegex ("aaa", "a{2,3}"));
    EXPECT_TRUE (EngineConversions::matchesRegex ("x{5000}", "x\\{5000}"));

    // Exponential backtracking ("(a+)+b" on 30 a's, "(a|a)*b" on 26) ends at the step budget
    // with a script error instead of running for minutes; the same patterns work where
    // they need little work. The budget alone bounds the work: four times the steps take
    // about four times the thread time, a ratio that neither the machine's speed nor its
    // load nor a sanitizer changes.
    const auto thirtyAs = juce::String::repeatedString ("a", 30);
    const std::string thirtyBytes (30, 'a');

    for (auto pattern : { "(a+)+b", "((a*)b?)*c", "(a|a)*b", "(a|aa)*b" })
    {
        EXPECT_EQ (errorOf ([&] { EngineConversions::getRegexMatches (thirtyAs, pattern); }), "Regular expression too complex") << pattern;

        const BoundedRegex re (pattern);
        const auto growth = quor::test::workGrowth ([&] (int steps)
        {
            BoundedRegex::Budget budget;
            budget.stepsLeft = steps;
            BoundedRegex::Match m;
            EXPECT_EQ (re.search (thirtyBytes.data(), thirtyBytes.size(), m, budget), BoundedRegex::Status::tooComplex) << pattern;
        }, 500000, 4);
        ::testing::Test::RecordProperty (std::string ("workGrowth ") + pattern, juce::String (growth, 2).toStdString());

        EXPECT_GT (growth, 2.0) << pattern << ": the search did not run on to its step budget";
        EXPECT_LT (growth, 8.0) << pattern << ": four times the steps took " << growth << " times the work";
    }

    EXPECT_TRUE (EngineConversions::matchesRegex (thirtyAs + "b", "(a+)+b"));
    EXPECT_TRUE (EngineConversions::matchesRegex ("abab", "(ab)+"));
    EXPECT_TRUE (EngineConversions::matchesRegex ("a+b", "(a\\+)+b"));
    EXPECT_TRUE (EngineConversions::matchesRegex ("aab", "([a+]b)+"));

    // An empty match moves on instead of finding itself 99,999 times.
    const auto empty = EngineConversions::getRegexMatches ("abc", "x*");
    ASSERT_TRUE (empty.isArray());
    EXPECT_EQ (empty.size(), 4); // before a, b, c and at the end
}

} // namespace
} // namespace quor::api_test
