// Includes that close a cycle: a script included again while its own include is still being
// parsed (itself, or A includes B includes A) ends at once with an error located at the include
// that closes the cycle, for embedded scripts and files alike and for every way a script's text
// reaches the parser; an outermost script known by a name closes a cycle when it is included
// by that name. Repeats one after the other and long chains without a cycle keep their
// behaviour, and a chain without a cycle that is too deep still meets the nesting limit.

#include "ScriptProcessorTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/SmallStackThread.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace
{
using namespace quor;
using namespace quor::script_processor_test;

/** The scripts of one case: embedded ones (handed to the script compile broadcaster, or to an
    engine's owner) by name, files in a fresh folder. In texts, "{F}" stands for that folder's
    path with a trailing separator. */
struct Scripts
{
    Scripts() : folder (test::createUniqueTemporaryFolder ("quor_include_cycle")) {}
    ~Scripts() { folder.deleteRecursively(); }

    juce::String expand (const juce::String& text) const
    {
        return text.replace ("{F}", folder.getFullPathName() + juce::File::getSeparatorString());
    }

    void add (const juce::String& name, const juce::String& text, bool isFile)
    {
        if (isFile)
            EXPECT_TRUE (folder.getChildFile (name).replaceWithText (expand (text))) << name;
        else
            embedded.set (name, expand (text));

        hasEmbedded = hasEmbedded || ! isFile;
    }

    /** The name a located error gives for the script: a file's full path, an embedded name. */
    juce::String locationName (const juce::String& name) const
    {
        return folder.getChildFile (name).existsAsFile() ? folder.getChildFile (name).getFullPathName() : name;
    }

    juce::ValueTree toExternalScripts() const
    {
        juce::ValueTree scripts ("ExternalScripts");

        for (const auto& name : embedded.getAllKeys())
            scripts.appendChild (juce::ValueTree ("Script", { { "FileName", name }, { "Content", embedded[name] } }), nullptr);

        return scripts;
    }

    juce::File folder;
    juce::StringPairArray embedded;
    bool hasEmbedded = false;
};

/** An engine owner that knows only the embedded scripts; it takes every lock at once. */
struct EmbeddedScriptOwner : public ScriptEngineOwner
{
    explicit EmbeddedScriptOwner (const juce::StringPairArray& s) : scripts (s) {}

    bool isLockHeldByCurrentThread (LockType) const override { return true; }
    juce::Result enterLock (LockType) override { return juce::Result::ok(); }
    void exitLock (LockType) override {}
    void wakeScriptThreadPool() override {}
    void setDispatchSourcesDeferred (const juce::StringArray&, bool) override {}

    juce::Result getEmbeddedScript (const juce::String& name, juce::String& text) const override
    {
        text = scripts[name];
        return scripts.containsKey (name) ? juce::Result::ok() : juce::Result::fail ("not found");
    }

    juce::StringPairArray scripts;
};

/** What one run of a main text gave: the located error ("" for none), the entries of the
    included-file list when the run ended (-1 where the caller does not show them) and the
    value of the case's result variable. */
struct Outcome
{
    juce::String error;
    int numIncluded = -1;
    juce::var value;
};

juce::var propertyOf (QuorJavascriptEngine* engine, const juce::String& name)
{
    return engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();
}

/** Every way a script's text reaches the include code. */
struct Caller
{
    const char* name;
    bool readsEmbeddedScripts;
    Outcome (*run) (const Scripts&, const juce::String& mainText, const juce::String& resultName);
};

Outcome compileInAScriptProcessor (const Scripts& s, const juce::String& mainText, const juce::String& resultName)
{
    MainController mc;
    mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (s.toExternalScripts());
    TestScriptProcessor p (&mc);
    p.setScript (makeScript (s.expand (mainText)));

    const auto r = compileAndWait (p);
    auto* engine = p.getScriptEngine();
    return { r.r.getErrorMessage().trimEnd(), engine != nullptr ? engine->getNumIncludedFiles() : -1, propertyOf (engine, resultName) };
}

Outcome runInAnOwnedEngine (const Scripts& s, const juce::String& mainText, const juce::String& resultName)
{
    EmbeddedScriptOwner owner (s.embedded);
    QuorJavascriptEngine engine (&owner);
    const auto r = engine.executeWithLocation (s.expand (mainText), true, "onInit");
    return { r.getErrorMessage().trimEnd(), engine.getNumIncludedFiles(), propertyOf (&engine, resultName) };
}

// exec() parses its text while the script runs, without the declaration pre-pass.
Outcome runThroughExec (const Scripts& s, const juce::String& mainText, const juce::String& resultName)
{
    EmbeddedScriptOwner owner (s.embedded);
    QuorJavascriptEngine engine (&owner);
    engine.getRootObject()->setProperty ("execText", s.expand (mainText));
    const auto r = engine.executeWithLocation ("exec(execText);", false, "onInit");
    return { r.getErrorMessage().trimEnd(), engine.getNumIncludedFiles(), propertyOf (&engine, resultName) };
}

// The command-line runner: it has no embedded scripts.
Outcome runInTheRunner (const Scripts& s, const juce::String& mainText, const juce::String& resultName)
{
    const auto script = s.folder.getChildFile ("main_run.js");
    auto text = s.expand (mainText);

    if (resultName.isNotEmpty())
        text << "\nprint(" << resultName << ");\n";

    EXPECT_TRUE (script.replaceWithText (text));

    juce::String output;
    const auto exitCode = test::runProgram ({ QUOR_SCRIPT_RUNNER, script.getFullPathName() }, &output, 120000);
    output = output.trim();

    if (exitCode == 0)
        return { {}, -1, output.fromLastOccurrenceOf ("\n", false, false) };

    return { output.fromLastOccurrenceOf ("\n", false, false), -1, {} };
}

const Caller callers[] = {
    { "a script processor's compile", true, compileInAScriptProcessor },
    { "an engine run by its owner", true, runInAnOwnedEngine },
    { "exec() in a running script", true, runThroughExec },
    { "the command-line runner", false, runInTheRunner },
};

struct Script
{
    const char* name;
    const char* text;
    bool isFile;
};

struct Case
{
    const char* what;
    std::vector<Script> scripts;
    const char* mainText;
    const char* closer;  // the script whose include closes the cycle; null when the run succeeds
    int line;            // the line of that include
    const char* cycle;   // the cycle as the message names it
    int numIncluded;     // entries in the included-file list when the run ends
    const char* resultName;
    int resultValue;     // what resultName holds after a run that succeeds
};

// A counter that each parse of a script's text raises.
#define QUOR_COUNT "var count = (typeof count == \"undefined\") ? 1 : count + 1;\n"

std::vector<Case> cycleCases()
{
    std::vector<Case> cases = {
        { "an embedded script that includes itself",
          { { "Self.js", "var n = 1;\ninclude(\"Self.js\");\n", false } },
          "include(\"Self.js\");\n", "Self.js", 2, "Self.js -> Self.js", 1, nullptr, 0 },

        { "embedded A includes B includes A",
          { { "A.js", "var a = 1;\ninclude(\"B.js\");\n", false }, { "B.js", "var b = 1;\n\ninclude(\"A.js\");\n", false } },
          "include(\"A.js\");\n", "B.js", 3, "A.js -> B.js -> A.js", 2, nullptr, 0 },

        { "a file that includes itself",
          { { "Self.js", "var n = 1;\ninclude(\"{F}Self.js\");\n", true } },
          "include(\"{F}Self.js\");\n", "Self.js", 2, "Self.js -> Self.js", 1, nullptr, 0 },

        { "file A includes file B includes file A",
          { { "A.js", "include(\"{F}B.js\");\n", true }, { "B.js", "var b = 1;\ninclude(\"{F}A.js\");\n", true } },
          "include(\"{F}A.js\");\n", "B.js", 2, "A.js -> B.js -> A.js", 2, nullptr, 0 },

        { "a cycle of a file and an embedded script below a first include",
          { { "Top.js", "include(\"{F}F.js\");\n", false }, { "F.js", "include(\"E.js\");\n", true },
            { "E.js", "var e = 1;\n\n\ninclude(\"{F}F.js\");\n", false } },
          "include(\"Top.js\");\n", "E.js", 4, "F.js -> E.js -> F.js", 3, nullptr, 0 },

        { "a file included twice in a row is read once",
          { { "Twice.js", QUOR_COUNT, true } },
          "include(\"{F}Twice.js\");\ninclude(\"{F}Twice.js\");\n", nullptr, 0, "", 1, "count", 1 },

        { "an embedded script included twice in a row runs twice",
          { { "Twice.js", QUOR_COUNT, false } },
          "include(\"Twice.js\");\ninclude(\"Twice.js\");\n", nullptr, 0, "", 2, "count", 2 },

        { "two files that include a third (no cycle)",
          { { "A.js", "include(\"{F}C.js\");\n", true }, { "B.js", "include(\"{F}C.js\");\n", true }, { "C.js", QUOR_COUNT, true } },
          "include(\"{F}A.js\");\ninclude(\"{F}B.js\");\n", nullptr, 0, "", 3, "count", 1 },
    };

    // A chain of 200 files, each including the next: every one is parsed.
    Case chain { "a chain of 200 files", {}, "include(\"{F}L0.js\");\n", nullptr, 0, "", 200, "count", 200 };
    static juce::StringArray chainTexts, chainNames;
    chainTexts.clear();
    chainNames.clear();

    for (int i = 0; i < 200; ++i)
    {
        chainNames.add ("L" + juce::String (i) + ".js");
        chainTexts.add (juce::String (QUOR_COUNT) + (i < 199 ? "include(\"{F}L" + juce::String (i + 1) + ".js\");\n" : juce::String()));
    }

    for (int i = 0; i < 200; ++i)
        chain.scripts.push_back ({ chainNames[i].toRawUTF8(), chainTexts[i].toRawUTF8(), true });

    cases.push_back (chain);
    return cases;
}

bool usesEmbeddedScripts (const Case& c)
{
    for (const auto& script : c.scripts)
        if (! script.isFile)
            return true;

    return false;
}

juce::String cycleNames (const Scripts& s, const juce::String& cycle)
{
    juce::StringArray names;
    names.addTokens (cycle, " ", {});
    names.removeString ("->");

    for (auto& name : names)
        name = s.locationName (name).fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);

    return names.joinIntoString (" -> ");
}

