// The expansion objects a script makes: Engine.getExpansionList and createExpansionHandler with
// the product's type "Disabled" and with "FilesOnly", the "Expansion" references, and the error
// function that hears the handler's messages; FileSystem's expansion folder and its pool references.
#include "ScriptObjectFixture.h"

#include "core/main_controller/FrontendHandler.h"
#include "expansions/ExpansionHandler.h"
#include "scripting/api_objects/ScriptExpansionHandler.h"
#include "quor_test/TemporaryAppData.h"

namespace quor::script_processor_test
{
namespace
{

// Tests here start with onExpansionError already compiled and with a temporary application data
// folder. The base fixture is constructed before appData and destroyed after it.
struct ExpansionScriptFixture : public ScriptObjectFixture
{
    /** The script defines its inline error function while it compiles. */
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a parse or compile error
        // shows up here and not as a missing hit later.
        ASSERT_TRUE (p.parseSnippetsFromString (makeScript (
            "inline function onExpansionError(message, isCritical) { Test.hit(\"err\", [message, isCritical]); }\n")))
            << p.getLastParseError();
        ASSERT_TRUE (compileAndWait (p).r.wasOk());
    }

    // Looks the handler up on each call and dereferences it at once, so mc must have one. The
    // script's handler objects act on this same handler, which lets a test change state on one
    // side and check it on the other.
    ExpansionHandler& handler() { return *ExpansionHandler::getFrom (&mc); }

    // Writes a pack to disk and nothing more, so tests follow it with scanExpansionFolder or
    // refreshExpansions. createDirectory also makes missing parents, so the pack's own folder
    // exists before the XML is written into it. The name goes into the attribute unescaped and
    // must not hold a quote, an ampersand or a less-than sign.
    juce::File makePack (const juce::String& folder, const juce::String& name)
    {
        auto f = handler().getExpansionFolder().getChildFile (folder);
        f.getChildFile ("Images").createDirectory();
        f.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"" + name + "\" Tags=\"t\"/>");
        return f;
    }

    // Returns the text of the waiting console lines. Tests also call it just to discard older
    // lines, so that a later check sees what the step under test printed.
    juce::StringArray drainConsole()
    {
        juce::StringArray lines;
        mc.getConsoleHandler().drainConsole ([&lines] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
        return lines;
    }

    test::TemporaryAppData appData;
};

TEST_F (ExpansionScriptFixture, TheProductsDisabledHandlerGivesScriptsNoExpansions)
{
    handler().applyProjectExpansionType ("Disabled");
    // The pack really exists on disk, so the empty results below come from the handler's type and
    // not from an empty folder.
    makePack ("a", "A");
    handler().scanExpansionFolder();

    EXPECT_EQ (eval ("Engine.getExpansionList().length"), juce::var (0));
    EXPECT_EQ (eval ("Engine.setCurrentExpansion(\"A\")"), juce::var (false));

    ASSERT_TRUE (run ("const var eh = Engine.createExpansionHandler();").wasOk());
    // One array gathers four answers for a single comparison: 0 entries, two lookups that give
    // undefined and a refresh that reports false.
    EXPECT_EQ (eval ("[eh.getExpansionList().length, eh.getExpansion(\"A\") == undefined, eh.getCurrentExpansion() == undefined, eh.refreshExpansions()]"),
               juce::var (juce::Array<juce::var> { 0, true, true, false }));
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);
}

