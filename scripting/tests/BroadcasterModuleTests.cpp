// The broadcaster over a module tree: module-parameter syncers, module-parameter, processing-
// settings (rate and block size), non-realtime, complex-data and routing-matrix sources, run by a script processor.
#include "BroadcasterRecordingTarget.h"
#include "LockHeldElsewhere.h"
#include "ModuleReferenceTestTree.h"

#include "core/processors/ModulatorSynthChain.h"
#include "quor_test/MessagePump.h"
#include "scripting/api_objects/BroadcasterItems.h"

#include <atomic>
#include <functional>
#include <thread>

namespace quor::module_ref_test
{
namespace
{
using ScriptingObjects::ScriptBroadcaster;

/** A C++ target that records every call (any thread) as one line "v0,v1,...": objects as
    "object", numbers with at most six decimals and no trailing zeros. */
struct RecordingTarget : public test::BroadcasterRecordingTarget
{
    // Formats each argument for the recorded line. An int or a bool goes through toString(), so
    // true is recorded as "1".
    RecordingTarget()
        : BroadcasterRecordingTarget ({}, "recorder", [] (const juce::var& a)
          {
              // Trimming zeros stops at the decimal point: 0.25 goes from "0.250000" to "0.25",
              // 1.0 from "1.000000" to "1." and then "1", and 10.0 keeps its own zero.
              return a.isObject() ? juce::String ("object")
                                  : a.isDouble() ? juce::String ((double) a, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".")
                                                 : a.toString();
          })
    {
    }
};

// Made as a local in each test, so every test has its own module tree. The script sees the
// broadcaster as "bc" and "calls" as an empty array; results come back through properties of
// "Out".
struct BroadcasterTree : public ModuleTreeFixture
{
    /** Compiles "Refs" with a broadcaster "bc" of the definition and runs the set-up code in it. */
    ScriptBroadcaster* make (const juce::String& definition, const juce::String& setUp = {})
    {
        // Each call compiles the script anew, so a test that calls make() twice addresses the
        // second broadcaster by "bc" in every later run().
        compile ("const var bc = Engine.createBroadcaster(" + definition + ");\nvar calls = [];\n");
        const auto e = run (setUp);
        EXPECT_EQ (e, "") << setUp;
        juce::var bc;
        EXPECT_EQ (run ("Out.bc = bc;"), "");
        bc = out ("bc");
        // The pointer owns nothing: the local var drops its reference on return, and the
        // broadcaster lives on through the script's references. The result is null if "bc" is no
        // broadcaster, hence the ASSERT_NE in the callers.
        return dynamic_cast<ScriptBroadcaster*> (bc.getObject());
    }

    /** A recorder appended to the broadcaster (no initial call). */
    RecordingTarget& record (ScriptBroadcaster& bc)
    {
        // The broadcaster takes the target over; the returned reference is good only as long as
        // the broadcaster keeps it.
        auto* r = new RecordingTarget();
        bc.appendTargetUnsorted (r);
        return *r;
    }

    // Takes the lines out of the console, so a bare call discards what was printed so far and
    // later checks see only new output.
    juce::StringArray console() { return base.takeConsole(); }

