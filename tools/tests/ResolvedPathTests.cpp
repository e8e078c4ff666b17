// Paths resolved through their links: a name that is harmless as text can still lead out of
// its folder through a symbolic link inside it.
#include "tools/platform/ResolvedPath.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using quor::ResolvedPath;

namespace resolved_path_tests
{
bool makeLink (const juce::File& target, const juce::File& link)
{
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

TEST (ResolvedPath, FilesBelowAFolderOnlyWhereTheirLinksStayInside)
{
    const auto base = quor::test::createUniqueTemporaryFolder ("resolvedpath");
    const auto inside = base.getChildFile ("inside");
    const auto outside = base.getChildFile ("outside");
    ASSERT_TRUE (inside.getChildFile ("Bank").createDirectory().wasOk());
    ASSERT_TRUE (outside.createDirectory().wasOk());
    ASSERT_TRUE (inside.getChildFile ("Bank/Real.preset").replaceWithText ("x"));
    ASSERT_TRUE (outside.getChildFile ("Victim.preset").replaceWithText ("x"));
    ASSERT_TRUE (makeLink (outside, inside.getChildFile ("LinkOut")));
    ASSERT_TRUE (makeLink (outside.getChildFile ("Victim.preset"), inside.getChildFile ("FileOut.preset")));
    ASSERT_TRUE (makeLink (inside.getChildFile ("Bank"), inside.getChildFile ("LinkIn")));
    ASSERT_TRUE (makeLink (inside.getChildFile ("Missing"), inside.getChildFile ("Dangling")));
    ASSERT_TRUE (makeLink (base.getChildFile ("loop-b"), base.getChildFile ("loop-a")));
    ASSERT_TRUE (makeLink (base.getChildFile ("loop-a"), base.getChildFile ("loop-b")));

    struct Case { const char* label; juce::File file; bool below; };
    const Case cases[] = {
        { "an existing file", inside.getChildFile ("Bank/Real.preset"), true },
        { "a file not written yet", inside.getChildFile ("Bank/New.preset"), true },
        { "a file in folders not made yet", inside.getChildFile ("New/Deeper/New.preset"), true },
        { "the folder itself", inside, false },
        { "a sibling of the folder", outside.getChildFile ("Victim.preset"), false },
        { "a folder link that leads outside", inside.getChildFile ("LinkOut/New.preset"), false },
        { "a file link that leads outside", inside.getChildFile ("FileOut.preset"), false },
        { "a folder link that stays inside", inside.getChildFile ("LinkIn/New.preset"), true },
        { "a dangling link", inside.getChildFile ("Dangling"), false },
        { "a file behind a dangling link", inside.getChildFile ("Dangling/New.preset"), false },
        { "a link loop", base.getChildFile ("loop-a/x"), false },
        { "up out of a folder not made yet", juce::File (inside.getFullPathName() + "/New/../../outside/x"), false },
        { "a relative path", juce::File(), false },
        { "a \"~\" name in a folder", juce::File (inside.getFullPathName() + "/Bank/~$Real.preset"), true },
        { "a \"~\" name in folders not made yet", juce::File (inside.getFullPathName() + "/New/~/~$report.docx"), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ResolvedPath::isBelow (c.file, inside), c.below) << c.label << ": " << c.file.getFullPathName();

    // Through a link to the folder itself, files are below it too.
    ASSERT_TRUE (makeLink (inside, base.getChildFile ("alias")));
    EXPECT_TRUE (ResolvedPath::isBelow (inside.getChildFile ("Bank/New.preset"), base.getChildFile ("alias")));
    EXPECT_EQ (ResolvedPath::resolve (inside.getChildFile ("LinkOut/New.preset")), ResolvedPath::resolve (outside).getChildFile ("New.preset"));

    // The parts not made yet are plain names, "~" ones included (never a home folder).
    for (const auto* tail : { "/New/~$report.docx", "/~x/~", "/Bank/~root" })
    {
        const juce::File f (inside.getFullPathName() + tail);
        EXPECT_EQ (ResolvedPath::resolve (f).getFullPathName(), ResolvedPath::resolve (inside).getFullPathName() + tail);
    }

    base.deleteRecursively();
}

// The resolved path is read from the file system's bytes: where a link leads to a name that is
// not UTF-8 text (an overlong form, a lone continuation byte), the path resolves to nowhere
// instead of a text holding those bytes, and nothing behind it counts as inside any folder.
TEST (ResolvedPath, ALinkToANameThatIsNotUtf8ResolvesToNowhere)
{
    const auto base = quor::test::createUniqueTemporaryFolder ("resolvedpath-bytes");
    const auto inside = base.getChildFile ("inside");
    ASSERT_TRUE (inside.createDirectory().wasOk());

    struct Case { const char* label; const char* name; };
    const Case cases[] = {
        { "an overlong slash", "\xc0\xaf" },
        { "a lone continuation byte", "x\x80y" },
        { "a surrogate", "\xed\xa0\x80" },
        { "a byte no UTF-8 holds", "\xff" },
    };

    int n = 0;
    std::vector<std::string> rawFolders;

    for (const auto& c : cases)
    {
        const auto folder = std::string (inside.getFullPathName().toRawUTF8()) + "/" + c.name;
        ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0) << c.label;
        rawFolders.push_back (folder);

        const auto link = inside.getChildFile ("link" + juce::String (n++));
        ASSERT_EQ (::symlink (folder.c_str(), link.getFullPathName().toRawUTF8()), 0) << c.label;

        EXPECT_EQ (ResolvedPath::resolve (link.getChildFile ("New.preset")), juce::File()) << c.label;
        EXPECT_FALSE (ResolvedPath::isBelow (link.getChildFile ("New.preset"), inside)) << c.label;
    }

    // A well-formed name behind a link still resolves.
    const auto wellFormed = inside.getChildFile (juce::String::fromUTF8 ("R\xc3\xa9" "el"));
    ASSERT_TRUE (wellFormed.createDirectory().wasOk());
    ASSERT_TRUE (makeLink (wellFormed, inside.getChildFile ("linkOk")));
    EXPECT_TRUE (ResolvedPath::isBelow (inside.getChildFile ("linkOk/New.preset"), inside));

    // Folders JUCE cannot name are removed by their bytes.
    for (const auto& folder : rawFolders)
        ::rmdir (folder.c_str());

    base.deleteRecursively();
}

// A path given as text (a link's content) is looked up as the system does: a ".." after a link
// steps up from where the link leads, where juce::File would drop "hop/.." as text first.
TEST (ResolvedPath, ATextPathIsResolvedPartByPartAsTheSystemLooksItUp)
{
    const auto base = quor::test::createUniqueTemporaryFolder ("resolvedtext");
    const auto own = base.getChildFile ("own");
    const auto away = base.getChildFile ("away");
    ASSERT_TRUE (own.createDirectory().wasOk());
    ASSERT_TRUE (away.getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (away.getChildFile ("f.txt").replaceWithText ("away"));
    ASSERT_TRUE (own.getChildFile ("f.txt").replaceWithText ("own"));
    ASSERT_TRUE (makeLink (away.getChildFile ("sub"), own.getChildFile ("hop")));

    const auto ownPath = own.getFullPathName();
    struct Case { const char* label; juce::String path; juce::File expected; };
    const Case cases[] = {
        { "a .. after a link", ownPath + "/hop/../f.txt", away.getChildFile ("f.txt") },
        { "a .. after a link, as a folder", ownPath + "/hop/../", away },
        { "a .. after a folder", ownPath + "/../own/f.txt", own.getChildFile ("f.txt") },
        { "a file named as a folder", ownPath + "/f.txt/", juce::File() },
        { "a missing part", ownPath + "/missing/../f.txt", juce::File() },
        { "a relative path", "own/f.txt", juce::File() },
        { "nothing", "", juce::File() },
    };

    for (const auto& c : cases)
    {
        const auto resolved = ResolvedPath::resolveExisting (c.path);
        EXPECT_EQ (resolved, c.expected == juce::File() ? juce::File() : ResolvedPath::resolve (c.expected)) << c.label << ": " << resolved.getFullPathName();

        char buffer[PATH_MAX];
        const auto system = ::realpath (c.path.toRawUTF8(), buffer) != nullptr && c.path.startsWithChar ('/');
        EXPECT_EQ (resolved != juce::File(), system) << c.label << ": found where realpath finds";

        if (system)
        {
            EXPECT_EQ (resolved.getFullPathName(), juce::String (juce::CharPointer_UTF8 (buffer))) << c.label;
        }
    }

    base.deleteRecursively();
}

// A path given as text whose end does not exist yet leads to its existing part, looked up as the
// system does, with the rest appended as it is: the place a link's text names before anything
// is made there.
TEST (ResolvedPath, ATextPathNotMadeYetIsResolvedAsFarAsItExists)
{
    const auto base = quor::test::createUniqueTemporaryFolder ("resolvedtextmissing");
    const auto own = base.getChildFile ("own");
    const auto away = base.getChildFile ("away");
    ASSERT_TRUE (own.createDirectory().wasOk());
    ASSERT_TRUE (away.getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (own.getChildFile ("f.txt").replaceWithText ("own"));
    ASSERT_TRUE (makeLink (away.getChildFile ("sub"), own.getChildFile ("hop")));
    ASSERT_EQ (::symlink ("nowhere", own.getChildFile ("dangling").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("loop", own.getChildFile ("loop").getFullPathName().toRawUTF8()), 0);

    const auto ownPath = own.getFullPathName();
    const auto realAway = ResolvedPath::resolve (away).getFullPathName(), realOwn = ResolvedPath::resolve (own).getFullPathName();
    struct Case { const char* label; juce::String path; juce::String expected; };
    const Case cases[] = {
        { "an existing path", ownPath + "/hop/../", realAway },
        { "a name not made yet", ownPath + "/new.txt", realOwn + "/new.txt" },
        { "a name not made yet after a .. after a link", ownPath + "/hop/../new.txt", realAway + "/new.txt" },
        { "folders not made yet after a .. after a link", ownPath + "/hop/../later/sub/", realAway + "/later/sub" },
        { "a name starting with ~ not made yet", ownPath + "/~$lock", realOwn + "/~$lock" },
        { "a .. below a folder not made yet", ownPath + "/later/../new.txt", {} },
        { "a . below a folder not made yet", ownPath + "/later/./new.txt", {} },
        { "below a dangling link", ownPath + "/dangling/new.txt", {} },
        { "a dangling link named as a folder", ownPath + "/dangling/", {} },
        { "a file named as a folder", ownPath + "/f.txt/", {} },
        { "below a link loop", ownPath + "/loop/new.txt", {} },
        { "a relative path", "own/new.txt", {} },
        { "nothing", "", {} },
    };

    for (const auto& c : cases)
    {
        const auto resolved = ResolvedPath::resolveText (c.path);
        EXPECT_EQ (resolved.getFullPathName(), c.expected) << c.label;
    }

    base.deleteRecursively();
}

} // namespace resolved_path_tests
