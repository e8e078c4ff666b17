// Every reader of the embedded files that a script names (its include(), the style sheet of a
// look-and-feel, a shader's file and the files it includes) says why a file the project could
// not read was not read, through the script's error or its console, where the style sheet and
// the shader took the empty text in its place without a word. A file that is not there keeps
// what each reader does with it.

#include "ScriptProcessorTestSupport.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/look_and_feel/ScriptedLookAndFeel.h"
#include "tools/platform/OutsideData.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/MalformedUtf8.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace quor
{
namespace
{
using namespace script_processor_test;

constexpr juce::int64 capBytes = 1024;

/** A file of the project and what the engine is handed for it, as a project's open hands it
    over: the text read through the project's reader (outside_data::readText at the cap), or
    the "Problem" that it can't be read and why. */
struct ProjectFile
{
    juce::String kind;
    juce::File file;

    juce::ValueTree entryNamed (const juce::String& fileName) const
    {
        juce::String text;

        if (const auto r = outside_data::readText (file, capBytes, text); r.failed())
            return juce::ValueTree ("Script", { { "FileName", fileName }, { "Problem", "can't be read: " + r.getErrorMessage() } });

        return juce::ValueTree ("Script", { { "FileName", fileName }, { "Content", text } });
    }

    juce::String problem() const { return entryNamed ("x")["Problem"].toString(); }
};

/** The files no reader may take as text: a FIFO, a folder, a link to /dev/zero, a file over
    the cap, and text that is no UTF-8. */
juce::Array<ProjectFile> unreadableFiles (const juce::File& folder)
{
    juce::Array<ProjectFile> files;

    for (const auto& [kind, file] : test::HostilePaths::make (folder, "hostile.txt", capBytes).all())
        files.add ({ kind, file });

    for (const auto& c : test::utf8Cases())
        if (! c.wellFormed)
        {
            auto file = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + ".txt");
            EXPECT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
            files.add ({ juce::String ("invalid UTF-8 (") + c.name + ")", file });
        }

    return files;
}

/** One reader of the embedded files: the statement that makes it read "hostile.<extension>",
    the other embedded files it needs, and the text it reports for a problem. */
struct Reader
{
    const char* name;
    const char* fileName;
    const char* statement;
    std::vector<std::pair<const char*, const char*>> otherFiles;
    std::function<juce::String (const juce::String& problem)> report;

    /** The object the statement makes, whatever the file holds. */
    enum class Makes { nothing, lookAndFeel, shader } makes = Makes::nothing;
};

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> all {
        { "include()", "hostile.js", "include(\"hostile.js\");", {},
          [] (const juce::String& problem) { return "include: hostile.js: " + problem; } },
        { "the style sheet", "hostile.css", "var laf = Content.createLocalLookAndFeel();\nlaf.setStyleSheet(\"hostile.css\");", {},
          [] (const juce::String& problem) { return "Style sheet hostile.css " + problem; }, Reader::Makes::lookAndFeel },
        { "the shader's file", "hostile.glsl", "var S = Content.createShader(\"hostile\");", {},
          [] (const juce::String& problem) { return "hostile.glsl: " + problem; }, Reader::Makes::shader },
        { "a file the shader includes", "hostile.glsl", "var S = Content.createShader(\"main\");",
          { { "main.glsl", "#include \"hostile\"\nvoid main() {}\n" } },
          [] (const juce::String& problem) { return "main.glsl: hostile.glsl " + problem; }, Reader::Makes::shader },
    };
    return all;
}

/** What running the reader's statement said: the script's error and the console's lines. */
struct Outcome
{
    juce::Result result = juce::Result::ok();
    juce::StringArray console;

    bool says (const juce::String& text) const
    {
        if (result.getErrorMessage().contains (text))
            return true;

        for (const auto& line : console)
            if (line.contains (text))
                return true;

        return false;
    }

    juce::String describe() const { return "error: " + result.getErrorMessage() + "\nconsole:\n" + console.joinIntoString ("\n"); }
};

Outcome run (InterfaceScript& s, const Reader& reader, const juce::ValueTree& entry)
{
    juce::ValueTree scripts ("ExternalScripts");

    for (const auto& [name, text] : reader.otherFiles)
        scripts.appendChild (juce::ValueTree ("Script", { { "FileName", name }, { "Content", text } }), nullptr);

    if (entry.isValid())
        scripts.appendChild (entry.createCopy(), nullptr);

    s.mc.getScriptCompileBroadcaster().setExternallyDefinedScripts (scripts);
    s.mc.getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});

    Outcome outcome;
    outcome.result = s.run (reader.statement);
    s.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { outcome.console.add (m.text); });
    return outcome;
}