TEST_F (ExpansionScriptFixture, FilesOnlyExpansionsAreListedAndMadeCurrentByName)
{
    handler().applyProjectExpansionType ("FilesOnly");
    // Beta is written first, yet the list is expected as Alpha, Beta. The folder names differ from
    // the expansion names, so the checks below can tell which of the two a reference uses.
    const auto b = makePack ("b-folder", "Beta");
    makePack ("a-folder", "Alpha");
    b.getChildFile ("Images/sub").createDirectory();
    b.getChildFile ("Images/sub/x.png").replaceWithText ("png");
    b.getChildFile ("Images/a.png").replaceWithText ("png");

    ASSERT_TRUE (run ("const var eh = Engine.createExpansionHandler();").wasOk());
    EXPECT_EQ (eval ("eh.refreshExpansions()"), juce::var (true));

    EXPECT_EQ (eval ("Engine.getExpansionList().map(function(e) { return e.getProperties().Name; })"),
               juce::var (juce::Array<juce::var> { juce::var ("Alpha"), juce::var ("Beta") }));

    ASSERT_TRUE (run ("const var beta = eh.getExpansion(\"Beta\");").wasOk());
    // The wildcard carries the Name from the XML, not the folder name b-folder.
    EXPECT_EQ (eval ("beta.getWildcardReference(\"a.png\")"), juce::var ("{EXP::Beta}a.png"));
    // Entries are relative to Images and include subfolders: Images/sub/x.png becomes
    // {EXP::Beta}sub/x.png. The files hold plain text, so being listed does not depend on being a
    // decodable image.
    EXPECT_EQ (eval ("beta.getImageList()"), juce::var (juce::Array<juce::var> { juce::var ("{EXP::Beta}a.png"), juce::var ("{EXP::Beta}sub/x.png") }));
    EXPECT_EQ (eval ("beta.getExpansionType()"), juce::var (0));
    EXPECT_EQ (eval ("beta.getProperties().Tags"), juce::var ("t"));
    EXPECT_EQ (eval ("beta.getRootFolder().toString(0)"), juce::var (b.getFullPathName()));

    // Engine and eh work on one shared current expansion: set through Engine, it is then read back
    // from the native handler and through eh.
    EXPECT_EQ (eval ("Engine.setCurrentExpansion(\"Beta\")"), juce::var (true));
    ASSERT_NE (handler().getCurrentExpansion(), nullptr);
    EXPECT_EQ (handler().getCurrentExpansion()->getName(), "Beta");
    EXPECT_EQ (eval ("eh.getCurrentExpansion().getProperties().Name"), juce::var ("Beta"));

    // An unknown name does more than return false: it also clears the current expansion, so Beta
    // is no longer current in the next check.
    EXPECT_EQ (eval ("eh.setCurrentExpansion(\"Nobody\")"), juce::var (false));
    EXPECT_EQ (handler().getCurrentExpansion(), nullptr);
    EXPECT_EQ (eval ("Engine.setCurrentExpansion(\"\")"), juce::var (false)) << "nothing was current";
}

TEST_F (ExpansionScriptFixture, TheErrorFunctionHearsEveryMessageWithItsCriticalFlag)
{
    handler().applyProjectExpansionType ("FilesOnly");

    const auto defined = run ("const var eh = Engine.createExpansionHandler(); eh.setErrorFunction(onExpansionError);");
    ASSERT_TRUE (defined.wasOk()) << defined.getErrorMessage();

    // Earlier hits must go, so that indexes 0 and 1 below are the two messages in the order they
    // were sent.
    clearHits();
    handler().setErrorMessage ("install failed", true);
    handler().setErrorMessage ("just so you know", false);
    // The error function runs on the script thread, so its hits have to be waited for before they
    // are read.
    ASSERT_TRUE (waitForHits ("err", 2));
    const auto hits = p.hitsNamed ("err");
    EXPECT_EQ (hits[0].value, juce::var (juce::Array<juce::var> { juce::var ("install failed"), true }));
    EXPECT_EQ (hits[1].value, juce::var (juce::Array<juce::var> { juce::var ("just so you know"), false }));
    EXPECT_EQ (hits[0].threadName, "Javascript Thread");

    // Values that cannot be called are refused with a console line; the function stays.
    drainConsole();

    // A refused value is not a script error: run has to succeed for the number, the text, the
    // object and undefined alike.
    for (auto* bad : { "eh.setErrorFunction(5);", "eh.setErrorFunction(\"text\");", "eh.setErrorFunction({});", "eh.setErrorFunction(undefined);" })
        EXPECT_TRUE (run (bad).wasOk()) << bad;

    EXPECT_EQ (drainConsole().joinIntoString ("\n").indexOf ("not a function") >= 0, true);
    clearHits();
    handler().setErrorMessage ("still heard", false);
    ASSERT_TRUE (waitForHits ("err", 1));
}

