// A script's lists of a folder keep at most their cap of results: a folder of more matches
// gives the first of them by path and one line that says the rest was left out, with the cap's
// own number; a folder of exactly that many gives them all and says nothing.
#include "RecordingContentProcessor.h"

#include "core/main_controller/FrontendHandler.h"
#include "quor_test/CapturedLog.h"
#include "quor_test/CrowdedFolder.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <functional>

namespace quor::script_folder_list_cap_tests
{
namespace
{
/** The texts of the list a script expression gave (empty where it gave no list). */
juce::StringArray namesOf (const juce::var& found)
{
    juce::StringArray names;

    if (auto* list = found.getArray())
        for (const auto& v : *list)
            names.add (v.toString());

    return names;
}

/** How many of the names, from the first, are the ones expected at their places. */
int leadingAgreement (const juce::StringArray& names, int count, const std::function<juce::String (int)>& expectedAt)
{
    int n = 0;

    while (n < count && names[n] == expectedAt (n))
        ++n;

    return n;
}
} // namespace

TEST (ScriptFolderListCap, FindFilesThroughAFolderOfMoreMatchesThanItsCapGivesTheFirstByPathAndSaysSoOnce)
{
    using ScriptingApi::FileSystem;
    constexpr int cap = FileSystem::maxFoundFiles;

    // Names e0000000 to e0100001: two more entries than the cap.
    const test::CrowdedFolder crowded (cap + 2);
    ASSERT_EQ (crowded.made, cap + 2);

    juce::StringArray firstByPath;

    for (int i = 0; i < cap; ++i)
        firstByPath.add ("e" + juce::String (i).paddedLeft ('0', 7));

    const juce::String capLine = juce::String (ScriptingObject::errorLogPrefix) + "findFiles: more than " + juce::String (cap)
                                 + " results, the rest is left out";

    struct Case { const char* name; const char* pattern; int matches; };
    const Case cases[] = {
        { "two more matches than the cap", "*", cap + 2 },
        { "one more match than the cap", "e00*;e0100000", cap + 1 },
        { "as many matches as the cap, two other entries beside them", "e00*", cap },
    };

    content_test::RecordingContentProcessor p;
    ASSERT_TRUE (p.compile ("const var dir = FileSystem.fromAbsolutePath(\"" + crowded.folder.getFullPathName() + "\");").wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        {
            const juce::ScopedLock sl (p.lock);
            p.softErrors.clear();
        }

        const test::CapturedLog log;
        const auto names = namesOf (p.eval ("FileSystem.findFiles(dir, \"" + juce::String (c.pattern)
                                            + "\", false).map(function(f) { return f.toString(3); })"));

        // The first cap by path, in order: a name the directory handed out late is not left out.
        EXPECT_EQ (names.size(), cap);
        const auto firstDifferent = leadingAgreement (names, cap, [&] (int i) { return firstByPath[i]; });
        EXPECT_EQ (firstDifferent, cap) << "expected " << firstByPath[firstDifferent] << ", got " << names[firstDifferent];

        // What the user reads: the console's lines and the script error, the cap said once.
        juce::StringArray read;

        {
            const juce::ScopedLock sl (p.lock);
            read = p.softErrors;
        }

        for (const auto& line : log.getLines())
            if (line.contains ("findFiles"))
                read.add (line);

        const auto expected = c.matches > cap ? juce::StringArray (capLine) : juce::StringArray();
        EXPECT_EQ (read, expected) << "the lines:\n" << read.joinIntoString ("\n");
    }
}

TEST (ScriptFolderListCap, EveryScriptListOfAFolderOfMoreMatchesThanItsCapGivesTheFirstByPathAndSaysSoOnce)
{
    // The user presets' folder holds two more presets than either list keeps.
    constexpr int cap = 100000;
    static_assert (ScriptingApi::FileSystem::maxFoundFiles == cap);
    const test::TemporaryAppData appData;
    const auto root = FrontendHandler::getUserPresetsFolder();
    const test::CrowdedFolder crowded (cap + 2, ".preset", root);
    ASSERT_EQ (crowded.made, cap + 2);

    struct Caller { const char* name; const char* expression; const char* suffix; juce::String line; };
    const Caller callers[] = {
        { "FileSystem.findFiles", "FileSystem.findFiles(dir, \"*.preset\", true).map(function(f) { return f.toString(3); })", ".preset",
          juce::String (ScriptingObject::errorLogPrefix) + "findFiles: more than 100000 results, the rest is left out" },
        { "Engine.getUserPresetList", "Engine.getUserPresetList()", "",
          "Engine.getUserPresetList: Stopped listing " + root.getFullPathName() + ": more than 100000 entries (the first 100000 by path are listed)" },
    };

    for (const auto& c : callers)
    {
        SCOPED_TRACE (c.name);
        content_test::RecordingContentProcessor p;
        ASSERT_TRUE (p.compile ("const var dir = FileSystem.fromAbsolutePath(\"" + root.getFullPathName() + "\");").wasOk());

        const test::CapturedLog log;
        const auto names = namesOf (p.eval (c.expression));

        EXPECT_EQ (names.size(), cap);
        const auto firstDifferent
            = leadingAgreement (names, cap, [&] (int i) { return "e" + juce::String (i).paddedLeft ('0', 7) + c.suffix; });

        EXPECT_EQ (firstDifferent, cap) << "got " << names[firstDifferent];

        juce::StringArray read;

        {
            const juce::ScopedLock sl (p.lock);
            read = p.softErrors;
        }

        for (const auto& line : log.getLines())
            if (line.startsWith (ScriptingObject::errorLogPrefix))
                read.add (line);

        EXPECT_EQ (read, juce::StringArray (c.line)) << "the lines:\n" << read.joinIntoString ("\n");
    }
}

} // namespace quor::script_folder_list_cap_tests
