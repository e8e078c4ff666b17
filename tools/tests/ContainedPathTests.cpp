// The one path check for names from outside data: normalised first, then refused when they
// could name anything outside their folder.
#include "tools/platform/ContainedPath.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

using quor::ContainedPath;

namespace contained_path_tests
{
TEST (ContainedPath, RelativeNamesAreNormalisedAndEveryWayOutIsRefused)
{
    struct Case { juce::String name; juce::String expected; const char* refusal; };
    const Case cases[] = {
        { "a/b.txt", "a/b.txt", "" },
        { "a\\b.txt", "a/b.txt", "" },
        { "a/./b//c.txt", "a/b/c.txt", "" },
        { "./a", "a", "" },
        { "dir/", "dir", "" },
        { "a/~/x", "a/~/x", "" },                 // only a leading "~" names a home folder
        { "a~b", "a~b", "" },
        { "..", "", "outside the target folder" },
        { "a/../../b", "", "outside the target folder" },
        { "a/../b", "", "outside the target folder" }, // no ".." at all, even one that would stay inside
        { "..\\x", "", "outside the target folder" },
        { "/etc/passwd", "", "absolute path" },
        { "\\\\server\\x", "", "absolute path" },
        { "C:/x", "", "absolute path" },
        { "c:x", "", "absolute path" },
        { "~/x", "", "\"~\"" },
        { "~root/.bashrc", "", "\"~\"" },
        { "./~/x", "", "\"~\"" },
        { "~", "", "\"~\"" },
        { "", "", "empty" },
        { ".", "", "names no file" },
        { "././/", "", "names no file" },
        { juce::String::repeatedString ("a/", ContainedPath::maxDepth) + "x", "", "folder levels" },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        EXPECT_EQ (ContainedPath::normaliseRelative (c.name, problem), c.expected) << c.name.substring (0, 40);
        EXPECT_EQ (problem.isEmpty(), juce::String (c.refusal).isEmpty()) << c.name.substring (0, 40) << ": " << problem;
        EXPECT_TRUE (problem.contains (c.refusal)) << c.name.substring (0, 40) << ": " << problem;
    }
}

TEST (ContainedPath, RawNamesWithZeroBytesOrBrokenUtf8AreRefusedBeforeAnyTextIsMade)
{
    struct Case { std::string bytes; juce::String expected; const char* refusal; };
    const Case cases[] = {
        { "plain/name.wav", "plain/name.wav", "" },
        { "caf\xc3\xa9.wav", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9.wav")), "" },
        { std::string ("a\0b.wav", 7), "", "zero byte" },
        { "\xf7", "", "not UTF-8" },
        { "name\xff\xfe.wav", "", "not UTF-8" },
        { "\xe2\x82", "", "not UTF-8" },          // a sequence cut at the end
        { "", "", "empty" },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        EXPECT_EQ (ContainedPath::normaliseRelative (c.bytes.data(), c.bytes.size(), problem), c.expected);
        EXPECT_TRUE (problem.contains (c.refusal)) << problem;
        EXPECT_EQ (problem.isEmpty(), juce::String (c.refusal).isEmpty()) << problem;
    }
}

TEST (ContainedPath, AbsolutePathsCollapseTheirDotsByText)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/u/.", "/home/u" },
        { "/home/u/sub/..", "/home/u" },
        { "/home/u/sub/../..", "/home" },
        { "//home///u//", "/home/u" },
        { "\\home\\u", "/home/u" },
        { "/", "/" },
        { "/..", "" },
        { "/a/../..", "" },
        { "~/x", "" },
        { "relative", "" },
        { "", "" },
    };

    for (const auto& [path, expected] : cases)
        EXPECT_EQ (ContainedPath::normaliseAbsolute (path).getFullPathName(), juce::String (expected)) << path;
}

// A pool reference of a megabyte of "./" parts: the check reads the name once, so its work
// grows with the name's length, not with its square (0.1 MB took seconds when each part was
// found again from the start of the name).
TEST (ContainedPath, LongNamesAreCheckedInWorkLinearInTheirLength)
{
    auto nameOf = [] (int numParts, const juce::String& last)
    {
        // Made as bytes: each append to a juce::String measures it again.
        std::string name;

        for (int i = 0; i < numParts; ++i)
            name += ".///";

        return juce::String (name) + last;
    };

    juce::String problem;
    const auto huge = nameOf (250000, "x.png");
    ASSERT_GE (huge.length(), 1000000);
    EXPECT_EQ (ContainedPath::normaliseRelative (huge, problem), "x.png") << problem;
    EXPECT_EQ (ContainedPath::normaliseRelative (nameOf (250000, "../x.png"), problem), "");
    EXPECT_EQ (ContainedPath::normaliseAbsolute ("/" + nameOf (250000, "x.png")), juce::File ("/x.png"));

    // Linear work reads about 10 from 2,500 parts to 25,000; the old quadratic search read 100.
    const auto growth = quor::test::workGrowth ([&] (int numParts)
                                                {
                                                    juce::String p;
                                                    const auto name = nameOf (numParts, "a/b.png");
                                                    EXPECT_EQ (ContainedPath::normaliseRelative (name, p), "a/b.png");
                                                    EXPECT_EQ (ContainedPath::normaliseAbsolute ("/" + name), juce::File ("/a/b.png"));
                                                },
                                                2500, 10);
    EXPECT_LT (growth, 40.0 * quor::test::sanitizerSearchGrowthFactor);
}