/** The object the reader's statement made (laf or S), null when it made none. */
template <typename Object>
Object* madeObject (InterfaceScript& s, const char* name)
{
    return dynamic_cast<Object*> (s.p.getScriptEngine()->getRootObject()->getProperty (name).getObject());
}

ScriptingObjects::ScriptedLookAndFeel* lookAndFeelOf (InterfaceScript& s)
{
    return madeObject<ScriptingObjects::ScriptedLookAndFeel> (s, "laf");
}

ScriptingObjects::ScriptShader* shaderOf (InterfaceScript& s)
{
    return madeObject<ScriptingObjects::ScriptShader> (s, "S");
}

TEST (UnreadableEmbeddedFile, EveryReaderSaysWhyAFileTheProjectCouldNotReadWasNotRead)
{
    const auto folder = test::createUniqueTemporaryFolder ("quor_unreadable_embedded");
    const auto files = unreadableFiles (folder);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    test::HangGuard fifoGuard ([files]
    {
        for (const auto& file : files)
            test::HostilePaths::releaseFifoReaders (file.file);
    });

    for (const auto& file : files)
    {
        const auto problem = file.problem();
        ASSERT_TRUE (problem.startsWith ("can't be read: ")) << file.kind << ": the project's reader refuses it";

        for (const auto& reader : readers())
        {
            InterfaceScript s ({});
            const auto outcome = run (s, reader, file.entryNamed (reader.fileName));
            EXPECT_TRUE (outcome.says (reader.report (problem))) << reader.name << ", " << file.kind << ": " << outcome.describe();

            // Nothing is made of the empty text in the file's place.
            if (reader.makes == Reader::Makes::lookAndFeel)
            {
                auto* laf = lookAndFeelOf (s);
                ASSERT_NE (laf, nullptr) << file.kind << ": " << outcome.describe();
                EXPECT_EQ (laf->getStyleSheetCode(), juce::String()) << file.kind;
            }

            if (reader.makes == Reader::Makes::shader)
            {
                auto* shader = shaderOf (s);
                ASSERT_NE (shader, nullptr) << reader.name << ", " << file.kind << ": " << outcome.describe();
                EXPECT_FALSE (shader->hasProgram()) << reader.name << ", " << file.kind;
            }
        }
    }

    folder.deleteRecursively();

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

TEST (UnreadableEmbeddedFile, AFileThatIsNotThereOrReadsKeepsWhatEachReaderDoes)
{
    const auto folder = test::createUniqueTemporaryFolder ("quor_readable_embedded");
    const std::string css ("body { color: #ff0000; }\n");
    ASSERT_TRUE (folder.getChildFile ("style.css").replaceWithData (css.data(), css.size()));
    const ProjectFile readable { "readable", folder.getChildFile ("style.css") };

    for (const auto& reader : readers())
    {
        // Not there: include() says so; the style sheet is the empty one and the shader's
        // include the empty text, without a word, as they were meant to be.
        {
            InterfaceScript s ({});
            const auto outcome = run (s, reader, {});
            const bool isInclude = juce::String (reader.fileName).endsWith (".js");
            EXPECT_EQ (outcome.says ("not found"), isInclude) << reader.name << ": " << outcome.describe();
            EXPECT_FALSE (outcome.says ("can't be read")) << reader.name << ": " << outcome.describe();

            if (reader.makes == Reader::Makes::lookAndFeel)
            {
                auto* laf = lookAndFeelOf (s);
                ASSERT_NE (laf, nullptr) << outcome.describe();
                EXPECT_EQ (laf->getStyleSheetCode(), juce::String());
            }

            if (reader.makes == Reader::Makes::shader)
            {
                auto* shader = shaderOf (s);
                ASSERT_NE (shader, nullptr) << reader.name << ": " << outcome.describe();

                if (reader.otherFiles.size() > 0)
                {
                    EXPECT_TRUE (shader->hasProgram()) << "a missing include is empty text";
                }
            }
        }

        // A file that reads is taken as it is.
        {
            InterfaceScript s ({});
            const auto outcome = run (s, reader, readable.entryNamed (reader.fileName));
            EXPECT_FALSE (outcome.says ("can't be read")) << reader.name << ": " << outcome.describe();

            if (reader.makes == Reader::Makes::lookAndFeel)
            {
                auto* laf = lookAndFeelOf (s);
                ASSERT_NE (laf, nullptr) << outcome.describe();
                EXPECT_EQ (laf->getStyleSheetCode(), juce::String (css.c_str()));
            }

            if (reader.makes == Reader::Makes::shader)
            {
                auto* shader = shaderOf (s);
                ASSERT_NE (shader, nullptr) << reader.name << ": " << outcome.describe();
                EXPECT_TRUE (shader->getCode().contains ("color: #ff0000")) << reader.name << ": " << shader->getCode();
            }
        }
    }

    folder.deleteRecursively();
}

} // namespace
} // namespace quor