TEST_F (ExpansionScriptFixture, SetErrorMessageReachesOnlyTheHandlersOwnFunction)
{
    handler().applyProjectExpansionType ("FilesOnly");

    struct NativeListener : public ExpansionHandler::Listener
    {
        void messageReported (const juce::String& m, bool) override { messages.add (m); }
        juce::StringArray messages;
    } native;

    // Registered before the script runs, so a script message that reached native listeners too
    // would be in messages by the final check.
    handler().addListener (&native);

    ASSERT_TRUE (run ("const var first = Engine.createExpansionHandler();"
                      "const var second = Engine.createExpansionHandler();"
                      "first.setErrorFunction(function(m, c) { Test.hit(\"first\", [m, c]); });"
                      "second.setErrorFunction(function(m, c) { Test.hit(\"second\", [m, c]); });"
                      "first.setErrorMessage(\"from the script\");"
                      "Test.hit(\"marker\", 0);").wasOk());

    ASSERT_TRUE (waitForHits ("first", 1));
    // The script passes just a text to setErrorMessage, and its function then hears false as the
    // critical flag.
    EXPECT_EQ (p.hitsNamed ("first")[0].value, juce::var (juce::Array<juce::var> { juce::var ("from the script"), false }));

    // A native message reaches both: the second handler was listening all along.
    handler().setErrorMessage ("native", false);
    ASSERT_TRUE (waitForHits ("second", 1));
    // The first hit of second is the native message. Had the script's own message reached this
    // handler, it would have come earlier and be at index 0.
    EXPECT_EQ (p.hitsNamed ("second")[0].value, juce::var (juce::Array<juce::var> { juce::var ("native"), false }));
    EXPECT_EQ (native.messages, juce::StringArray ("native")) << "the script's own message stays with its handler";
    handler().removeListener (&native);
}

TEST_F (ExpansionScriptFixture, TheObjectsCarryTheirTypeNames)
{
    handler().applyProjectExpansionType ("FilesOnly");
    makePack ("a", "A");
    handler().scanExpansionFolder();

    // The var keeps a reference to the object, so the raw pointer taken from it stays valid for
    // the checks.
    const auto eh = eval ("Engine.createExpansionHandler()");
    auto* h = dynamic_cast<ScriptExpansionHandler*> (eh.getObject());
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->getObjectName().toString(), "ExpansionHandler");

    const auto e = eval ("Engine.getExpansionList()[0]");
    auto* r = dynamic_cast<ScriptExpansionReference*> (e.getObject());
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->getObjectName().toString(), "Expansion");
    EXPECT_TRUE (r->targetExists());
}

