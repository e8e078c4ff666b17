#include "tools/platform/FolderWalk.h"

#include "tools/platform/ContainedPath.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/text/Utf8.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace quor
{

namespace
{
bool matchesPattern (const juce::String& name, const juce::StringArray& patterns)
{
    for (const auto& p : patterns)
        if (name.matchesWildcard (p, true))
            return true;

    return false;
}

struct Walker
{
    const FolderWalk::Options& options;
    juce::StringArray patterns;
    juce::File resolvedRoot;
    std::set<std::pair<dev_t, ino_t>> visited;
    FolderWalk::Result result;
    int numEntries = 0;

    bool wanted (bool isFolder) const
    {
        return options.find == FolderWalk::Find::filesAndFolders || (isFolder == (options.find == FolderWalk::Find::folders));
    }

    /** Every match is kept (the walk is bounded by maxEntries): the cut to maxResults comes
        after the sort, so the files listed are the first by path, not the first the directory
        handed out. */
    void add (const juce::File& f) { result.files.add (f); }

    /** A link: listed when it leads to a regular file inside the root; never walked into, and
        a link to a folder is not listed either (a caller walking it would loop through "a -> ."),
        unless the caller lists linked folders. */
    void addLink (const juce::File& f, const juce::String& name)
    {
        struct stat target {};
        const auto linkedFolders = options.listLinkedFolders && wanted (true);

        if (::stat (f.getFullPathName().toRawUTF8(), &target) != 0)
        {
            // Nothing to list; said for a name the caller asks for, whose file was moved or deleted.
            if ((wanted (false) || linkedFolders) && matchesPattern (name, patterns))
                result.brokenLinks.add ("Skipped " + f.getFullPathName() + (errno == ELOOP ? ": it is a link that leads round in a loop" : ": it is a link to nothing"));

            return;
        }

        if (S_ISDIR (target.st_mode) && linkedFolders && matchesPattern (name, patterns))
        {
            add (f);
            return;
        }

        if (! S_ISREG (target.st_mode) || ! wanted (false) || ! matchesPattern (name, patterns))
            return;

        const auto resolved = ResolvedPath::resolve (f);

        if (resolved == juce::File() || ! ContainedPath::isBelowByText (resolved, resolvedRoot))
        {
            result.skipped.add ("Skipped a link that leads outside " + resolvedRoot.getFullPathName() + ": " + f.getFullPathName());
            return;
        }

        add (f);
    }

    /** Walks one folder; false when a cap ended the whole walk. */
    bool walk (const juce::File& folder, int depth)
    {
        struct stat info {};

        // The folder the caller names may itself be a link; everything below is taken as it is.
        const auto found = depth == 0 ? ::stat (folder.getFullPathName().toRawUTF8(), &info)
                                      : ::lstat (folder.getFullPathName().toRawUTF8(), &info);

        if (found != 0 || ! S_ISDIR (info.st_mode))
            return true;

        if (! visited.insert ({ info.st_dev, info.st_ino }).second)
            return true;

        std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folder.getFullPathName().toRawUTF8()), &::closedir);

        if (dir == nullptr)
            return true;

        juce::Array<juce::File> subFolders;

        while (auto* e = ::readdir (dir.get()))
        {
            const auto length = std::strlen (e->d_name);

            if ((length == 1 && e->d_name[0] == '.') || (length == 2 && e->d_name[0] == '.' && e->d_name[1] == '.'))
                continue;

            if (++numEntries > options.maxEntries)
            {
                result.skipped.add ("Stopped listing " + folder.getFullPathName() + ": more than " + juce::String (options.maxEntries)
                                    + " entries in the folder");
                result.complete = false;
                return false;
            }

            juce::String name;

            if (utf8::toText (e->d_name, length, name).failed())
            {
                result.skipped.add ("Skipped a name that is not UTF-8 in " + folder.getFullPathName() + ": \"" + utf8::escapeInvalid (e->d_name, length) + "\"");
                continue;
            }

            if (options.skipHidden && name.startsWithChar ('.'))
                continue;

            const auto f = folder.getChildFile (name);
            struct stat entry {};

            if (::lstat (f.getFullPathName().toRawUTF8(), &entry) != 0)
                continue;

            if (S_ISLNK (entry.st_mode))
            {
                addLink (f, name);
                continue;
            }

            const bool isFolder = S_ISDIR (entry.st_mode);

            // A FIFO, a device or a socket is no file to read: opening a FIFO would block.
            if (! isFolder && ! S_ISREG (entry.st_mode))
            {
                if (matchesPattern (name, patterns))
                    result.skipped.add ("Skipped " + f.getFullPathName() + ": it is not a regular file");

                continue;
            }

            if (wanted (isFolder) && matchesPattern (name, patterns))
                add (f);

            if (isFolder && options.recursive)
                subFolders.add (f);
        }

        dir.reset();

        for (const auto& sub : subFolders)
        {
            if (depth + 1 >= options.maxDepth)
            {
                result.skipped.add ("Not listed: " + sub.getFullPathName() + " lies deeper than " + juce::String (options.maxDepth)
                                    + " folders");
                result.complete = false;
                continue;
            }

            if (! walk (sub, depth + 1))
                return false;
        }

        return true;
    }
};
} // namespace

FolderWalk::Result FolderWalk::list (const juce::File& folder, const Options& options)
{
    Walker walker { options, {}, ResolvedPath::resolve (options.linksStayBelow == juce::File() ? folder : options.linksStayBelow), {}, {}, 0 };
    walker.patterns.addTokens (options.pattern.isEmpty() ? juce::String ("*") : options.pattern, ";,", "\"'");
    walker.patterns.trim();
    walker.patterns.removeEmptyStrings();

    // As in JUCE's iterators: "*.*" is meant as any file, not any name with a dot.
    for (auto& p : walker.patterns)
        if (p == "*.*")
            p = "*";

    if (walker.resolvedRoot != juce::File())
        walker.walk (folder, 0);

    walker.result.files.sort();

    if (auto& files = walker.result.files; files.size() > juce::jmax (0, options.maxResults))
    {
        const auto kept = juce::jmax (0, options.maxResults);
        files.removeRange (kept, files.size() - kept);
        walker.result.skipped.add ("Stopped listing " + folder.getFullPathName() + ": more than " + juce::String (kept)
                                   + " entries (the first " + juce::String (kept) + " by path are listed)");
        walker.result.complete = false;
    }

    return std::move (walker.result);
}

juce::StringArray FolderWalk::Result::passedOver() const
{
    auto lines = skipped;
    lines.addArray (brokenLinks);
    return lines;
}

FolderWalk::Result FolderWalk::list (const juce::File& folder, const juce::String& pattern, bool recursive)
{
    Options options;
    options.pattern = pattern;
    options.recursive = recursive;
    return list (folder, options);
}

} // namespace quor
