// A script's FileSystem.findFiles keeps at most maxFoundFiles results: a folder of more
// matches gives the first of them by path and one line that says the rest was left out, with
// the cap's own number; a folder of exactly that many gives them all and says nothing.
#include "RecordingContentProcessor.h"

#include "quor_test/CapturedLog.h"
#include "quor_test/CrowdedFolder.h"

#include <gtest/gtest.h>

namespace quor::find_files_cap_tests
{

TEST (FindFilesCap, AFolderOfMoreMatchesThanTheCapGivesTheFirstByPathAndSaysSoOnce)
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
        const auto found = p.eval ("FileSystem.findFiles(dir, \"" + juce::String (c.pattern)
                                   + "\", false).map(function(f) { return f.toString(3); })");
        juce::StringArray names;

        if (auto* list = found.getArray())
            for (const auto& v : *list)
                names.add (v.toString());

        // The first cap by path, in order: a name the directory handed out late is not left out.
        EXPECT_EQ (names.size(), cap);
        int firstDifferent = 0;

        while (firstDifferent < cap && names[firstDifferent] == firstByPath[firstDifferent])
            ++firstDifferent;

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

} // namespace quor::find_files_cap_tests
