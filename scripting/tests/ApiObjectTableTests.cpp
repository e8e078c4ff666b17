/*
 * Compares the method and constant tables of the script API objects with expected rows. Most tests
 * build an object directly on the fixture's script processor or module tree and pass it to two
 * helpers, one for methods and one for constants. Both helpers check order as well as content, so
 * moving a registration fails as surely as removing one. The first test looks at the set that the
 * interface processor registers in its engine instead.
 */
#include "ApiExpectedTables.h"
#include "ApiTestTree.h"

#include "scripting/api_objects/ScriptDisplayBufferSource.h"
#include "scripting/api_objects/ScriptRingBuffer.h"
#include "scripting/api_objects/ScriptingApiColours.h"
#include "scripting/api_objects/ScriptingApiConsole.h"
#include "scripting/api_objects/ScriptingApiDate.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiFileSystem.h"
#include "scripting/api_objects/ScriptingApiMessage.h"
#include "scripting/api_objects/ScriptingApiModuleIds.h"
#include "scripting/api_objects/ScriptingApiSampler.h"
#include "scripting/api_objects/ScriptingApiServer.h"
#include "scripting/api_objects/ScriptingApiSettings.h"
#include "scripting/api_objects/ScriptingApiSynth.h"
#include "scripting/api_objects/ScriptingApiThreads.h"
#include "scripting/api_objects/ScriptingEffect.h"

