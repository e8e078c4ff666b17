// The script engine's readers of outside JSON, on one object of tens of thousands of names:
// each reads it, and a script then finds every one of its names, in time in proportion to the
// names. Their objects are the engine's own (ScriptObject), which index their names. Its
// writers of JSON write such an object in time in proportion to its names too.
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting_base/debug/DebugInformation.h"

#include "quor_test/ManyNamesGrowth.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace script_object_of_many_names_tests
{

using namespace quor;

juce::Identifier nameOf (int i) { return juce::Identifier ("k" + juce::String (i)); }

/** {"k0": 0, ...} */
juce::String jsonObject (int count)
{
    juce::MemoryOutputStream text;
    text << "{";

    for (int i = 0; i < count; ++i)
        text << (i > 0 ? ", \"" : "\"") << nameOf (i).toString() << "\": " << i;

    text << "}";
    return text.toString();
}

struct Reader
{
    const char* what;
    std::function<juce::var (const juce::String& text)> read;
};

/** The reader's thread time for an object of count names, read and then every name of it
    found (each checked to hold its value). */
double secondsToReadAndFind (const Reader& reader, int count)
{
    const auto text = jsonObject (count);
    std::vector<juce::Identifier> names;

    for (int i = 0; i < count; ++i)
        names.push_back (nameOf (i));

    int numFound = 0;
    const auto seconds = test::threadSecondsFor ([&]
    {
        const auto object = reader.read (text);

        if (auto* o = object.getDynamicObject())
            for (int i = 0; i < count; ++i)
                numFound += (int) o->getProperty (names[(size_t) i]) == i ? 1 : 0;
    });

    EXPECT_EQ (numFound, count);
    return seconds;
}

TEST (ScriptObjectOfManyNames, EveryScriptReaderReadsOneObjectAndFindsItsNamesInTimeInProportionToThem)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_many_names");
    const auto file = folder.getChildFile ("object.json");

    const Reader readers[] = {
        { "String.parseAsJSON", [] (const juce::String& text) { return ScriptValueGraph::parseJson (text); } },
        { "File.loadAsObject", [&] (const juce::String& text) {
              file.replaceWithText (text);
              juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptFile> f (new ScriptingObjects::ScriptFile (nullptr, file));
              return f->loadAsObject();
          } },
        { "Engine.loadFromJSON", [&] (const juce::String& text) {
              file.replaceWithText (text);
              juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engine (new ScriptingApi::Engine (nullptr));
              return engine->loadFromJSON (file.getFullPathName());
          } },
    };

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.what);
        const test::ManyNamesGrowth g ([&] (int count) { return secondsToReadAndFind (reader, count); });
        RecordProperty (reader.what, g.figures().toStdString());
        EXPECT_TRUE (g.isInProportion()) << reader.what << ": reading one object and finding each of its names took " << g.figures();
    }

    folder.deleteRecursively();
}

// Engine.dumpAsJSON and Engine.compressJSON write a copy of the script's object with its
// numbers rounded, and the debugger's value view shows a displayable copy of it: each copy's
// names were set through JUCE's setProperty, which compares each with every one before it, so
// an object of 80,000 names took 20 to 60 times as long as one of 10,000.
TEST (ScriptObjectOfManyNames, EveryScriptWriterOfJsonWritesOneObjectInTimeInProportionToItsNames)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_many_names_written");
    const auto file = folder.getChildFile ("dumped.json");
    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engine (new ScriptingApi::Engine (nullptr));

    struct Writer
    {
        const char* what;
        std::function<juce::String (const juce::var& object)> write; ///< the JSON text written
    };

    const Writer writers[] = {
        { "Engine.dumpAsJSON", [&] (const juce::var& object) {
              engine->dumpAsJSON (object, file.getFullPathName());
              return file.loadFileAsString();
          } },
        { "Engine.compressJSON", [&] (const juce::var& object) {
              const auto compressed = engine->compressJSON (object);
              return juce::JSON::toString (engine->uncompressJSON (compressed), true);
          } },
        { "the debugger's displayable copy", [] (const juce::var& object) {
              return juce::JSON::toString (convertToDisplayableJSON (object), true);
          } },
    };

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.what);

        const auto secondsToWrite = [&writer] (int count)
        {
            const auto object = ScriptValueGraph::parseJson (jsonObject (count));
            juce::String written;
            const auto seconds = test::threadSecondsFor ([&] { written = writer.write (object); });
            juce::var readBack;
            EXPECT_TRUE (juce::JSON::parse (written, readBack).wasOk());

            if (auto* o = readBack.getDynamicObject())
            {
                EXPECT_EQ (o->getProperties().size(), count);
                EXPECT_EQ (o->getProperties().getName (count - 1), nameOf (count - 1));
            }
            else
            {
                ADD_FAILURE() << "no object written";
            }

            return seconds;
        };

        const test::ManyNamesGrowth g (secondsToWrite);
        RecordProperty (writer.what, g.figures().toStdString());
        EXPECT_TRUE (g.isInProportion()) << writer.what << ": writing one object took " << g.figures();
    }

    folder.deleteRecursively();
}

} // namespace script_object_of_many_names_tests