TEST (ScriptIncludeCycles, EveryCallerEndsACycleAtOnceAtTheIncludeThatClosesIt)
{
    for (const auto& caller : callers)
    {
        for (const auto& c : cycleCases())
        {
            if (usesEmbeddedScripts (c) && ! caller.readsEmbeddedScripts)
                continue;

            SCOPED_TRACE (juce::String (caller.name) + ": " + c.what);
            Scripts scripts;

            for (const auto& script : c.scripts)
                scripts.add (script.name, script.text, script.isFile);

            const auto outcome = caller.run (scripts, c.mainText, c.resultName != nullptr ? c.resultName : "");

            if (c.closer == nullptr)
            {
                EXPECT_EQ (outcome.error, "");
                EXPECT_EQ (outcome.value.toString(), juce::String (c.resultValue));
            }
            else
            {
                // Located at the include in the script that closes the cycle, naming the cycle.
                const auto location = scripts.locationName (c.closer) + " (" + juce::String (c.line) + "): ";
                const auto repeated = cycleNames (scripts, c.cycle).upToFirstOccurrenceOf (" ", false, false);
                EXPECT_EQ (outcome.error, location + "include: " + repeated + ": include cycle " + cycleNames (scripts, c.cycle));
            }

            // The work stayed small: one entry per script parsed, none for the include that was refused.
            if (outcome.numIncluded >= 0)
            {
                EXPECT_EQ (outcome.numIncluded, c.numIncluded);
            }
        }
    }
}