TEST (ContainedPath, TargetsAreBuiltByTextBelowTheirFolderAndWritesDoNotFollowLinksOut)
{
    const auto base = quor::test::createUniqueTemporaryFolder ("containedpath");
    const auto root = base.getChildFile ("root");
    const auto outside = base.getChildFile ("outside");
    ASSERT_TRUE (root.createDirectory().wasOk());
    ASSERT_TRUE (outside.createDirectory().wasOk());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("out").getFullPathName().toRawUTF8()), 0);

    juce::String problem;
    EXPECT_EQ (ContainedPath::getSafeTarget (root, "a/./b.txt", problem), root.getChildFile ("a/b.txt"));
    EXPECT_EQ (ContainedPath::getSafeTarget (root, "a/~/b.txt", problem).getFullPathName(), root.getFullPathName() + "/a/~/b.txt");
    EXPECT_EQ (ContainedPath::getSafeTarget (root, "~/b.txt", problem), juce::File());
    EXPECT_EQ (ContainedPath::getSafeTarget (juce::File(), "b.txt", problem), juce::File());

    // As text the link's child is below the root; followed, it is not.
    EXPECT_EQ (ContainedPath::getSafeTarget (root, "out/x.txt", problem), root.getChildFile ("out/x.txt"));
    EXPECT_EQ (ContainedPath::getWriteTarget (root, "out/x.txt", problem), juce::File());
    EXPECT_TRUE (problem.contains ("through a link")) << problem;
    EXPECT_EQ (ContainedPath::getWriteTarget (root, "in/x.txt", problem), root.getChildFile ("in/x.txt"));

    base.deleteRecursively();
}
// A link that leads nowhere is refused for what it is, by read and write alike: a link to itself
// or a ring of links is a loop and a link to a missing file leads to nothing, whether it is the
// entry or a folder on its way. "Leads outside the target folder" sent the user looking for a
// place outside that is not there.
TEST (ContainedPath, ALinkThatLeadsNowhereIsRefusedAsALoopOrALinkToNothing)
{
    const auto base = quor::test::createUniqueTemporaryFolder ("containedpath");
    const auto root = base.getChildFile ("root");
    ASSERT_TRUE (root.getChildFile ("real").createDirectory().wasOk());
    ASSERT_TRUE (base.getChildFile ("outside").createDirectory().wasOk());
    const auto link = [&] (const juce::String& target, const juce::String& name)
    { return ::symlink (target.toRawUTF8(), root.getChildFile (name).getFullPathName().toRawUTF8()) == 0; };
    ASSERT_TRUE (link (root.getChildFile ("self").getFullPathName(), "self"));
    ASSERT_TRUE (link ("self-folder", "self-folder"));
    ASSERT_TRUE (link ("ring-b", "ring-a"));
    ASSERT_TRUE (link ("ring-a", "ring-b"));
    ASSERT_TRUE (link ("missing", "to-nothing"));
    ASSERT_TRUE (link ("gone/folder", "folder-to-nothing"));
    ASSERT_TRUE (link (base.getChildFile ("outside").getFullPathName(), "out"));
    ASSERT_TRUE (link ("real", "in"));

    const auto loop = "Refused entry that leads round in a loop of links (a link to itself, or links that lead to each other): ";
    const auto nothing = "Refused entry that leads through a link to nothing: ";
    struct Case { const char* name; juce::String problem; };
    const Case cases[] = {
        { "self", loop + juce::String ("self") },
        { "self-folder/x.txt", loop + juce::String ("self-folder/x.txt") },
        { "ring-a", loop + juce::String ("ring-a") },
        { "ring-b/sub/x.txt", loop + juce::String ("ring-b/sub/x.txt") },
        { "to-nothing", nothing + juce::String ("to-nothing") },
        { "folder-to-nothing/x.txt", nothing + juce::String ("folder-to-nothing/x.txt") },
        { "out/x.txt", "Refused entry that leads outside the target folder through a link: out/x.txt" },
        { "in/x.txt", "" },
        { "new/x.txt", "" },
    };

    using Check = juce::File (*) (const juce::File&, const juce::String&, juce::String&);
    const struct { const char* what; Check check; } checks[] = {
        { "read", &ContainedPath::getReadTarget },
        { "write", &ContainedPath::getWriteTarget },
    };

    for (const auto& check : checks)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (check.what) + " " + c.name);
            juce::String problem;
            const auto target = check.check (root, c.name, problem);
            EXPECT_EQ (problem, c.problem);
            EXPECT_EQ (target, c.problem.isEmpty() ? root.getChildFile (c.name) : juce::File());
        }
    }

    base.deleteRecursively();
}
} // namespace contained_path_tests
