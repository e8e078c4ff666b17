/*
 * Runs the global script objects through compiled script text and checks what comes back: error
 * texts, converted values and effects on events or the console. The first test turns the expected
 * method tables into generated calls, so a new row is exercised without further code apart from
 * the pinned total. The later tests use written-out expressions and compare type and value
 * together. Each test makes its own ApiTreeFixture; the scripts run in it share one engine, so a
 * variable set by run can be read by a later eval. An empty string from run means success.
 */
#include "ApiExpectedTables.h"
#include "ApiTestTree.h"

#include "scripting_base/api/UnavailableMethod.h"
#include "scripting/api_objects/ScriptingApiConsole.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiMessage.h"

#include "quor_test/ClipboardLock.h"

namespace quor::api_test
{
namespace
{

// Pairs a method table with the name its object has in scripts. Nothing is owned: the rows and the
// name must outlive the entry.
struct ObjectTable
{
    const char* object;
    const MethodRow* rows;
    size_t numRows;
};

// Brings tables of different lengths to one entry type so that they fit in a single array. The row
// count is stored because the bare pointer no longer carries it.
ObjectTable tableOf (const char* object, const MethodTable& rows)
{
    return { object, rows.data(), rows.size() };
}

// The order here sets just the order of the calls. A new object, or a new row in one of these
// tables, changes the total of 392 that the first test expects.
const ObjectTable registeredObjects[] = {
    tableOf ("Engine", engineMethods),     tableOf ("Synth", synthMethods),       tableOf ("Sampler", samplerMethods),
    tableOf ("Message", messageMethods),   tableOf ("Settings", settingsMethods), tableOf ("Server", serverMethods),
    tableOf ("FileSystem", filesystemMethods), tableOf ("Threads", threadsMethods), tableOf ("Console", consoleMethods),
    tableOf ("Colours", coloursMethods),   tableOf ("Date", dateMethods),
};

// Writes each argument as the single character 1, separated by a comma and a space. With two
// arguments, Engine.doubleToString becomes "Engine.doubleToString(1, 1);", and with none the
// parentheses stay empty. The column arithmetic in the first test depends on exactly this layout,
// so a longer filler or another separator would shift the expected columns.
juce::String callText (const juce::String& object, const juce::String& method, int numArgs)
{
    juce::StringArray args;

    for (int i = 0; i < numArgs; ++i)
        args.add ("1");

    return object + "." + method + "(" + args.joinIntoString (", ") + ");";
}

/** Every registered method of every global object compiles and runs with its own count,
    and one argument more or less gives the located parse error. */
TEST (ApiObjectCalls, EveryMethodCompilesWithItsCountAndRejectsOthers)
{
    // Engine.copyToClipboard is among them: it takes the display's clipboard from a test that
    // pastes what another program copied, and leaves it empty when this program ends.
    const quor::test::ClipboardLock clipboardLock;
    ApiTreeFixture f;
    int numCalls = 0;

    for (const auto& table : registeredObjects)
    {
        for (size_t i = 0; i < table.numRows; ++i)
        {
            const auto& row = table.rows[i];
            const juce::String obj (table.object), name (row.name);
            // All rows fail at the same source lines, so the trace is what tells which method a
            // failure belongs to.
            SCOPED_TRACE ((obj + "." + name).toStdString());

            // Right count: it runs; a hard error of the method itself (an assertion) or the
            // shared error of a method whose subsystem is not built are the only acceptable
            // failures.
            const auto ok = f.run (callText (obj, name, row.numArgs));
            // The colon added to the unavailable text demands that it goes on after the common
            // sentence, as it does when a reason is given; the bare sentence is not accepted here.
            EXPECT_TRUE (ok.isEmpty() || ok.contains ("Assertion failure")
                         || ok.contains (quor::getUnavailableMethodText (obj, name) + ": ")
                         || ok.contains ("Module with type 1 could not be generated."))
                << ok;
            // Counts methods, not runs: the calls with a wrong argument count below are left out.
            ++numCalls;

            const juce::String prefix = obj + "." + name + "(";
            // Columns start at 1, and each argument before the extra one takes three characters.
            // For Engine.doubleToString with 2 arguments the prefix has 22 characters, so the
            // third argument stands in column 22 + 6 + 1 = 29.
            const int columnOfExtraArg = prefix.length() + 3 * row.numArgs + 1;
            EXPECT_EQ (f.run (callText (obj, name, row.numArgs + 1)),
                       "Line 1, column " + juce::String (columnOfExtraArg) + ": Too many arguments in API call "
                           + obj + "." + name + "(). Expected: " + juce::String (row.numArgs));

            // A method without arguments has no smaller count to try.
            if (row.numArgs > 0)
            {
                // The error points at the closing parenthesis. The n - 1 arguments take 3 * (n -
                // 1) - 2 characters, since the last has no separator. For n = 2 and a prefix of 22
                // that is 22 + 1 + 1 = 24. For n = 1 the term would be -2, so jmax makes it 0 and
                // the column follows the opening parenthesis directly.
                const int columnOfClose = prefix.length() + juce::jmax (0, 3 * (row.numArgs - 1) - 2) + 1;
                EXPECT_EQ (f.run (callText (obj, name, row.numArgs - 1)),
                           "Line 1, column " + juce::String (columnOfClose) + ": Call to " + obj + "." + name
                               + "(): argument number mismatch : " + juce::String (row.numArgs - 1)
                               + " (Expected : " + juce::String (row.numArgs) + ")");
            }
        }
    }

    // The loop would pass just as well with a table left out or shortened; the fixed total notices
    // that.
    EXPECT_EQ (numCalls, 392);
    // "Engine.noSuchMethod" has 19 characters, so column 20 is the opening parenthesis: the error
    // is placed after the name, not at its start.
    EXPECT_EQ (f.run ("Engine.noSuchMethod();"), "Line 1, column 20: Function / constant not found: Engine.noSuchMethod");
}

// The error of a method this build lacks reads the same as text and as the error raised,
// with and without its reason.
TEST (ApiObjectCalls, TheUnavailableMethodErrorIsOneText)
{
    struct Case { const char* className; const char* method; const char* reason; const char* expected; };
    // A null reason and an empty one must give the same text, without a trailing colon. The third
    // case shows the colon and the reason being appended.
    const Case cases[] = {
        { "Engine", "openWebsite", nullptr, "Engine.openWebsite is not available in this build" },
        { "Engine", "openWebsite", "", "Engine.openWebsite is not available in this build" },
        { "Server", "callWithGET", "a network layer", "Server.callWithGET is not available in this build: a network layer" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (getUnavailableMethodText (c.className, c.method, c.reason), c.expected);

        // Stays empty if nothing is thrown, so the comparison after the catch also proves that the
        // error was raised. An exception of another type is not caught here and fails the test.
        juce::String raised;

        try
        {
            raiseUnavailableMethod (c.className, c.method, c.reason);
        }
        catch (const juce::String& text)
        {
            raised = text;
        }

        EXPECT_EQ (raised, c.expected);
    }
}

TEST (ApiObjectCalls, WrappersConvertArgumentsAndResults)
{
    ApiTreeFixture f;
    // Engine.getSampleRate() reports this rate in the cases below.
    f.tree.root->prepareToPlay (44100.0, 512);

    struct Case
    {
        const char* expression;
        // The type name, then a space and the value as text, so int 2 and double 2 count as
        // different results. An undefined or void result has the type name alone.
        const char* expected;
    };

    // Some results need working out. Macro numbers run from 1 to 8, and 0 and 9 give the text
    // Undefined instead of an error. The resolution case packs two elements into one number: 1024
    // * 10000 + 768 = 10240768. Colour functions return a signed 32-bit int, so white with alpha
    // 128 is 0x80ffffff, read as -2130706433, and opaque red, 0xffff0000, is -65536.
    const Case cases[] = {
        { "Engine.getMidiNoteName(\"60\")", "string C3" },       // a text number is read as a number
        { "Engine.getMidiNoteName(\"abc\")", "string C-2" },     // a text without a number is 0
        { "Engine.getMidiNoteName(60.9)", "string C3" },         // truncated toward zero
        { "Engine.getMidiNoteName(true)", "string C#-2" },       // true is 1
        { "Engine.getMidiNoteName(undefined)", "string C-2" },   // undefined is 0
        { "Engine.getSampleRate()", "double 44100" },
        { "Engine.getNumPluginChannels()", "int 2" },
        { "Engine.isPlugin()", "bool true" },
        { "Engine.isQUOR()", "bool false" },
        { "Engine.getOS()", "string LINUX" },
        { "Engine.getSettingsWindowObject()", "void" },         // void, unlike quit()
        { "Engine.quit()", "undefined" },
        { "Engine.allNotesOff()", "undefined" },
        { "Engine.getLorisManager()", "void" },
        { "Engine.getWavetableList()", "void" },
        { "Engine.getDeviceType()", "string Desktop" },
        { "Engine.getMacroName(0)", "string Undefined" },
        { "Engine.getMacroName(9)", "string Undefined" },
        { "Engine.getMacroName(1)", "string Macro 1" },          // the root chain's first macro, never renamed
        { "Engine.getMacroName(8)", "string Macro 8" },
        { "Engine.getControlRateDownsamplingFactor()", "double 1" },
        { "Engine.getProjectInfo().EncryptionKey", "string " },
        { "Engine.getProjectInfo().ProjectName", "string KLV ORVO VIVA" },
        { "Engine.getProjectInfo().Company", "string KELVOR" },
        { "Engine.getProjectInfo().QUORBuild", "string 4.1.0" },
        { "Engine.getName()", "string KLV ORVO VIVA" },
        { "Engine.getVersion()", "string 1.0.0" },
        { "Engine.getSystemStats().OperatingSystem64Bit", "bool true" },
        { "Engine.getSystemStats().NumCpus > 0", "bool true" },
        { "Engine.getSystemStats().UserLanguage.length > 0", "bool true" },
        { "Engine.getDeviceResolution()[2] * 10000 + Engine.getDeviceResolution()[3]", "int64 10240768" },
        { "Engine.getMidiNoteFromName(\"C3\")", "int 60" },
        { "Engine.doubleToString(3.14159, 2)", "string 3.14" },
        { "Engine.intToHexString(-16)", "string fffffff0" },
        { "Engine.matchesRegex(\"abc\", \"^b\")", "bool false" },
        { "Engine.sortWithFunction(5, function(a, b) { return a - b; })", "bool false" },
        { "Engine.sortWithFunction([3], 7)", "bool false" },
        { "Engine.getFilterModeList().Peak", "int 4" },
        { "Message.getNoteNumber()", "int -1" },                 // no event set
        { "Message.isArtificial()", "bool false" },
        { "Threads.toString(Threads.Audio)", "string Audio Thread" },
        { "Threads.getLockerThread(99)", "int 6" },              // out-of-range lock type: Free
        { "Server.isEmailAddress(\"a@b.com\")", "bool true" },
        { "Server.isEmailAddress(\"@b.com\")", "bool false" },
        { "FileSystem.descriptionOfSizeInBytes(2048)", "string 2.0 KB" },
        { "Colours.withAlpha(Colours.white, 0.5)", "int -2130706433" },  // 127.5 rounds to 128
        { "Colours.fromVec4([1.0, 0.0, 0.0, 1.0])", "int -65536" },
        { "Colours.fromVec4([2.0, -1.0, 0.0, 0.0])", "int 16646400" },  // bytes wrap: 254, 1
        { "Colours.fromVec4(5)", "int 0" },
        { "Date.ISO8601ToMilliseconds(\"1970-01-01T00:00:01.000Z\")", "int64 1000" },
        { "Date.ISO8601ToMilliseconds(\"nonsense\")", "int64 0" },
    };

    for (const auto& c : cases)
    {
        // Ends the test on a failure, because r could still hold the value of the case before and
        // the next check would then report a misleading difference.
        ASSERT_EQ (f.run (juce::String ("var r = ") + c.expression + ";"), "") << c.expression;
        EXPECT_EQ (script_test::describe (f.eval ("r")), juce::String (c.expected)) << c.expression;
    }

    // Writing to the returned object raises no error, but the next call must not show the change.
    // One shared object handed to every caller would fail here.
    EXPECT_EQ (f.run ("var r = Engine.getProjectInfo(); r.Company = \"x\";"), "");
    EXPECT_EQ (script_test::describe (f.eval ("Engine.getProjectInfo().Company")), "string KELVOR");
}

/** Console expressions have no effect in this script dialect, so the assertions are called
    through their wrappers, as the engine would: a failed one returns normally and writes its
    text (with the value's type name) to the console; a passing one writes nothing. */
TEST (ApiObjectCalls, ConsoleAssertionsReportTheirTextAndReturn)
{
    ApiTreeFixture f;
    ScriptingApi::Console console (f.script);

    // Folds each outcome into one string, so that a single table can cover them: a method not
    // found, an unexpected result, a thrown error or the text written to the console.
    auto call = [&console] (const char* name, std::initializer_list<juce::var> args) -> juce::String
    {
        // Both are filled by findFunction. A slot is an index within the table of one argument
        // count, so a case must pass as many values as its method is registered with.
        int slot = -1, numArgs = -1;

        if (! console.findFunction (name, slot, numArgs))
            return "missing";

        juce::Array<juce::var> values (args);
        // A new capture for each call keeps the lines of one case out of the text of the next.
        script_test::LogCapture log;

        try
        {
            if (! console.callFunction (slot, values.begin(), values.size()).isUndefined())
                return "a result";
        }
        catch (const juce::String& message)
        {
            return "thrown: " + message;
        }

        // Several lines are joined with a bar, so a message written twice would not match. The
        // prefix of error lines is removed, which lets the cases hold the plain text.
        return log.lines.joinIntoString ("|").replace (ScriptingObject::errorLogPrefix, "");
    };

    // The argument lists refer to arrays that live as long as the table, because it is
    // brace-initialised in place. Copying a Case copies the reference, not the values.
    struct Case { const char* name; std::initializer_list<juce::var> args; juce::String text; };
    // The number limits are those of single precision. 1e39 lies above the largest float of about
    // 3.4e38, and 1e-39 below the smallest normal one of about 1.18e-38. The message still shows
    // the value as it was passed, so the expected text is formatted by juce::var as well.
    const Case cases[] = {
        { "assertTrue", { 0 }, "Assertion failure: condition is false" },
        { "assertEqual", { 1, 2 }, "Assertion failure: values are unequal" },
        { "assertIsDefined", { juce::var::undefined() }, "Assertion failure: value is undefined" },
        { "assertIsDefined", { juce::var() }, "Assertion failure: value is undefined" },
        { "assertIsObjectOrArray", { 3 }, "Assertion failure: value is not object or array. Type: number" },
        { "assertIsObjectOrArray", { "3" }, "Assertion failure: value is not object or array. Type: string" },
        { "assertIsObjectOrArray", { juce::var() }, "Assertion failure: value is not object or array. Type: void" },
        { "assertIsObjectOrArray", { juce::var::undefined() }, "Assertion failure: value is not object or array. Type: undefined" },
        { "assertLegalNumber", { "x" }, "Assertion failure: value is not a number. Type: string Value: x" },
        { "assertLegalNumber", { 1e39 }, "Assertion failure: value is not a legal number. Value: " + juce::var (1e39).toString() },
        { "assertLegalNumber", { 1e-39 }, "Assertion failure: value is not a legal number. Value: " + juce::var (1e-39).toString() },
        { "assertNoString", { "oops" }, "Assertion failure: oops" },
        // Passing checks say nothing.
        { "assertTrue", { 1 }, "" },
        { "assertEqual", { 1, "1" }, "" },
        { "assertIsDefined", { 0 }, "" },
        { "assertLegalNumber", { 0.5 }, "" },
        { "assertLegalNumber", { 1e-50 }, "" }, // 0 in single precision
        { "assertIsObjectOrArray", { juce::Array<juce::var>() }, "" },
        { "print", { "text" }, "" },
        { "stopBenchmark", {}, "" },
        { "blink", {}, "" },
        { "breakInDebugger", {}, "" },
        { "stop", { false }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (call (c.name, c.args), c.text) << c.name;

    // A value of a function type names itself so.
    EXPECT_STREQ (ScriptingApi::Console::getTypeName (f.eval ("function() {}")), "function");
    // The var holds the only reference, so the new object is freed with it at the end of the
    // statement.
    EXPECT_STREQ (ScriptingApi::Console::getTypeName (juce::var (new juce::DynamicObject())), "object");
}

TEST (ApiObjectCalls, AllNotesOffCallsTheScriptFunction)
{
    ApiTreeFixture f;
    f.objects.message->onAllNotesOff(); // nothing set yet

    ASSERT_EQ (f.run ("var count = 0; Message.setAllNotesOffCallback(function() { count = count + 1; });"), "");
    // Called twice to show that the function stays set after its first run.
    f.objects.message->onAllNotesOff();
    f.objects.message->onAllNotesOff();
    EXPECT_EQ ((int) f.eval ("count"), 2);
}

TEST (ApiObjectCalls, MessageReadsAndWritesTheCurrentEvent)
{
    ApiTreeFixture f;
    QuorEvent e (QuorEvent::Type::NoteOn, 60, 100, 1);
    // The message object works on e itself, not on a copy: the values written by the script are
    // read back from e below, so e has to stay alive while the script runs.
    f.objects.message->setCurrentEvent (e);

    // The order of the statements matters: n is read before the note number changes, and v after
    // the velocity was written.
    ASSERT_EQ (f.run ("var n = Message.getNoteNumber(); Message.setVelocity(300); Message.setGain(99); "
                      "Message.setNoteNumber(200); var v = Message.getVelocity();"), "");
    EXPECT_EQ ((int) f.eval ("n"), 60);
    EXPECT_EQ (e.getVelocity(), 300 & 0xff); // low 8 bits
    EXPECT_EQ (e.getGain(), 36);              // limited to -100 ... 36
    EXPECT_EQ (e.getNoteNumber(), 127);       // 200 capped at 127
    // The script reads back the reduced value too: 300 - 256 = 44.
    EXPECT_EQ ((int) f.eval ("v"), 44);

    // The controller value sits where a note has its velocity, which is why getVelocity() gives 90
    // below.
    const QuorEvent cc (QuorEvent::Type::Controller, 64, 90, 1);
    f.objects.message->setCurrentEventReadOnly (cc);
    // The setter must not raise an error on a read-only event, otherwise the script would stop
    // before c is set.
    EXPECT_EQ (f.run ("Message.setVelocity(1); var c = Message.getControllerValue();"), "");
    EXPECT_EQ ((int) f.eval ("c"), 90);
    EXPECT_EQ (cc.getVelocity(), 90); // read-only: the setter changed nothing
}

} // namespace
} // namespace quor::api_test
