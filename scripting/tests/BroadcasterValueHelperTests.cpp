// The shared value conversions (notification modes, cursors, points, strokes, class names),
// the component lookups and the processor lookups by id and name.
#include "BroadcasterTestFixture.h"
#include "ModuleReferenceTestTree.h"

#include "core/processors/Chain.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ProcessorTree.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "scripting/content/ComponentLookup.h"
#include "scripting/graphics/PathObject.h"

namespace quor::broadcaster_test
{
namespace
{

// Checks both directions between script values and DispatchType: a table for reading, single
// checks for writing, and a round trip for the forms a script can pass.
TEST (ScriptValueConversions, NotificationArgumentsGiveTheirDispatchTypesAndBack)
{
    using dispatch::DispatchType;
    struct Case { juce::var value; bool noneForFalse; DispatchType expected; };
    // noneForFalse decides what false means: { false, true } gives dontDispatch, while { false,
    // false } gives async, as an absent value does. Numbers that are not mode constants behave
    // like booleans, so 1 reads as true and 0 as false, and 911.5 is expected to count as 911.
    const Case cases[] = {
        { 911, false, DispatchType::sync },          { 912, false, DispatchType::async },
        { 913, true, DispatchType::asyncHiPriority }, { 911.5, true, DispatchType::sync },
        { true, true, DispatchType::sync },          { 1, true, DispatchType::sync },
        { false, true, DispatchType::dontDispatch }, { false, false, DispatchType::async },
        { 0, true, DispatchType::dontDispatch },     { juce::var(), false, DispatchType::async },
    };

    // The message prints the value and the flag, because the same value appears with both flags
    // and its text alone would not tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (dispatch::getDispatchTypeFromScriptArgument (c.value, c.noneForFalse), c.expected)
            << c.value.toString() << " " << c.noneForFalse;

    EXPECT_TRUE (dispatch::isSyncNotification (911));
    EXPECT_TRUE (dispatch::isSyncNotification (true));
    EXPECT_FALSE (dispatch::isSyncNotification (912));
    EXPECT_FALSE (dispatch::isSyncNotification (false));

    // allQueues is written as plain true, and the table above reads true as sync. It therefore
    // cannot come back as itself and is left out of the round trip below.
    EXPECT_EQ (dispatch::getScriptArgumentFromDispatchType (DispatchType::allQueues), juce::var (true));
    EXPECT_EQ ((int) dispatch::getScriptArgumentFromDispatchType (DispatchType::sync), 911);
    EXPECT_EQ ((int) dispatch::getScriptArgumentFromDispatchType (DispatchType::async), 912);
    EXPECT_EQ ((int) dispatch::getScriptArgumentFromDispatchType (DispatchType::asyncHiPriority), 913);
    // The type is checked as well as the value, since a number 0 would also convert to false and
    // pass the next line.
    EXPECT_TRUE (dispatch::getScriptArgumentFromDispatchType (DispatchType::dontDispatch).isBool());
    EXPECT_FALSE ((bool) dispatch::getScriptArgumentFromDispatchType (DispatchType::dontDispatch));

    // Every script form survives the way there and back.
    for (auto t : { DispatchType::sync, DispatchType::async, DispatchType::asyncHiPriority, DispatchType::dontDispatch })
        EXPECT_EQ (dispatch::getDispatchTypeFromScriptArgument (dispatch::getScriptArgumentFromDispatchType (t), true), t);
}

// Covers the small conversions that need no script processor, so it is a plain TEST without the
// fixture.
TEST (ScriptValueConversions, CursorNamesPointsStrokesAndClassNames)
{
    juce::String error;
    // The result is the cursor's number in the JUCE enum. The error text has to be checked before
    // the failing lookup below, which writes into the same string.
    EXPECT_EQ (ScriptingObjects::getMouseCursorFromName ("IBeamCursor", &error), 4);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (ScriptingObjects::getMouseCursorFromName ("BottomRightCornerResizeCursor"), 19);
    // A miss is not signalled by the returned number, since 2 is an ordinary cursor value. A
    // caller that must tell a miss from a hit has to pass the error string.
    EXPECT_EQ (ScriptingObjects::getMouseCursorFromName ("ibeamcursor", &error), 2) << "names match exactly";
    EXPECT_EQ (error, "Unknown Cursor name. Use the JUCE enum as string");
    EXPECT_EQ (ScriptingObjects::getMouseCursorFromName ("Nope"), 2) << "no error text asked for";

    const auto point = ScriptingObjects::pointToVar ({ 1.5f, -2.0f });
    ASSERT_TRUE (point.isArray());
    EXPECT_EQ (point.size(), 2);
    // The float coordinates are widened to double. 1.5 and -2.0 are exact in both types, so the
    // comparisons need no tolerance.
    EXPECT_TRUE (point[0].isDouble());
    EXPECT_DOUBLE_EQ ((double) point[0], 1.5);
    EXPECT_DOUBLE_EQ ((double) point[1], -2.0);

    using ScriptingObjects::PathObject;
    // A bare number sets the thickness alone, and the joint and end styles take the values
    // expected here.
    const auto plain = PathObject::getStrokeTypeFromVar (2.5);
    EXPECT_FLOAT_EQ (plain.getStrokeThickness(), 2.5f);
    EXPECT_EQ (plain.getJointStyle(), juce::PathStrokeType::mitered);
    EXPECT_EQ (plain.getEndStyle(), juce::PathStrokeType::butt);

    const auto styled = PathObject::getStrokeTypeFromVar (juce::JSON::parse ("{\"EndCapStyle\": \"rounded\", \"JointStyle\": \"curved\", \"Thickness\": 3}"));
    EXPECT_EQ (styled.getEndStyle(), juce::PathStrokeType::rounded);
    EXPECT_EQ (styled.getJointStyle(), juce::PathStrokeType::curved);
    EXPECT_FLOAT_EQ (styled.getStrokeThickness(), 3.0f);

    // Joining the names pins their order too, so moving a class in the list fails this check just
    // as removing one does.
    EXPECT_EQ (ScriptingApi::getApiClassNames().joinIntoString (","),
               "Engine,Console,Content,Colours,Sampler,Synth,Math,Settings,Server,FileSystem,Message,Date");
}

// Checks how loosely typed script values become component and id lists, and how the broadcaster
// limits a very long list.
TEST_F (BroadcasterFixture, ComponentListsKeepOnlyLiveComponentsInOrder)
{
    // The script creates k1 and k2, so it must compile before the two lookups below can find them.
    ASSERT_TRUE (compile ("[\"a\"]").wasOk());
    auto* k1 = processor.component ("k1");
    auto* k2 = processor.component ("k2");

    // k2 is given as an object and k1 by name, and the result follows this list, k2 then k1,
    // rather than the order in which the script created them.
    const juce::Array<juce::var> mixed { "nobody", juce::var (k2), 5, juce::Array<juce::var> { "k1" }, "k1", "" };
    EXPECT_EQ (getComponentListFromVar (&processor, mixed), (juce::Array<ScriptComponent*> { k2, k1 }))
        << "a miss, a number, a nested array and an empty text are dropped";
    // A value that is not an array is treated as a list of one.
    EXPECT_EQ (getComponentListFromVar (&processor, "k2"), juce::Array<ScriptComponent*> { k2 });
    EXPECT_TRUE (getComponentListFromVar (&processor, juce::var()).isEmpty());
    EXPECT_EQ (getComponentFromVar (&processor.getContent(), juce::var (k1)), k1);
    EXPECT_EQ (getComponentFromVar (&processor.getContent(), 1.0), nullptr);

    EXPECT_EQ (getIdListFromVar ("a"), juce::Array<juce::Identifier> { "a" });
    EXPECT_EQ (getIdListFromVar (juce::Array<juce::var> { "a", "b" }).size(), 2);
    EXPECT_TRUE (getIdListFromVar (juce::Array<juce::var>()).isEmpty());

    EXPECT_EQ (juce::JSON::toString (stringArrayToVar ({ "x", "y" }), true), "[\"x\", \"y\"]");

    juce::Array<juce::var> seen;
    // The element is recorded before the callback answers, so seen holds 1 and 2: the 2 that stops
    // the walk is still visited, and 3 is not.
    callForEachInVar (juce::Array<juce::var> { 1, 2, 3 }, [&] (const juce::var& v) { seen.add (v); return (int) v != 2; });
    EXPECT_EQ (seen.size(), 2) << "stops at the first false";
    // A value that is not an array is handed to the callback once, as if it were a single element.
    callForEachInVar (7, [&] (const juce::var& v) { seen.add (v); return true; });
    EXPECT_EQ ((int) seen.getLast(), 7);

    // Thousands of ids: the broadcaster takes the first maxListSize and says so.
    script_test::LogCapture log;
    juce::String ids;

    // With the final k2 this makes 3001 entries naming just two components, so the limit of 1024
    // applies to the entries and not to distinct components.
    for (int i = 0; i < 3000; ++i)
        ids << "\"k1\",";

    // run() also expects the script to succeed: a list that is too long is reported in the log and
    // does not raise a script error.
    run ("bc.attachToComponentMouseEvents([" + ids + "\"k2\"], \"Clicks Only\", \"many\");");
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("at most 1024 components"));
}

// Covers looking up processors by id, parameters by name, and the list of ids offered for a
// processor.
TEST (ProcessorLookups, FindByIdNamesAndIds)
{
    module_ref_test::ModuleTreeFixture f;
    auto* root = f.base.mc.getMainSynthChain();

    EXPECT_EQ (findProcessorWithId (root, root->getId()), root);
    EXPECT_EQ (findProcessorWithId (root, "TableMod"), f.tableMod);
    EXPECT_EQ (findProcessorWithId (f.sine, "Data"), f.data);
    EXPECT_EQ (findProcessorWithId (f.sine, "Slot1"), nullptr) << "only below the given root";
    EXPECT_EQ (findProcessorWithId (root, "data"), nullptr) << "ids are compared exactly";
    EXPECT_EQ (findProcessorWithId (nullptr, "Data"), nullptr);

    // On the audio thread only the root itself is matched (the iterator lock is never awaited).
    Processor* onAudio = f.data;
    // onAudio starts as a real processor, so the null expected below can come only from the lookup
    // inside the lambda.
    f.base.audio->run ([&] { onAudio = findProcessorWithId (root, "Data"); });
    EXPECT_EQ (onAudio, nullptr);

    struct Case { const char* name; int index; };
    // -1 is the miss, while -2 to -4 are valid results. A caller must compare with -1 and not test
    // for a negative index.
    const Case cases[] = { { "Intensity", -2 }, { "Bypass", -3 }, { "Enabled", -4 }, { "Depth", 0 }, { "Nope", -1 } };

    for (const auto& c : cases)
        EXPECT_EQ (getParameterIndexForName (f.gainMod, c.name), c.index) << c.name;

    EXPECT_EQ (getParameterIndexForName (nullptr, "Depth"), -1);
    // The shared names come first and the processor's own parameters follow, although Depth has
    // index 0 above. A position in this list is therefore not a parameter index.
    EXPECT_EQ (getParameterNames (f.gainMod), juce::StringArray ({ "Bypass", "Enabled", "Intensity", "Depth" }));
    EXPECT_EQ (getParameterNames (f.data), juce::StringArray ({ "Bypass", "Enabled", "Gain" })) << "no intensity for an effect";

    const auto ids = getAllProcessorIds (f.data);
    ASSERT_FALSE (ids.isEmpty());
    // The list opens with a blank entry of one space, which callers have to expect before the
    // first real id.
    EXPECT_EQ (ids[0], " ");
    EXPECT_TRUE (ids.contains ("Sine"));
    EXPECT_TRUE (ids.contains ("GainMod"));
    EXPECT_TRUE (ids.contains (root->getId())) << "the root chain is a synth";
    EXPECT_FALSE (ids.contains ("Data")) << "not the processor itself";

    // Entries that resolve to no processor are passed over by the if, so the check below concerns
    // just the ids that name one.
    for (const auto& id : ids)
        if (auto* p = findProcessorWithId (root, id))
        {
            // A listed processor may be a Chain only if it is a ModulatorSynth too. The root chain
            // passes this way, while a plain chain must not be listed.
            EXPECT_FALSE (dynamic_cast<Chain*> (p) != nullptr && dynamic_cast<ModulatorSynth*> (p) == nullptr) << id;
        }
}

} // namespace
} // namespace quor::broadcaster_test