    // Matches part of a line. The whole console is taken even when the first line matches, so a
    // second call can't find another text of the same output; for that, keep one copy from
    // console().
    bool consoleHas (const juce::String& text)
    {
        for (const auto& l : console())
            if (l.contains (text))
                return true;

        return false;
    }
};

TEST (BroadcasterModules, ASyncerSetsOneAttributeAndRefusesIndexesOutsideTheAttributes)
{
    BroadcasterTree f;
    auto* bc = f.make ("[\"v\"]");
    ASSERT_NE (bc, nullptr);

    // The first index past the end, used below as the tightest upper case to refuse.
    const int numAttributes = f.data->getNumAttributes();
    f.console();

    struct Case { juce::String parameter; bool added; };
    // The parameter is spliced into the script as source text, which is why names carry their own
    // quotes. "0 / 0" gives NaN. The only accepted case stands last, and it is the one target
    // counted after the loop.
    const Case cases[] = { { "-1", false }, { juce::String (numAttributes), false }, { "0 / 0", false }, { "1e9", false },
                           { "\"Nope\"", false }, { "\"Gain\"", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        ASSERT_EQ (f.run ("Out.added = bc.addModuleParameterSyncer(\"Data\", " + c.parameter + ", \"sync\");"), "");
        EXPECT_EQ ((bool) f.out ("added"), c.added);
    }

    EXPECT_EQ (bc->getNumTargets(), 1);
    EXPECT_TRUE (f.consoleHas ("Can't find parameter -1"));
    EXPECT_TRUE (bc->isForcingSynchronousExecution()) << "a syncer makes every later message synchronous";

    // An unknown module is no script error: run() returns an empty text, the call returns false
    // and the reason goes to the console.
    ASSERT_EQ (f.run ("Out.none = bc.addModuleParameterSyncer(\"Missing\", 0, \"x\");"), "");
    EXPECT_FALSE ((bool) f.out ("none"));
    EXPECT_TRUE (f.consoleHas ("Can't find module with ID Missing"));

    // The attribute follows the last value; NaN, infinity and denormals set 0.
    ASSERT_EQ (f.run ("bc.sendAsyncMessage(0.5);"), "");
    EXPECT_FLOAT_EQ (f.data->getAttribute (0), 0.5f) << "sent synchronously, though asked for asynchronously";

    // 1e-40 is a normal double but lies below the smallest normal float (about 1.18e-38), so it
    // becomes a denormal only as an attribute value.
    for (auto* bad : { "Math.sqrt(-1)", "1 / 0", "1e-40" })
    {
        // Sending 0.75 first makes the attribute non-zero in each round; otherwise the 0 left by
        // the previous bad value would pass the check even if this one were ignored.
        ASSERT_EQ (f.run ("bc.sendSyncMessage(0.75); bc.sendSyncMessage(" + juce::String (bad) + ");"), "");
        EXPECT_FLOAT_EQ (f.data->getAttribute (0), 0.0f) << bad;
    }
}

TEST (BroadcasterModules, AttributeSourcesSendChangesNotRepeatsAndNaNAlways)
{
    BroadcasterTree f;
    auto* bc = f.make ("[\"id\", \"p\", \"v\"]");
    ASSERT_NE (bc, nullptr);
    // Appended before the attachment so that it hears the initial call; record() makes none by
    // itself.
    auto& rec = f.record (*bc);

    f.data->setAttribute (0, 0.25f, dispatch::DispatchType::dontDispatch);
    ASSERT_EQ (f.run ("bc.attachToModuleParameter(\"Data\", \"Gain\", \"src\");"), "");
    EXPECT_EQ (rec.getLines(), juce::StringArray ({ "Data,Gain,0.25" })) << "one initial call with the current value";
    EXPECT_TRUE (bc->isQueueEnabled());

    // The repeat of 0.25 goes first: if it were sent, it would show up as an extra line or take
    // the place of "Data,Gain,0.5" at index 1.
    f.data->setAttribute (0, 0.25f, dispatch::DispatchType::async);
    f.data->setAttribute (0, 0.5f, dispatch::DispatchType::async);
    ASSERT_TRUE (test::pumpUntil ([&] { return rec.size() >= 2; }, 5000));
    // Pumps on after the expected line has arrived, so that a late surplus message would still be
    // counted by the size check.
    test::pumpMessages (100);
    EXPECT_EQ (rec.getLines()[1], "Data,Gain,0.5") << "the unchanged value sent nothing";
    EXPECT_EQ (rec.size(), 2);

    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // NaN compares unequal to itself. The second round sets NaN over NaN, so it shows that even a
    // repeated NaN is sent; the expected sizes are 3, then 4.
    for (int i = 0; i < 2; ++i)
    {
        f.data->setAttribute (0, nan, dispatch::DispatchType::async);
        ASSERT_TRUE (test::pumpUntil ([&] { return rec.size() >= 3 + i; }, 5000)) << "NaN is always a change";
        test::pumpMessages (50);
    }
}

TEST (BroadcasterModules, ParameterIdsAreIndexesOnceAnyIsAnIntAndReplaysUseNames)
{
    BroadcasterTree f;
    // Index 0 and "Depth" name the same attribute of GainMod, so the list yields one initial call
    // and not two. One int in the list is enough to switch live messages from names to indexes.
    auto* bc = f.make ("[\"id\", \"p\", \"v\"]",
                       "bc.addListener(\"\", \"first\", function(a, b, c) { calls.push(b); });\n"
                       "bc.attachToModuleParameter(\"GainMod\", [0, \"Depth\", \"Nope\"], \"src\");\n");
    ASSERT_NE (bc, nullptr);
    ASSERT_EQ (f.run ("Out.initial = trace(calls);"), "");
    // The whitespace is removed because trace() lays the array out for reading; only its content
    // matters here.
    EXPECT_EQ (f.out ("initial").toString().removeCharacters (" \r\n\t"), juce::String ("[0]")) << "mixed ids send the index; the unknown name is left out";
    EXPECT_TRUE (f.consoleHas ("unknown parameter ID: Nope"));

    // Appended after the attachment, so its first line is the change below and not the initial
    // state.
    auto& rec = f.record (*bc);
    f.gainMod->setAttribute (0, 0.75f, dispatch::DispatchType::async);
    ASSERT_TRUE (test::pumpUntil ([&] { return rec.size() >= 1; }, 5000));
    EXPECT_EQ (rec.getLines()[0], "GainMod,0,0.75");

    // A target added later gets the state by name.
    ASSERT_EQ (f.run ("var late = []; bc.addListener(\"\", \"late\", function(a, b, c) { late.push(b); }); Out.late = trace(late);"), "");
    // The same attribute reached the recorder as index 0 above; only the replay to a new listener
    // uses the name.
    EXPECT_EQ (f.out ("late").toString().removeCharacters (" \r\n\t"), juce::String ("[\"Depth\"]"));
}

TEST (BroadcasterModules, BypassSourcesSendEnabledAndBypassedAndIntensity)
{
    BroadcasterTree f;
    auto* bc = f.make ("[\"id\", \"p\", \"v\"]");
    ASSERT_NE (bc, nullptr);
    auto& rec = f.record (*bc);

    ASSERT_EQ (f.run ("bc.attachToModuleParameter([\"Data\", \"Player\"], \"Enabled\", \"src\");"), "");
    EXPECT_EQ (rec.getLines(), juce::StringArray ({ "Data,Enabled,1", "Player,Enabled,1" })) << "1.0 while active";

    // "Enabled" is the inverse of the bypass state, so bypassing the player sends 0.
    f.player->setBypassed (true, dispatch::DispatchType::async);
    ASSERT_TRUE (test::pumpUntil ([&] { return rec.size() >= 3; }, 5000));
    EXPECT_EQ (rec.getLines()[2], "Player,Enabled,0");

    // The player stays bypassed from the step above, so the new "Bypassed" source has to report 1
    // without a further change.
    auto* other = f.make ("[\"id\", \"p\", \"v\"]");
    ASSERT_NE (other, nullptr);
    auto& rec2 = f.record (*other);
    ASSERT_EQ (f.run ("bc.attachToModuleParameter(\"Player\", \"Bypassed\", \"src\"); bc.attachToModuleParameter(\"GainMod\", \"Intensity\", \"m\");"), "");
    ASSERT_TRUE (test::pumpUntil ([&] { return rec2.size() >= 3; }, 5000));
    // Looked up by content, since the order and the exact number of the lines are not part of what
    // is checked.
    EXPECT_TRUE (rec2.getLines().contains ("Player,Bypassed,1")) << rec2.getLines().joinIntoString (" | ");
    EXPECT_TRUE (rec2.getLines().contains ("GainMod,Intensity," + juce::String (f.gainMod->getIntensity()))) << rec2.getLines().joinIntoString (" | ");
}

TEST (BroadcasterModules, SpecsArriveAtOnceAsynchronouslyAndTurnTheQueueOff)
{
    BroadcasterTree f;
    // The set-up turns the queue on first, so finding it off afterwards shows that attaching to
    // the specs did that.
    auto* bc = f.make ("[\"sampleRate\", \"blockSize\"]",
                       "bc.setEnableQueue(true);\n"
                       "bc.addListener(\"\", \"t\", function(r, b) { calls.push(r); Out.rate = r; Out.block = b; Out.count = calls.length; });\n"
                       "bc.attachToProcessingSpecs(\"specs\");\n");
    ASSERT_NE (bc, nullptr);
    EXPECT_FALSE (bc->isQueueEnabled());
    ASSERT_TRUE (test::pumpUntil ([&] { return (double) f.out ("rate") == 44100.0; }, 5000));
    EXPECT_EQ ((int) f.out ("block"), 512);
    // Rate and block size come in one call with two arguments, not in one call for each value.
    EXPECT_EQ ((int) f.out ("count"), 1);

    f.base.mc.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (test::pumpUntil ([&] { return (double) f.out ("rate") == 48000.0; }, 5000));
    EXPECT_EQ ((int) f.out ("block"), 256);
}

TEST (BroadcasterModules, NonRealtimeStateArrivesSynchronouslyInRealtimeMode)
{
    BroadcasterTree f;
    // "calls" is read in the same script run, right after attaching and before any message is
    // pumped, so a length of 1 can only come from a synchronous call.
    auto* bc = f.make ("[\"isNonRealtime\"]",
                       "bc.addListener(\"\", \"t\", function(x) { calls.push(x); });\n"
                       "bc.attachToNonRealtimeChange(\"nrt\");\n"
                       "Out.atOnce = calls.length; Out.first = calls[0];\n");
    ASSERT_NE (bc, nullptr);
    EXPECT_EQ ((int) f.out ("atOnce"), 1) << "the current state, synchronously";
    EXPECT_FALSE ((bool) f.out ("first"));
    EXPECT_TRUE (bc->isRealtimeModeOn());
    f.console();

    // The engine's switch reaches the broadcaster on the message thread: an ordinary script
    // function is posted to the script thread instead of running there (reported once).
    auto& rec = f.record (*bc);
    // The recorder is checked without pumping: a C++ target is called inside the send, while the
    // script function gets its call later and needs the pump below.
    f.base.mc.nonRealtimeBroadcaster.sendMessage (juce::sendNotificationSync, true);
    EXPECT_EQ (rec.getLines(), juce::StringArray ({ "1" }));
    // The array lives in the script, so each round of the wait runs a line that copies its length
    // and last entry to "Out".
    ASSERT_TRUE (test::pumpUntil ([&] { f.run ("Out.n = calls.length; Out.last = calls[calls.length - 1];"); return (int) f.out ("n") == 2; }, 5000));
    EXPECT_TRUE ((bool) f.out ("last"));
    EXPECT_TRUE (f.consoleHas ("a realtime broadcaster calls an ordinary script function"));
}

TEST (BroadcasterModules, ComplexDataSourcesNameTheirEventAndSendIndexOrText)
{
    BroadcasterTree f;
    auto* bc = f.make ("[\"id\", \"index\", \"value\"]");
    ASSERT_NE (bc, nullptr);
    auto& rec = f.record (*bc);

    ASSERT_EQ (f.run ("bc.attachToComplexData(\"Table.Content\", \"Data\", 1, \"t\");"), "");
    ASSERT_EQ (bc->getNumSources(), 1);
    EXPECT_EQ (bc->getSource (0)->getItemId().toString(), "Table.Content");
    EXPECT_FALSE (bc->isQueueEnabled()) << "one module, one index";
    ASSERT_EQ (rec.size(), 1);
    EXPECT_TRUE (rec.getLines()[0].startsWith ("Data,1,")) << rec.getLines()[0];
    // Base64 text contains no comma, so the part after the last comma is the whole value.
    EXPECT_EQ (rec.getLines()[0].fromLastOccurrenceOf (",", false, false), f.data->getTable (1)->toBase64String());

    auto* table = f.data->getTable (1);
    // Wrong event for this source: the count must still be 1 before the content is really changed.
    table->getUpdater().sendDisplayIndexMessage (0.25f, juce::sendNotificationSync);
    EXPECT_EQ (rec.size(), 1) << "a content source ignores display events";
    table->addTablePoint (0.5f, 0.25f);
    table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
    ASSERT_TRUE (test::pumpUntil ([&] { return rec.size() >= 2; }, 5000));
    EXPECT_EQ (rec.getLines()[1].fromLastOccurrenceOf (",", false, false), table->toBase64String());

    auto* display = f.make ("[\"id\", \"index\", \"value\"]");
    auto& rec2 = f.record (*display);
    // Three modules and four indexes make twelve pairs, of which only Data with 0 and Data with 1
    // become items. Several modules or indexes also turn the queue on, unlike the single pair
    // above.
    ASSERT_EQ (f.run ("bc.attachToComplexData(\"Table.Display\", [\"Data\", \"Player\", \"GainMod\"], [0, 1, 7, Math.sqrt(-1)], \"d\");"), "");
    EXPECT_TRUE (display->isQueueEnabled());
    auto* source = dynamic_cast<ScriptBroadcaster::ComplexDataListener*> (display->getSource (0));
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->items.size(), 2) << "Data holds two tables; index 7, NaN and the modules without tables make no item";
    // One copy serves both checks, because a consoleHas() for the first text would take the second
    // one with it.
    const auto lines = f.console().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("illegal index: 7"));
    EXPECT_TRUE (lines.contains ("GainMod is not a complex data module"));