// The outermost script known by a name (the embedded script or file a processor runs, the
// file the command-line runner runs): an include of that name from it, or from a script it
// includes, closes a cycle that starts at the outermost script. Every caller gets the same
// script texts; "{R}" stands for the outermost script's reference, "{S}" for the folder of the
// included files when they are files, and "" when they are embedded.
struct RootCaller
{
    const char* name;
    bool includesFiles; // the included scripts are files (else embedded ones)
    Outcome (*run) (Scripts&, const juce::String& rootText);
};

juce::String rootReference (const Scripts& s, bool isFile)
{
    return isFile ? s.folder.getChildFile ("Main.js").getFullPathName() : juce::String ("Main.js");
}

/** A processor that gets the scripts as embedded ones and a tree that setUp fills in: what
    its compile says. check runs on the processor afterwards. */
Outcome compileARestoredScript (Scripts& s, const juce::String& rootText, const std::function<void (juce::ValueTree&)>& setUp,
                                const std::function<void (TestScriptProcessor&)>& check = {})
{
    s.add ("Main.js", makeScript (rootText), false);
    MainController mc;
    mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (s.toExternalScripts());
    TestScriptProcessor p (&mc);
    auto tree = p.saveToValueTree();
    setUp (tree);
    p.loadFromValueTree (tree);

    if (check)
        check (p);

    auto* engine = p.getScriptEngine();
    return { p.getLastErrorMessage().getErrorMessage().trimEnd(), engine != nullptr ? engine->getNumIncludedFiles() : -1, {} };
}

