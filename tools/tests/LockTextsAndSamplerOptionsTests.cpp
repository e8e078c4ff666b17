/*
 * Checks the names, messages and order rules of the lock helpers, then how two option structs are
 * written to and read from JSON and ValueTrees, and last a fixed list of property names. The lock
 * tests pass lock types, reasons and the caller's state in as plain data and compare the answer
 * with a table. The option tests send objects or hand-written JSON through the structs' own
 * conversions and look at the fields that come out. expectSameJson and makeStretchOptions are the
 * helpers for this, and no test depends on another having run.
 */
#include "tools/locks/LockHelpers.h"
#include "tools/sampler_options/ReleaseStartOptions.h"
#include "tools/sampler_options/SamplePropertyIds.h"
#include "tools/sampler_options/TimestretchOptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace lock_texts_tests
{
using quor::LockHelpers;

TEST (LockHelpers, NamesAndMessages)
{
    // The index in this array is the numeric lock type, so 3 is IteratorLock. The cases further
    // down use bare numbers and rest on the same order.
    const char* names[] = { "MessageLock", "ScriptLock", "SampleLock", "IteratorLock", "AudioLock" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (LockHelpers::getLockName (i).toString(), names[i]);

    // One past the last type and a negative type both give a null name, so a bad number needs no
    // check by the caller.
    EXPECT_TRUE (LockHelpers::getLockName (5).isNull());
    EXPECT_TRUE (LockHelpers::getLockName (-1).isNull());

    struct Case { int type, reason; const char* message; };

    // Each row is lock type, then reason. Reason 9 and type 7 have no text, but the message is
    // still built around the gap, with its colon and spaces in place.
    for (auto c : { Case { 3, 4, "Error at acquiring IteratorLock: SampleLockWhileIterating" },
                    Case { 0, 1, "Error at acquiring MessageLock: WhyULockMessageThread" },
                    Case { 1, 0, "Error at acquiring ScriptLock: LockedBySameThread" },
                    Case { 2, 2, "Error at acquiring SampleLock: MessageThreadIsLocked" },
                    Case { 4, 3, "Error at acquiring AudioLock: PossibleDeadlock" },
                    Case { 4, 9, "Error at acquiring AudioLock: " },
                    Case { 7, 3, "Error at acquiring : PossibleDeadlock" } })
    {
        // Both arguments are plain ints, so swapping them would still compile; rows such as 3, 4
        // would catch it, while 2, 2 would not.
        const LockHelpers::BadLockException e { c.type, c.reason };
        EXPECT_EQ (e.getErrorMessage(), c.message);
    }
}

// Each row: the requested lock, what the caller holds, and the rule that fails
// first (-1: the request may lock).
TEST (LockHelpers, LockOrderRules)
{
    using T = LockHelpers;
    // The two flags are separate because a worker can hold the message-manager lock without being
    // the message thread.
    struct Case { const char* what; int type; bool messageThread, mmLock; std::initializer_list<int> held; int reason; };

    // The rows fix an order of script, sample, audio: asking for an earlier lock while holding a
    // later one is a PossibleDeadlock, the other way round passes. The iterator lock has its own
    // rule, as a held sample lock blocks it with SampleLockWhileIterating but a held audio lock
    // does not. A type outside the known ones breaks no rule.
    const Case cases[] = {
        { "message thread asks for the message lock", T::MessageLock, true, false, {}, T::LockedBySameThread },
        { "worker asks for the message lock", T::MessageLock, false, false, {}, T::WhyULockMessageThread },
        { "worker holding the message-manager lock", T::MessageLock, false, true, {}, T::LockedBySameThread },
        { "worker holding the message-manager lock asks for a script lock", T::ScriptLock, false, true, {}, T::MessageThreadIsLocked },
        { "script lock held twice", T::ScriptLock, false, false, { T::ScriptLock }, T::LockedBySameThread },
        { "script lock while holding the sample lock", T::ScriptLock, false, false, { T::SampleLock }, T::PossibleDeadlock },
        { "sample lock while holding the audio lock", T::SampleLock, false, false, { T::AudioLock }, T::PossibleDeadlock },
        { "sample lock while holding the script lock", T::SampleLock, false, false, { T::ScriptLock }, -1 },
        { "iterator lock while holding the sample lock", T::IteratorLock, false, false, { T::SampleLock }, T::SampleLockWhileIterating },
        { "iterator lock while holding the audio lock", T::IteratorLock, false, false, { T::AudioLock }, -1 },
        { "audio lock while holding everything else", T::AudioLock, true, false, { T::ScriptLock, T::SampleLock, T::IteratorLock }, -1 },
        { "unknown type", 9, false, false, {}, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new state for each row, so locks marked as held for one row do not count for the next.
        LockHelpers::CallerState caller;
        caller.isMessageThread = c.messageThread;
        caller.holdsMessageManagerLock = c.mmLock;
        for (int h : c.held)
            caller.holds[(size_t) h] = true;

        // An empty result means that the lock may be taken; it is mapped to -1 so one comparison
        // covers both outcomes.
        const auto violation = LockHelpers::findLockOrderViolation (c.type, caller);
        EXPECT_EQ (violation ? violation->reason : -1, c.reason);
        if (violation)
        {
            // The violation names the lock asked for, not the one held: a script lock requested
            // under the sample lock reports ScriptLock.
            EXPECT_EQ (violation->lockType, c.type);
        }
    }
}
} // namespace lock_texts_tests

namespace sampler_options_tests
{
using quor::StreamingHelpers::ReleaseStartOptions;
using quor::TimestretchOptions;

// Both sides through the same writer: key order counts, formatting does not.
void expectSameJson (const juce::var& written, const char* expectedJson)
{
    // The number type counts as well: a double prints as 3.0 and an int as 3, so a field written
    // with the wrong type makes the texts differ.
    EXPECT_EQ (juce::JSON::toString (written, true), juce::JSON::toString (juce::JSON::parse (expectedJson), true));
}

TEST (ReleaseStartOptions, WritesItsFieldsInOrder)
{
    // The values follow the member order: fade time, gamma, zero crossing, matching mode,
    // smoothing. Mode 2 is written as the name "Offset". 3.0 and 0.5 are exact as floats, so
    // widening them to double does not change the text.
    ReleaseStartOptions o { 2000, 3.0f, false, 2, 0.5f };

    expectSameJson (o.toJSON(), R"({"ReleaseFadeTime": 2000, "FadeGamma": 3.0, "UseAscendingZeroCrossing": false,
                                    "GainMatchingMode": "Offset", "PeakSmoothing": 0.5})");

    struct Case { float gamma; double written; };
    // Writing limits gamma to 0.125 to 4.0: 0.01 becomes 0.125, 9.0 becomes 4.0 and 1.5 passes
    // unchanged.
    for (auto c : { Case { 0.01f, 0.125 }, Case { 9.0f, 4.0 }, Case { 1.5f, 1.5 } })
    {
        o.fadeGamma = c.gamma;
        EXPECT_EQ ((double) o.toJSON()["FadeGamma"], c.written);
    }

    // A mode without a name reads back as an empty text.
    o.gainMatchingMode = 7;
    EXPECT_EQ (o.toJSON()["GainMatchingMode"].toString(), "");
}

TEST (ReleaseStartOptions, ReadsWithDefaultsAndClamps)
{
    // Every value here differs from its default, so the defaults found below can only have been
    // set by fromJSON: missing keys reset their fields instead of leaving them alone.
    ReleaseStartOptions o { 1, 3.0f, false, 3, 0.1f };

    o.fromJSON (juce::JSON::parse ("{}"));
    EXPECT_EQ (o.releaseFadeTime, 4096);
    EXPECT_EQ (o.fadeGamma, 1.0f);
    EXPECT_TRUE (o.useAscendingZeroCrossing);
    EXPECT_EQ (o.peakSmoothing, 0.96f);
    EXPECT_EQ (o.gainMatchingMode, 0);

    struct Case { const char* json; int fadeTime; };
    // The fade time is held within 0 to 44100, and a number given as text is accepted. 1e30 does
    // not fit an int, and converting it directly would be undefined in C++, so the limit has to be
    // applied before narrowing.
    for (auto c : { Case { R"({"ReleaseFadeTime": 100000})", 44100 }, Case { R"({"ReleaseFadeTime": -5})", 0 },
                    Case { R"({"ReleaseFadeTime": "300"})", 300 }, Case { R"({"ReleaseFadeTime": 1e30})", 44100 } })
    {
        o.fromJSON (juce::JSON::parse (c.json));
        EXPECT_EQ (o.releaseFadeTime, c.fadeTime) << c.json;
    }

    // Mode 1 differs from the default 0, which shows the difference between the two cases: an
    // unknown name keeps the current mode, a missing key resets it to 0.
    o.gainMatchingMode = 1;
    o.fromJSON (juce::JSON::parse (R"({"GainMatchingMode": "volume"})")); // not one of the names
    EXPECT_EQ (o.gainMatchingMode, 1);
    o.fromJSON (juce::JSON::parse (R"({"GainMatchingMode": "undefined"})"));
    EXPECT_EQ (o.gainMatchingMode, 3);
}

TEST (ReleaseStartOptions, FadeGammaComesBackAsSaved)
{
    // Includes both ends of the allowed range. All values are exact in binary, so an exact
    // comparison holds after the trip through text.
    for (float gamma : { 0.125f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f })
    {
        ReleaseStartOptions saved, loaded;
        saved.fadeGamma = gamma;
        loaded.fromJSON (juce::JSON::parse (juce::JSON::toString (saved.toJSON())));
        EXPECT_EQ (loaded.fadeGamma, gamma);
    }
}

TimestretchOptions makeStretchOptions (int mode, double tonality, bool skipLatency, double numQuarters, const char* engine)
{
    TimestretchOptions o;
    o.mode = mode;
    o.tonality = tonality;
    o.skipLatency = skipLatency;
    o.numQuarters = numQuarters;
    o.preferredEngine = engine;
    return o;
}

TEST (TimestretchOptions, JsonBothWays)
{
    const auto o = makeStretchOptions (TimestretchOptions::TempoSynced, 0.25, true, 8.0, "SignalSmith");

    expectSameJson (o.toJSON(), R"({"Tonality": 0.25, "SkipLatency": true, "Mode": "TempoSynced",
                                    "NumQuarters": 8.0, "PreferredEngine": "SignalSmith"})");

    TimestretchOptions read;
    // Tonality 3 is cut to 1.0, but -2 quarters pass unlimited. An unknown mode name gives -1
    // here, unlike ReleaseStartOptions, which keeps its old mode.
    read.fromJSON (juce::JSON::parse (R"({"Tonality": 3, "Mode": "Turbo", "NumQuarters": -2})"));
    EXPECT_EQ (read.tonality, 1.0);
    EXPECT_EQ (read.mode, -1);
    EXPECT_EQ (read.numQuarters, -2.0);
    EXPECT_FALSE (read.skipLatency);
    EXPECT_TRUE (read.preferredEngine.isNull());
    EXPECT_EQ (read.toJSON()["Mode"].toString(), "");

    // The mode is still -1 from the read above, so Disabled shows that a missing key sets the mode
    // anew.
    read.fromJSON (juce::JSON::parse ("{}"));
    EXPECT_EQ (read.mode, TimestretchOptions::Disabled);
}

TEST (TimestretchOptions, ValueTreeRoundTripAndReset)
{
    const auto o = makeStretchOptions (TimestretchOptions::VoiceStart, 0.5, true, 4.0, "Engine");

    const auto tree = o.saveToValueTree();
    EXPECT_EQ (tree.getType().toString(), "TimestretchOptions");
    EXPECT_EQ (tree["Mode"].toString(), "VoiceStart");
    EXPECT_EQ (tree.getNumChildren(), 0);

    // Through XML, as it is stored.
    TimestretchOptions back;
    // XML attributes are text, so the numbers and the flag must be converted back from strings on
    // loading.
    back.loadFromValueTree (juce::ValueTree::fromXml (tree.toXmlString()));
    EXPECT_EQ (back.mode, o.mode);
    EXPECT_EQ (back.tonality, o.tonality);
    EXPECT_EQ (back.skipLatency, o.skipLatency);
    EXPECT_EQ (back.numQuarters, o.numQuarters);
    EXPECT_EQ (back.preferredEngine, o.preferredEngine);

    // A tree of another type resets all five fields. The object still holds the values loaded
    // above, so stale ones would show.
    back.loadFromValueTree (juce::ValueTree ("SomethingElse"));
    EXPECT_EQ (back.mode, 0);
    EXPECT_EQ (back.tonality, 0.0);
    EXPECT_FALSE (back.skipLatency);
    EXPECT_EQ (back.numQuarters, 0.0);
    EXPECT_TRUE (back.preferredEngine.isNull());
}

// A number given as text (a tree restored from XML holds only text) reads as parser_text reads
// it: a text whose exponent an int cannot hold gives what "0" gives, not the wrapped exponent.
TEST (SamplerOptions, ANumberTextWithAnExponentBeyondAnIntReadsAsZero)
{
    // std::function gives the readers one type, although each lambda made below has its own.
    struct Row
    {
        const char* name;
        std::function<double (const juce::var& number)> read;
    };

    // Makes a reader for one key: it places the number under that key, loads fresh options and
    // returns the field picked by the getter. The var takes the new object over by reference
    // counting, so nothing deletes it by hand.
    auto releaseStart = [] (const char* key, auto field) {
        return [key, field] (const juce::var& number) {
            auto* o = new juce::DynamicObject();
            o->setProperty (key, number);
            ReleaseStartOptions options;
            options.fromJSON (juce::var (o));
            return (double) field (options);
        };
    };

    // The same through a ValueTree. The tree needs the struct's own type, since any other resets
    // the fields and both comparisons below would then pass on zeros.
    auto timestretch = [] (const char* key, auto field) {
        return [key, field] (const juce::var& number) {
            juce::ValueTree tree (TimestretchOptions::getTreeType());
            tree.setProperty (key, number, nullptr);
            TimestretchOptions options;
            options.loadFromValueTree (tree);
            return (double) field (options);
        };
    };

    const Row rows[] = {
        { "ReleaseFadeTime", releaseStart ("ReleaseFadeTime", [] (const ReleaseStartOptions& o) { return o.releaseFadeTime; }) },
        { "FadeGamma", releaseStart ("FadeGamma", [] (const ReleaseStartOptions& o) { return o.fadeGamma; }) },
        { "PeakSmoothing", releaseStart ("PeakSmoothing", [] (const ReleaseStartOptions& o) { return o.peakSmoothing; }) },
        { "Tonality", timestretch ("Tonality", [] (const TimestretchOptions& o) { return o.tonality; }) },
        { "NumQuarters", timestretch ("NumQuarters", [] (const TimestretchOptions& o) { return o.numQuarters; }) },
    };

    for (const auto& row : rows)
    {
        // 4294967306 is 2^32 + 10, so a wrapped exponent would read as 1e10 and, for example, push
        // the fade time to its limit of 44100.
        EXPECT_EQ (row.read ("1e4294967306"), row.read ("0")) << row.name;
        EXPECT_EQ (row.read ("0.5"), row.read (0.5)) << row.name; // a readable text reads as its number
    }
}

TEST (SamplePropertyIds, FixedListInOrder)
{
    // The count and four positions pin the order: a name inserted ahead of one of them moves it
    // and fails the test.
    const auto ids = quor::getStaticStringList();
    ASSERT_EQ (ids.size(), 25);
    EXPECT_EQ (ids.getFirst().toString(), "ID");
    EXPECT_EQ (ids[8].toString(), "Volume");
    EXPECT_EQ (ids[19].toString(), "ReleaseStart");
    EXPECT_EQ (ids.getLast().toString(), "NumQuarters");
}

} // namespace sampler_options_tests