    // The attachment has already made its initial calls, so the event is recognised by growth from
    // here and by the last line.
    const int before = rec2.size();
    f.data->getTable (0)->getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync);
    ASSERT_TRUE (test::pumpUntil ([&] { return rec2.size() > before; }, 5000));
    EXPECT_EQ (rec2.getLines()[rec2.size() - 1], "Data,0,0.5");

    // Without a dot the text has no event part; this is reported on the console and not as a
    // script error.
    ASSERT_EQ (f.run ("bc.attachToComplexData(\"Tables\", \"Data\", 0, \"x\");"), "");
    EXPECT_TRUE (f.consoleHas ("dataTypeAndEvent must be formatted like `AudioFile.Content`"));
}

TEST (BroadcasterModules, RoutingSourcesSendTheMatrixOfRoutableModulesOnly)
{
    BroadcasterTree f;
    auto* bc = f.make ("[\"id\", \"matrix\"]");
    ASSERT_NE (bc, nullptr);
    auto& rec = f.record (*bc);

    ASSERT_EQ (f.run ("bc.attachToRoutingMatrix([\"Sine\", \"GainMod\", \"Missing\"], \"m\");"), "");
    // Of the three names only Sine has a matrix. The other two are reported or skipped without
    // stopping the attachment of the valid one.
    EXPECT_EQ (rec.getLines(), juce::StringArray ({ "Sine,object" }));
    EXPECT_TRUE (f.consoleHas ("the modules must have a routing matrix"));

    f.sine->getMatrix().sendChangeMessage();
    ASSERT_TRUE (test::pumpUntil ([&] { return rec.size() >= 2; }, 5000));
    EXPECT_EQ (rec.getLines()[1], "Sine,object");
}