Outcome compileAConnectedScript (Scripts& s, const juce::String& rootText)
{
    return compileARestoredScript (s, rootText, [] (juce::ValueTree& tree) { tree.setProperty ("Script", "{EXTERNAL_SCRIPT}Main.js", nullptr); });
}

// A project keeps the script in a file and saves it as text, naming the file; the others
// include it by that name.
Outcome compileAScriptNamedInItsTree (Scripts& s, const juce::String& rootText)
{
    return compileARestoredScript (
        s, rootText,
        [&] (juce::ValueTree& tree)
        {
            tree.setProperty ("Script", makeScript (s.expand (rootText)), nullptr);
            tree.setProperty ("ScriptFileName", "Main.js", nullptr);
        },
        [] (TestScriptProcessor& p)
        {
            EXPECT_EQ (p.getRootScriptName(), "Main.js");
            EXPECT_EQ (p.saveToValueTree()["ScriptFileName"], juce::var ("Main.js")) << "the name is saved with the text";
        });
}

Outcome runANamedTextInAnOwnedEngine (Scripts& s, const juce::String& rootText)
{
    s.add ("Main.js", rootText, false);
    EmbeddedScriptOwner owner (s.embedded);
    QuorJavascriptEngine engine (&owner);
    const auto r = engine.executeWithLocation (s.expand (rootText), true, "onInit", "Main.js");
    return { r.getErrorMessage().trimEnd(), engine.getNumIncludedFiles(), {} };
}

Outcome runAFileInTheRunner (Scripts& s, const juce::String& rootText)
{
    const auto script = s.folder.getChildFile ("Main.js");
    EXPECT_TRUE (script.replaceWithText (s.expand (rootText)));

    juce::String output;
    const auto exitCode = test::runProgram ({ QUOR_SCRIPT_RUNNER, script.getFullPathName() }, &output, 120000);
    output = output.trim();
    return { exitCode == 0 ? juce::String() : output.fromLastOccurrenceOf ("\n", false, false), -1, {} };
}

