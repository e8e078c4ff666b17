// Every reader that hands outside text to JUCE's recursive JSON reader, fed texts that hide
// a million levels of nesting from a naive bracket count, or carry a number JUCE's reader
// overflows on, on a thread of 512 KB: each must refuse the text (the reader would otherwise
// take the process down on the stack) and keep reading what is sound.
#include "components/floating_tiles/LayoutJsonCheck.h"
#include "components/presets/PresetFavorites.h"
#include "scripting/api_objects/GlobalServer.h"
#include "scripting/api_objects/ScriptFile.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting_base/builtins/ScriptValueGraph.h"
#include "scripting/content/ScriptingApiContent.h"
#include "tools/markdown/MarkdownCodeBlock.h"

#include "quor_test/SmallStackThread.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace outside_json_tests
{

using namespace quor;

juce::String repeated (const char* s, int n) { return juce::String::repeatedString (s, n); }

/** Each reader's answer to one text: true when it read the text as JSON. */
struct Reader
{
    const char* name;
    // The readers report a refusal in different ways, by an exception, a void value, a problem
    // text or an empty list, and each function turns its own into false.
    std::function<bool (const juce::String&)> readsAsJson;
};

// Readers that need a file write the text into the given folder first, replacing what the previous
// text left there. They hold their own copy of the folder.
std::vector<Reader> makeReaders (const juce::File& folder)
{
    return {
        { "String.parseAsJSON", [] (const juce::String& text)
          {
              try
              {
                  // A void value counts as a refusal, and so do the two errors named below. Any
                  // other error gives true, so a hostile text refused for an unexpected reason
                  // fails the test.
                  return ! ScriptValueGraph::parseJson (text).isVoid();
              }
              catch (const juce::String& error)
              {
                  // The script's own errors for depth and for a NUL character.
                  return error != "Script nesting too deep" && ! error.contains ("NUL character");
              }
          } },
        { "a server's answer", [] (const juce::String& text)
          {
              juce::String problem;
              const auto answer = GlobalServer::parseResponse (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), &problem);
              // The text counts as read when the answer is no string and no problem was reported.
              return ! answer.isString() && problem.isEmpty();
          } },
        { "the favourites file", [folder] (const juce::String& text)
          {
              folder.getChildFile (PresetFavorites::databaseFileName).replaceWithText (text);
              PresetFavorites favorites;
              favorites.load (folder);
              return favorites.getNumEntries() > 0;
          } },
        { "File.loadAsObject", [folder] (const juce::String& text)
          {
              const auto file = folder.getChildFile ("file.json");
              file.replaceWithText (text);
              juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptFile> f (new ScriptingObjects::ScriptFile (nullptr, file));
              return ! f->loadAsObject().isVoid();
          } },
        { "Engine.loadFromJSON", [folder] (const juce::String& text)
          {
              const auto file = folder.getChildFile ("engine.json");
              file.replaceWithText (text);
              juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engine (new ScriptingApi::Engine (nullptr));
              return ! engine->loadFromJSON (file.getFullPathName()).isVoid();
          } },
        { "a stored control value", [] (const juce::String& text)
          {
              // The reader gets the text behind the prefix "JSON", which marks the stored value as
              // JSON.
              return ! ScriptingApi::Content::cleanControlValue ("JSON" + text, false).isVoid();
          } },
        { "layout JSON", [] (const juce::String& text)
          {
              juce::var parsed;
              return LayoutJsonCheck::checkText (text, parsed).wasOk();
          } },
        { "a floating-tile code block", [] (const juce::String& text)
          {
              // The link shows whether the block was parsed: "sound" in it comes from the Type
              // property, which is why the texts in both tests start with "Type": "Sound".
              return MarkdownParser::CodeBlock::createSnapshotLink (text).toString (MarkdownLink::UrlOnly).containsIgnoreCase ("floating-tile_sound");
          } },
    };
}

TEST (OutsideJsonReaders, RefuseHiddenNestingAndOverlongNumbersOnASmallStack)
{
    constexpr int deep = 1 << 20;
    // The object is left open on purpose, and each text below closes it with its own brace.
    const juce::String inner = "{\"Type\": \"Sound\", \"a\": ";
    // The decoys defeat a count that ignores quotes. The count reaches 2 at the array, falls by
    // 1048576 inside the string, and the real brackets then bring it back to 2, though the true
    // depth is over a million. The leading closers do the same without a string. The long integers
    // test the number itself, once shallow and once deeply nested.
    const struct { const char* name; juce::String text; } hostile[] = {
        { "double-quoted decoy", inner + "[\"" + repeated ("]", deep) + "\"," + repeated ("[", deep) + repeated ("]", deep) + "]}" },
        { "single-quoted decoy", inner + "['" + repeated ("]", deep) + "'," + repeated ("[", deep) + repeated ("]", deep) + "]}" },
        { "leading stray closers", repeated ("]", deep) + inner + repeated ("[", deep) + repeated ("]", deep) + "}" },
        { "a 100-digit integer", inner + "[" + repeated ("7", 100) + "]}" },
        { "a 100-digit integer, nested", inner + repeated ("[", deep) + repeated ("7", 100) + repeated ("]", deep) + "}" },
    };
    // Single quotes, an exponent and a nested object are all in the sound text, so a reader can't
    // pass by refusing the single quotes used in a decoy.
    const auto sound = inner + "[1, 'two', \"three\"], \"b\": {\"c\": 2.5e3}}";

    const auto folder = test::createUniqueTemporaryFolder ("outside_json");

    // With 524288 bytes of stack for 1048576 levels, a recursive reader has half a byte per level
    // and can't get through. The lambda borrows the locals by reference and the folder is deleted
    // below, so the call must not return before the thread is done.
    quor::test::runOnThreadWithStack (512 * 1024, [&]
    {
        for (const auto& reader : makeReaders (folder))
        {
            for (const auto& h : hostile)
                EXPECT_FALSE (reader.readsAsJson (h.text)) << reader.name << ": " << h.name;

            EXPECT_TRUE (reader.readsAsJson (sound)) << reader.name << " still reads sound JSON";
        }
    });

    folder.deleteRecursively();
}

// A juce::String cannot hold a NUL: a name "one\u0000.wav" read from JSON cannot be the name
// written. Every reader refuses the text.
TEST (OutsideJsonReaders, RefuseAStringHoldingANulCharacter)
{
    const juce::String inner = "{\"Type\": \"Sound\", \"a\": ";
    // The doubled backslash puts the six-character JSON escape into the text, not a real NUL,
    // which would end the juce::String early. The NUL would appear when the escape is decoded.
    const struct { const char* name; juce::String text; } hostile[] = {
        { "a NUL in a value", inner + "[\"one\\u0000.wav\"]}" },
        { "a NUL in a key", inner + "{\"\\u0000\": 1}}" },
        { "a NUL in a single-quoted value", inner + "['x\\u0000y']}" },
    };
    const auto sound = inner + "[\"one\\u0001.wav\", \"\\\\u0000\"]}";

    const auto folder = test::createUniqueTemporaryFolder ("outside_json_nul");

    // This test runs on the ordinary thread, as none of its texts is nested deeply.
    for (const auto& reader : makeReaders (folder))
    {
        for (const auto& h : hostile)
            EXPECT_FALSE (reader.readsAsJson (h.text)) << reader.name << ": " << h.name;

        EXPECT_TRUE (reader.readsAsJson (sound)) << reader.name << " still reads other escapes";
    }

    folder.deleteRecursively();
}

} // namespace outside_json_tests