// A data source delivers inside its object's own listener lock, and a script holding the script
// lock takes that listener lock when it attaches to the object: the delivery must never wait for
// the script lock (the two threads would wait for each other). While another thread holds it the
// message is queued, and it arrives once the lock is free.
TEST (BroadcasterModules, DataSourcesNeverWaitForTheScriptLockInsideTheirObjectsLock)
{
    // One data source: the arguments of its broadcaster, the script line that attaches it and an
    // event raised synchronously on the test's own thread. The number of arguments has to fit the
    // source, two for the matrix and three for complex data.
    struct Case
    {
        const char* name;
        const char* definition;
        const char* attach;
        std::function<void (BroadcasterTree&)> fire;
    };

    const Case cases[] = {
        { "complex data content", "[\"id\", \"index\", \"value\"]", "bc.attachToComplexData(\"Table.Content\", \"Data\", 1, \"t\");",
          [] (BroadcasterTree& f)
          {
              auto* table = f.data->getTable (1);
              table->addTablePoint (0.5f, 0.25f);
              table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
          } },
        { "complex data display", "[\"id\", \"index\", \"value\"]", "bc.attachToComplexData(\"Table.Display\", \"Data\", 1, \"d\");",
          [] (BroadcasterTree& f) { f.data->getTable (1)->getUpdater().sendDisplayIndexMessage (0.75f, juce::sendNotificationSync); } },
        { "routing matrix", "[\"id\", \"matrix\"]", "bc.attachToRoutingMatrix(\"Sine\", \"m\");",
          [] (BroadcasterTree& f) { f.sine->getMatrix().sendSynchronousChangeMessage(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new tree for each case, so a message still queued by the case before can't be counted
        // here.
        BroadcasterTree f;
        auto* bc = f.make (c.definition);
        ASSERT_NE (bc, nullptr);
        auto& rec = f.record (*bc);
        ASSERT_EQ (f.run (c.attach), "");
        const int before = rec.size();

        // Taken only after the script work above is done. Until the release, nothing on this
        // thread may run a script, or it would wait for the lock itself.
        test::LockHeldElsewhere held (f.base.mc.getLockForType (LockHelpers::ScriptLock));
        ASSERT_TRUE (held.taken);

        {
            // If the delivery does wait, the guard releases the lock after its time-out, so the
            // test fails at hasFired() instead of hanging. Its scope covers the event alone.
            const test::HangGuard guard ([&] { held.release(); });
            c.fire (f);
            EXPECT_FALSE (guard.hasFired()) << "the delivery waited for the script lock inside the object's lock";
        }

        EXPECT_EQ (rec.size(), before) << "nothing is delivered while another thread holds the script lock";
        // The release must come before the pumping, since the queued message can't be delivered
        // while the lock is held elsewhere.
        held.release();
        EXPECT_TRUE (test::pumpUntil ([&] { return rec.size() > before; }, test::hangTimeoutMs)) << "the queued message arrives";
    }
}

TEST (BroadcasterModules, SamplerAndEqSourcesReportTheirModulesAndCheckTheirEvents)
{
    BroadcasterTree f;
    auto* bc = f.make ("[\"a\", \"b\", \"c\"]");
    ASSERT_NE (bc, nullptr);

    ASSERT_EQ (f.run ("bc.attachToSampleMap(\"Data\", \"SampleMapChanged\", \"s\");"), "");
    EXPECT_TRUE (f.consoleHas ("the modules must be samplers"));
    // One bad entry is enough to have the list refused, and the message quotes the whole list, not
    // just the 25.
    ASSERT_EQ (f.run ("bc.attachToSampleMap(\"Data\", [\"SampleMapChanged\", 25], \"s\");"), "");
    EXPECT_TRUE (f.consoleHas ("unknown eventTypes: [\"SampleMapChanged\", 25]"));

    using S = ScriptBroadcaster::SamplemapListener;
    // Filled by parseEventType(): the property's name for a sample property, empty for an event
    // type it does not know.
    juce::String name;
    // The 25 property names have the indexes 0 to 24, so 24 is the last valid one and 25 below the
    // first refused.
    EXPECT_EQ (S::parseEventType (24, name), S::sampleChanged);
    EXPECT_EQ (name, "NumQuarters");
    EXPECT_EQ (S::parseEventType (2, name), S::sampleChanged);
    EXPECT_EQ (name, "Root");

    // "name" still holds "Root" on entry, so finding it empty shows that a failed parse clears it.
    // 2.5 is refused rather than rounded to the valid index 2.
    for (const auto& other : { juce::var (25), juce::var (-1), juce::var ("SampleChanged"), juce::var (2.5) })
    {
        EXPECT_EQ (S::parseEventType (other, name), S::noEvent) << other.toString();
        EXPECT_TRUE (name.isEmpty());
    }

    EXPECT_EQ (S::parseEventType ("SamplesAddedOrRemoved", name), S::samplesAddedOrRemoved);
    EXPECT_EQ (S::getSamplePropertyNames().size(), 25);

    auto* eq = f.make ("[\"type\", \"value\"]");
    ASSERT_EQ (f.run ("bc.attachToEqEvents(\"Data\", \"\", \"e\"); bc.attachToEqEvents(\"Data\", [\"BandAdded\", \"Bogus\"], \"e2\");"), "");
    auto lines = f.console();
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("Data is not an EQ"));
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("Bogus is not a valid EQ event type. Supported Types: BandAdded, BandRemoved, BandSelected, FFTEnabled"));
    // Source 0 comes from the first of the two attachments. It exists although Data is no EQ: the
    // module is reported, but the source with its watched events is still added.
    auto* all = dynamic_cast<ScriptBroadcaster::EqListener*> (eq->getSource (0));
    ASSERT_NE (all, nullptr);
    EXPECT_EQ (all->watchedEvents.size(), 4) << "an empty text watches all four";
}

TEST (BroadcasterModules, ASecondThreadMovesAttributesAndBypassWhileSyncersAndSourcesRun)
{
    BroadcasterTree f;
    auto* watcher = f.make ("[\"id\", \"p\", \"v\"]");
    ASSERT_NE (watcher, nullptr);
    auto& rec = f.record (*watcher);
    ASSERT_EQ (f.run ("bc.attachToModuleParameter([\"Data\", \"Player\"], [\"Gain\", \"Bypassed\"], \"src\");"), "");

    auto* syncer = f.make ("[\"v\"]", "bc.addModuleParameterSyncer(\"Player\", \"Gain\", \"s\");");
    ASSERT_NE (syncer, nullptr);

    std::atomic<bool> stop { false };
    // Moves Data's gain and the player's bypass, but never the player's gain, which belongs to the
    // syncer alone; that keeps the final value below predictable. No ASSERT may stand between here
    // and join(): it would return with a joinable thread, whose destructor calls std::terminate.
    std::thread mover ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // The value steps through 0, 0.1 up to 0.6 and back to 0, so two successive values
            // always differ and each step is a real change.
            f.data->setAttribute (0, (float) (i % 7) * 0.1f, dispatch::DispatchType::async);
            f.player->setBypassed ((i & 1) != 0, dispatch::DispatchType::async);
            std::this_thread::yield();
        }
    });

    // Pumping after each send lets the other thread's asynchronous changes be delivered in between
    // the syncer's own writes.
    for (int i = 0; i < 200; ++i)
    {
        syncer->sendSyncMessage (juce::var ((double) i / 200.0));
        test::pumpMessages (1);
    }

    // The mover loops until it sees the flag, so it must be set before join(). Only then are the
    // remaining messages pumped and the results read.
    stop = true;
    mover.join();
    test::pumpMessages (100);
    EXPECT_GT (rec.size(), 3);
    // The last round sends i = 199, so the attribute must end at 0.995.
    EXPECT_FLOAT_EQ (f.player->getAttribute (0), 199.0f / 200.0f);
}

} // namespace
} // namespace quor::module_ref_test