namespace quor::api_test
{
namespace
{

// One expected constant. Its place in the list is the index it must have in the object, which is
// independent of its value.
struct ConstantRow
{
    const char* name;
    // Compared with the == of juce::var, which converts between number types, so an int here
    // matches an int64 of the same value.
    juce::var value;
};

/** The registered names per argument count, slot order. */
juce::StringArray registeredNames (const ApiClass& object, int numArgs)
{
    juce::StringArray names;

    // Slots are filled from 0 without gaps, so the first null name ends the used part. A full
    // table has no null name and ends at numSlotsPerTable.
    for (int slot = 0; slot < ApiClass::numSlotsPerTable; ++slot)
    {
        const auto id = object.getFunctionName (numArgs, slot);

        if (id.isNull())
            break;

        names.add (id.toString());
    }

    return names;
}

/** Every documented name sits in the table of its argument count, in documented order,
    and no table holds anything else. */
void expectMethodTable (const ApiClass& object, const MethodTable& rows)
{
    SCOPED_TRACE (object.getObjectName().toString().toStdString());

    // The upper bound is included, because a method may take maxArguments arguments.
    for (int numArgs = 0; numArgs <= ApiClass::maxArguments; ++numArgs)
    {
        // Keeps the relative order of the rows within one count. Rows a with 0, b with 1 and c
        // with 0 arguments give "a,c" for count 0 and "b" for count 1, so rows of different counts
        // may be mixed freely in the expected table.
        juce::StringArray expected;

        for (const auto& r : rows)
            if (r.numArgs == numArgs)
                expected.add (r.name);

        // Comparing the joined names checks their number, order and spelling at once, and a
        // failure shows both complete lists.
        EXPECT_EQ (registeredNames (object, numArgs).joinIntoString (","), expected.joinIntoString (","))
            << "argument count " << numArgs;
    }

    // Now the other way round: the name alone must lead to the right argument count. A row with a
    // count above maxArguments is compared nowhere in the loop above, but it is looked up here.
    for (const auto& r : rows)
    {
        int slot = -1, numArgs = -1;
        EXPECT_TRUE (object.findFunction (r.name, slot, numArgs)) << r.name;
        EXPECT_EQ (numArgs, r.numArgs) << r.name;
    }
}

void expectConstants (const ApiClass& object, const std::vector<ConstantRow>& rows)
{
    SCOPED_TRACE (object.getObjectName().toString().toStdString());
    // A wrong number ends this helper, not the calling test, and keeps the loop from asking for
    // constants that the object does not have.
    ASSERT_EQ (object.getNumConstants(), (int) rows.size());

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        EXPECT_EQ (object.getConstantName (i).toString(), juce::String (rows[(size_t) i].name)) << i;
        EXPECT_EQ (object.getConstantValue (i), rows[(size_t) i].value) << rows[(size_t) i].name;
    }
}

// GoogleTest makes a new instance for each test, so every test starts with its own engine, script
// processor and module tree.
struct ApiTables : public ::testing::Test
{
    ApiTreeFixture f;
};

TEST_F (ApiTables, InterfaceProcessorRegistersItsObjectsInOrder)
{
    auto& ids = f.fixture.engine.getRootObject()->getSpecialData().apiIds;
    juce::StringArray names;

    for (const auto& id : ids)
        names.add (id.toString());

    // The engine's own Math comes first; then the interface processor's objects.
    EXPECT_EQ (names.joinIntoString (","),
               "Math,ModuleIds,Message,Engine,Settings,FileSystem,Threads,Date,Server,Console,Colours,Synth,Sampler");

    // The processor keeps the objects its native code uses; they are the registered ones.
    auto& classes = f.fixture.engine.getRootObject()->getSpecialData().apiClasses;
    // The lists of ids and classes run in parallel, so the index of a name is also the index of
    // its object. The pointers are compared because an equal copy would not do: native code and
    // scripts must reach the same instance.
    EXPECT_EQ (classes[names.indexOf ("Engine")].get(), static_cast<ApiClass*> (f.objects.engine.get()));
    EXPECT_EQ (classes[names.indexOf ("Synth")].get(), static_cast<ApiClass*> (f.objects.synth.get()));
    EXPECT_NE (f.objects.server.get(), nullptr);

    // A second registration (a recompile) makes a new set; type names stay the same.
    script_test::ScriptFixture second;
    // The new engine receives the second set, while the processor and the module tree are those of
    // the first. Both sets are alive during the comparison, so the two addresses cannot be equal
    // by reuse.
    auto again = registerInterfaceApiObjects (second.engine, *f.script, f.tree.root.get());
    EXPECT_NE (again.engine.get(), f.objects.engine.get());
    EXPECT_EQ (again.engine->getObjectName(), f.objects.engine->getObjectName());
}

TEST_F (ApiTables, EngineHas140NamesWithoutConstants)
{
    ScriptingApi::Engine e (f.script);
    expectMethodTable (e, engineMethods);
    // The size is pinned on its own, since a method removed from the object and from the expected
    // table alike would still compare equal.
    EXPECT_EQ ((int) std::size (engineMethods), 140);
    EXPECT_EQ (e.getNumConstants(), 0);
    EXPECT_EQ (e.getObjectName().toString(), "Engine");
}

TEST_F (ApiTables, SynthHas60Names)
{
    ScriptingApi::Synth s (f.script, nullptr, f.tree.root.get());
    expectMethodTable (s, synthMethods);
    EXPECT_EQ ((int) std::size (synthMethods), 60);
    EXPECT_EQ (s.getNumConstants(), 0);
}

TEST_F (ApiTables, SamplerHas54NamesAnd24PropertyConstants)
{
    ScriptingApi::Sampler s (f.script, nullptr);
    expectMethodTable (s, samplerMethods);
    EXPECT_EQ ((int) std::size (samplerMethods), 54);

    std::vector<ConstantRow> rows;
    // The numbering starts at 1, so FileName is 1 and Root is 2, the value looked up below.
    int index = 1;

    for (auto* n : { "FileName", "Root", "HiKey", "LoKey", "LoVel", "HiVel", "RRGroup", "Volume", "Pan", "Normalized",
                     "Pitch", "SampleStart", "SampleEnd", "SampleStartMod", "LoopStart", "LoopEnd", "LoopXFade",
                     "LoopEnabled", "ReleaseStart", "LowerVelocityXFade", "UpperVelocityXFade", "SampleState",
                     "Reversed", "NumQuarters" })
        rows.push_back ({ n, index++ });

    // 25 records, 24 used: "ID" is a property but no constant.
    ASSERT_EQ (s.getNumConstants(), 25);
    // The shared helper demands as many rows as there are records, so the names are compared here
    // by hand.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (s.getConstantName (i).toString(), juce::String (rows[(size_t) i].name));
    EXPECT_EQ (s.getConstantValue (s.findConstant ("Root")), juce::var (2));
    // The unused record is the last one, so indexes 0 to 23 have names without a gap.
    EXPECT_TRUE (s.getConstantName (24).isNull());
}

TEST_F (ApiTables, MessageConstantsComeBeforeItsMethods)
{
    ScriptingApi::Message m (f.script);
    expectMethodTable (m, messageMethods);
    // Names are compared as they stand, with the trailing space of "Empty " and the spelling
    // AFTERTOUC_CC. Index and value differ: NoteOn is at index 3 and has the value 1.
    expectConstants (m, { { "PITCH_BEND_CC", 128 }, { "AFTERTOUC_CC", 129 }, { "Empty ", 0 }, { "NoteOn", 1 },
                          { "NoteOff", 2 }, { "Controller", 3 }, { "PitchBend", 4 }, { "Aftertouch", 5 },
                          { "AllNotesOff", 6 }, { "VolumeFade", 10 }, { "PitchFade", 11 } });
}

TEST_F (ApiTables, SmallObjectsWithTheirConstants)
{
    ScriptingApi::Settings settings (f.script);
    expectMethodTable (settings, settingsMethods);
    // An empty list is a check as well: the object must have no constants.
    expectConstants (settings, {});

    ScriptingApi::Server server (f.script);
    expectMethodTable (server, serverMethods);
    expectConstants (server, { { "StatusNoConnection", 0 }, { "StatusOK", 200 }, { "StatusNotFound", 404 },
                               { "StatusServerError", 500 }, { "StatusAuthenticationFail", 403 } });

    ScriptingApi::FileSystem fs (f.script);
    expectMethodTable (fs, filesystemMethods);
    // The rows follow the order of registration, not of the values: Samples comes first with 2 and
    // AudioFiles third with 0. Sorting them would fail the check.
    expectConstants (fs, { { "Samples", 2 }, { "Expansions", 1 }, { "AudioFiles", 0 }, { "UserPresets", 3 },
                           { "AppData", 4 }, { "UserHome", 5 }, { "Documents", 6 }, { "Desktop", 7 },
                           { "Downloads", 8 }, { "Applications", 9 }, { "Temp", 10 } });

    ScriptingApi::Threads threads (f.script);
    expectMethodTable (threads, threadsMethods);
    expectConstants (threads, { { "Audio", 4 }, { "Scripting", 1 }, { "Loading", 2 }, { "UI", 0 },
                                { "Unknown", 5 }, { "Free", 6 } });

    ScriptingApi::Console console (f.script);
    expectMethodTable (console, consoleMethods);
    expectConstants (console, {});

    ScriptingApi::Date date (f.script);
    expectMethodTable (date, dateMethods);
    expectConstants (date, {});
}

TEST_F (ApiTables, ColoursHave139NonNegativeConstants)
{
    ScriptingApi::Colours c;
    expectMethodTable (c, coloursMethods);
    ASSERT_EQ (c.getNumConstants(), 139);

    // The values are 64-bit because an opaque colour does not fit a positive 32-bit int:
    // 0xff000000 is 4278190080, and as an int it would be -16777216. Note that darkgrey is
    // 0xff555555, not the a9a9a9 that the web colour of this name has.
    const std::vector<ConstantRow> telling = {
        { "transparentBlack", (juce::int64) 0x00000000 }, { "transparentWhite", (juce::int64) 0x00ffffff },
        { "aliceblue", (juce::int64) 0xfff0f8ff },        { "black", (juce::int64) 0xff000000 },
        { "darkgrey", (juce::int64) 0xff555555 },         { "grey", (juce::int64) 0xff808080 },
        { "lightgrey", (juce::int64) 0xffd3d3d3 },        { "white", (juce::int64) 0xffffffff },
        { "yellowgreen", (juce::int64) 0xff9acd32 },
    };

    for (const auto& r : telling)
    {
        const int i = c.findConstant (r.name);
        // A name that is not found gives -1, which must not be used as an index in the next line.
        ASSERT_GE (i, 0) << r.name;
        EXPECT_EQ ((juce::int64) c.getConstantValue (i), (juce::int64) r.value) << r.name;
    }

    // The list is not strictly alphabetical: darkgrey stands before darkgreen, so sorting the
    // registrations would swap indexes 26 and 27.
    EXPECT_EQ (c.getConstantName (0).toString(), "transparentBlack");
    EXPECT_EQ (c.getConstantName (26).toString(), "darkgrey");
    EXPECT_EQ (c.getConstantName (27).toString(), "darkgreen");
    EXPECT_EQ (c.getConstantName (138).toString(), "yellowgreen");

    for (int i = 0; i < 139; ++i)
    {
        EXPECT_GE ((juce::int64) c.getConstantValue (i), 0) << c.getConstantName (i).toString();

        // Every keyword but the transparent pair is opaque: a missing keyword would be 0.
        if (i > 1)
        {
            // The value is not negative, so the shift leaves the alpha byte alone: 0xff9acd32
            // becomes 0xff.
            EXPECT_EQ ((juce::int64) c.getConstantValue (i) >> 24, 0xff) << c.getConstantName (i).toString();
        }
    }

    // Only the spelling with an e is registered; there is no alias for the other one.
    EXPECT_EQ (c.findConstant ("gray"), -1);
    EXPECT_EQ (c.findConstant ("rebeccapurple"), -1);
}

TEST_F (ApiTables, ModuleIdsFollowTheOwnersChains)
{
    ScriptingApi::ModuleIds withChains (f.tree.root.get());
    ASSERT_EQ (withChains.getNumConstants(), 61);
    EXPECT_EQ (withChains.getConstantName (0).toString(), "AHDSR");
    EXPECT_EQ (withChains.getConstantName (22).toString(), "Hardcoded Master FX");
    EXPECT_EQ (withChains.getConstantName (50).toString(), "NodeflowVoiceKiller");
    EXPECT_EQ (withChains.getConstantName (60).toString(), "Velocity");
    // The value of a module constant is a text, not a number.
    EXPECT_EQ (withChains.getConstantValue (28), juce::var ("LFO"));

    // An owner without chains and a null owner both give an empty list, so the constructor has to
    // accept null.
    ScriptingApi::ModuleIds withoutChains (f.gain);
    EXPECT_EQ (withoutChains.getNumConstants(), 0);
    ScriptingApi::ModuleIds withoutOwner (nullptr);
    EXPECT_EQ (withoutOwner.getNumConstants(), 0);
}

TEST_F (ApiTables, ModuleReferencesAndFilterModes)
{
    ScriptingObjects::ScriptingEffect fx (f.script, f.clip);
    expectMethodTable (fx, effectMethods);
    // The first constant is an object made by fx, so its row can only compare it with itself and
    // really checks the name and the place; the next check shows that it is an object. It takes up
    // the first record, so each parameter's value is one less than its index: Drive is 0 at index
    // 1.
    expectConstants (fx, { { "ScriptParameters", fx.getConstantValue (0) }, { "Drive", 0 }, { "Ceiling", 1 },
                           { "Mix", 2 }, { "Oversample", 3 } });
    EXPECT_TRUE (fx.getConstantValue (0).getDynamicObject() != nullptr);

    ScriptingObjects::ScriptingEffect invalid (f.script, nullptr);
    EXPECT_EQ (invalid.instanceName, "Invalid Effect");
    ASSERT_EQ (invalid.getNumConstants(), 1); // one record, never filled without a module
    EXPECT_TRUE (invalid.getConstantName (0).isNull());

    ScriptingObjects::ScriptRingBuffer rb (f.script, 0, f.clip);
    expectMethodTable (rb, ringBufferMethods);

    ScriptingObjects::ScriptingEffect::FilterModeObject modes (f.script);
    ASSERT_EQ (modes.getNumConstants(), 18);
    EXPECT_EQ (modes.getConstantName (0).toString(), "LowPass");
    // findConstant gives an index and getConstantValue takes one, so a value is reached by name in
    // two steps.
    EXPECT_EQ (modes.getConstantValue (modes.findConstant ("StateVariableBandPass")), juce::var (13));
    EXPECT_EQ (modes.getConstantValue (modes.findConstant ("RingMod")), juce::var (17));
    EXPECT_EQ (modes.getObjectName().toString(), "FilterModes");
}

} // namespace
} // namespace quor::api_test