const RootCaller rootCallers[] = {
    { "a script processor connected to an embedded script", false, compileAConnectedScript },
    { "a script processor whose tree names its script's file", false, compileAScriptNamedInItsTree },
    { "an engine run by its owner on a named text", false, runANamedTextInAnOwnedEngine },
    { "the command-line runner on a file", true, runAFileInTheRunner },
};

TEST (ScriptIncludeCycles, AnIncludeOfTheOutermostScriptByItsNameIsACycleForEveryCaller)
{
    struct RootCase
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> included; // name, text
        const char* rootText;
        const char* closer; // the script whose include closes the cycle; null for the outermost one
        int line;
        const char* cycle;
        int numIncluded;
    };

    // Every outermost script declares a constant: read into itself, it would declare it twice.
    const RootCase cases[] = {
        { "the outermost script includes itself", {},
          "const var k = 1;\ninclude(\"{R}\");\n", nullptr, 2, "Main.js -> Main.js", 0 },
        { "through one script", { { "A.js", "var a = 1;\ninclude(\"{R}\");\n" } },
          "const var k = 1;\ninclude(\"{S}A.js\");\n", "A.js", 2, "Main.js -> A.js -> Main.js", 1 },
        { "through two scripts", { { "A.js", "include(\"{S}B.js\");\n" }, { "B.js", "var b = 1;\n\ninclude(\"{R}\");\n" } },
          "const var k = 1;\ninclude(\"{S}A.js\");\n", "B.js", 3, "Main.js -> A.js -> B.js -> Main.js", 2 },
    };

    for (const auto& caller : rootCallers)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (caller.name) + ": " + c.what);
            Scripts scripts;
            const auto folder = caller.includesFiles ? scripts.folder.getFullPathName() + juce::File::getSeparatorString() : juce::String();
            auto expand = [&] (const juce::String& text)
            {
                return text.replace ("{R}", rootReference (scripts, caller.includesFiles)).replace ("{S}", folder);
            };

            for (const auto& [name, text] : c.included)
                scripts.add (name, expand (text), caller.includesFiles);

            const auto outcome = caller.run (scripts, expand (c.rootText));

            // Located at the include that closes the cycle: in an included script by its name,
            // in the outermost script by line and column.
            const auto location = c.closer != nullptr ? scripts.locationName (c.closer) + " (" + juce::String (c.line) + "): "
                                                      : "Line " + juce::String (c.line) + ", column ";
            const auto message = "include: Main.js: include cycle " + juce::String (c.cycle);
            EXPECT_TRUE (outcome.error.startsWith (location)) << outcome.error;
            EXPECT_TRUE (outcome.error.contains (message)) << outcome.error;
            EXPECT_FALSE (outcome.error.contains ("Duplicate")) << outcome.error;

            if (outcome.numIncluded >= 0)
            {
                EXPECT_EQ (outcome.numIncluded, c.numIncluded);
            }
        }
    }
}

TEST (ScriptIncludeCycles, AnOutermostScriptWithoutANameIsIncludedAsBefore)
{
    // A processor's text that no include names: an embedded script of the same text is
    // another script, read and run (here once, declaring the constant the first time).
    Scripts scripts;
    scripts.add ("Main.js", "const var k = 1;\n", false);
    MainController mc;
    mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts.toExternalScripts());
    TestScriptProcessor p (&mc);
    p.setScript (makeScript ("include(\"Main.js\");\nvar copy = k;\n"));

    const auto r = compileAndWait (p);
    EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    EXPECT_EQ (p.getRootScriptName(), "");
    EXPECT_EQ (propertyOf (p.getScriptEngine(), "copy").toString(), "1");
}