TEST_F (ExpansionScriptFixture, FileSystemFindsTheExpansionFolderAndReadsPoolReferences)
{
    handler().applyProjectExpansionType ("FilesOnly");
    const auto beta = makePack ("b", "Beta");
    handler().scanExpansionFolder();

    EXPECT_EQ (eval ("FileSystem.getFolder(FileSystem.Expansions).toString(0)"), juce::var (handler().getExpansionFolder().getFullPathName()));

    const auto path = [] (const juce::File& f) { return juce::var (f.getFullPathName()); };
    // A void var stands for "no file". JUCE treats void and undefined as equal, so it matches the
    // undefined that the script returns.
    const juce::var none;
    // This is just a path; the test never writes the file. The rows check how references are
    // resolved, not whether an audio file exists.
    const auto outside = appData.getFolder().getChildFile ("outside.wav");

    // The location is script source that is pasted into the call, so the constant is looked up by
    // the script itself.
    struct Row
    {
        juce::String reference;
        const char* location;
        juce::var expected;
    };

    // For an expansion the location picks the subfolder: UserPresets turns
    // {EXP::Beta}Bank/x.preset into UserPresets/Bank/x.preset in Beta's folder. {AUDIO_FILES}
    // names its own folder, so it wins over the UserPresets location. A path that climbs out is
    // refused: a/../../x.wav enters a, leaves it, then goes one level above the sample folder. A
    // "~" counts as leading even after "./", but in a/~/loop.wav it is an ordinary folder name.
    const Row rows[] = {
        { "{EXP::Beta}a.wav", "FileSystem.AudioFiles", path (beta.getChildFile ("AudioFiles/a.wav")) },
        { "{EXP::Beta}Bank/x.preset", "FileSystem.UserPresets", path (beta.getChildFile ("UserPresets/Bank/x.preset")) },
        { "{EXP::Nobody}a.wav", "FileSystem.AudioFiles", none },
        { "{EXP::Beta}../../outside.wav", "FileSystem.AudioFiles", none },
        { "{EXP::Beta}/etc/passwd", "FileSystem.AudioFiles", none },
        // A leading "~" would be a home folder to JUCE: refused like "..".
        { "{PROJECT_FOLDER}~root/.bashrc", "FileSystem.AudioFiles", none },
        { "{EXP::Beta}~/a.wav", "FileSystem.AudioFiles", none },
        { "{AUDIO_FILES}./~/a.wav", "FileSystem.AudioFiles", none },
        { "{SAMPLE_FOLDER}a/../../x.wav", "FileSystem.Samples", none },
        { "{PROJECT_FOLDER}a/~/loop.wav", "FileSystem.AudioFiles", path (FrontendHandler::getAudioFilesFolder().getChildFile ("a/~/loop.wav")) },
        { "{PROJECT_FOLDER}loop.wav", "FileSystem.AudioFiles", path (FrontendHandler::getAudioFilesFolder().getChildFile ("loop.wav")) },
        { "{AUDIO_FILES}loop.wav", "FileSystem.UserPresets", path (FrontendHandler::getAudioFilesFolder().getChildFile ("loop.wav")) },
        { "not a reference", "FileSystem.AudioFiles", none },
        { "", "FileSystem.AudioFiles", none },
        // An absolute path is taken as it is; inside an expansion it is that expansion's file.
        { outside.getFullPathName(), "FileSystem.AudioFiles", path (outside) },
        { beta.getChildFile ("AudioFiles/in.wav").getFullPathName(), "FileSystem.AudioFiles", path (beta.getChildFile ("AudioFiles/in.wav")) },
        // Without a folder kind the project's wildcard names no folder.
        { "{PROJECT_FOLDER}loop.wav", "FileSystem.Expansions", none },
    };

    for (const auto& row : rows)
    {
        // JSON text doubles as a script string literal: it adds the quotes and escapes
        // backslashes, which also makes the empty reference a valid argument.
        const auto js = juce::JSON::toString (juce::var (row.reference));
        const auto call = "FileSystem.fromReferenceString(" + js + ", " + row.location + ")";
        // The wrapper function calls fromReferenceString once and keeps undefined as it is,
        // because toString can be called on a file but not on undefined.
        const auto result = eval ("(function() { var f = " + call + "; return f == undefined ? undefined : f.toString(0); })()");
        EXPECT_EQ (result, row.expected) << call;
    }

    // Wrong locations are soft errors for the console; the script goes on.
    drainConsole();
    EXPECT_TRUE (eval ("FileSystem.fromReferenceString(\"{EXP::Beta}a.wav\", FileSystem.Expansions) == undefined").equals (true));
    EXPECT_TRUE (eval ("FileSystem.fromReferenceString(\"{EXP::Beta}a.wav\", 77) == undefined").equals (true));
    EXPECT_TRUE (eval ("FileSystem.fromReferenceString(\"{EXP::Beta}a.wav\", \"AudioFiles\") == undefined").equals (true));
    juce::StringArray lines;
    // Lines are added up over the polls, since each drain may return just a part of them. The
    // checks below need the earlier errors as well as the one that ends the wait.
    ASSERT_TRUE (test::pumpUntil ([&] { lines.addArray (drainConsole()); return lines.joinIntoString ("\n").contains ("You need"); }, 5000))
        << lines.joinIntoString ("\n");
    const auto errors = lines.joinIntoString ("\n");
    EXPECT_TRUE (errors.contains ("\"Expansions\" is not a valid locationType")) << errors;
    EXPECT_TRUE (errors.contains ("\"\" is not a valid locationType")) << errors;
    EXPECT_TRUE (errors.contains ("You need to pass in a constant from FileSystem (eg. FileSystem.AudioFiles) as locationType)")) << errors;
}

} // namespace
} // namespace quor::script_processor_test