// The outermost script's name is keyed as an include names it: "{DEVICE}" in either reads as
// the device's name, so the include that names the script back closes the cycle.
TEST (ScriptIncludeCycles, AnOutermostNameWithTheDeviceWildcardIsFoundByTheIncludeThatNamesIt)
{
    Scripts scripts;
    const juce::String text = "const var k = 1;\ninclude(\"Main{DEVICE}.js\");\n";
    scripts.add ("MainDesktop.js", text, false);
    EmbeddedScriptOwner owner (scripts.embedded);
    QuorJavascriptEngine engine (&owner);
    const auto r = engine.executeWithLocation (text, true, "onInit", "Main{DEVICE}.js");
    EXPECT_TRUE (r.getErrorMessage().contains ("include: MainDesktop.js: include cycle MainDesktop.js -> MainDesktop.js")) << r.getErrorMessage();
}

TEST (ScriptIncludeCycles, AChainWithoutACycleTooDeepForTheStackEndsWithTheNestingError)
{
    // 3000 files, each including the next: deeper than a 256 KB stack takes for the
    // declaration pre-pass (which reads every included text before the main parse) and far
    // deeper than it takes for the main parse (a sanitizer's larger frames get
    // sanitizerStackFactor times the stack).
    Scripts scripts;
    constexpr int length = 3000;

    for (int i = 0; i < length; ++i)
        scripts.add ("L" + juce::String (i) + ".js", "var v" + juce::String (i) + " = 1;\n"
                         + (i + 1 < length ? "include(\"{F}L" + juce::String (i + 1) + ".js\");\n" : juce::String()), true);

    const juce::String mainText ("include(\"{F}L0.js\");\n");
    constexpr size_t stackBytes = 256 * 1024 * test::sanitizerStackFactor;

    // The command-line runner is left out: it runs scripts on a thread with the script
    // threads' stack (32 MB), whatever its own stack is, and parses with the same code.
    const Caller deepCallers[] = {
        { "a script processor's compile", true, [] (const Scripts& s, const juce::String& text, const juce::String&)
          {
              MainController mc;
              TestScriptProcessor p (&mc);
              p.setScript (makeScript (s.expand (text)));
              std::atomic<bool> done { false };
              JavascriptProcessor::SnippetResult result;

              // Not running yet, the processor compiles at once on the thread that asks.
              test::runOnThreadWithStack (stackBytes, [&]
              {
                  p.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result = r; done = true; });
              });

              EXPECT_TRUE (test::pumpUntil ([&] { return done.load(); }, 10000));
              return Outcome { result.r.getErrorMessage().trimEnd(), p.getScriptEngine()->getNumIncludedFiles(), {} };
          } },
        { "an engine run by its owner", true, [] (const Scripts& s, const juce::String& text, const juce::String& name)
          {
              Outcome o;
              test::runOnThreadWithStack (stackBytes, [&] { o = runInAnOwnedEngine (s, text, name); });
              return o;
          } },
        { "exec() in a running script", true, [] (const Scripts& s, const juce::String& text, const juce::String& name)
          {
              Outcome o;
              test::runOnThreadWithStack (stackBytes, [&] { o = runThroughExec (s, text, name); });
              return o;
          } },
    };

    for (const auto& caller : deepCallers)
    {
        SCOPED_TRACE (caller.name);
        const auto outcome = caller.run (scripts, mainText, {});

        // Refused inside the chain, long before its end, with the nesting error located in the
        // file reached ("<folder>/L<n>.js (2): Script nesting too deep").
        const auto filePrefix = scripts.folder.getChildFile ("L").getFullPathName();
        EXPECT_TRUE (outcome.error.endsWith ("Script nesting too deep")) << outcome.error;
        ASSERT_TRUE (outcome.error.startsWith (filePrefix)) << outcome.error;

        const auto reached = outcome.error.substring (filePrefix.length()).getIntValue();
        EXPECT_GT (reached, 10) << outcome.error;
        EXPECT_LT (reached, length - 1) << outcome.error;

        // Whichever pass met the limit, no more files were recorded than the chain reached.
        if (outcome.numIncluded >= 0)
        {
            EXPECT_LE (outcome.numIncluded, reached + 1);
        }
    }
}

} // namespace
