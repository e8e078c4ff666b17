#include "tools/platform/ResolvedPath.h"

#include "tools/platform/ContainedPath.h"
#include "tools/text/Utf8.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace quor
{

juce::File ResolvedPath::resolve (const juce::File& f)
{
    const auto full = f.getFullPathName();

    if (full.isEmpty() || ! juce::File::isAbsolutePath (full))
        return {};

    return resolveText (full);
}

juce::File ResolvedPath::resolveText (const juce::String& path)
{
    if (! path.startsWithChar ('/'))
        return {};

    // The tail that does not exist yet, collected from the end: each part up to the deepest
    // one there is (a dangling link is there, and leads nowhere).
    juce::StringArray missing;
    auto existing = path;
    struct stat entry {};

    while (::lstat (existing.toRawUTF8(), &entry) != 0)
    {
        const auto trimmed = existing.trimCharactersAtEnd ("/");

        // "name/" where name is there but leads to no folder (a file, a dangling link): the
        // lookup below fails, as the system's does.
        if (trimmed != existing && ::lstat (trimmed.toRawUTF8(), &entry) == 0)
            break;

        const auto lastSlash = trimmed.lastIndexOfChar ('/');
        const auto part = trimmed.substring (lastSlash + 1);

        if (lastSlash < 0 || part.isEmpty())
            return {};

        if (part == "." || part == "..")
            return {}; // a step through a folder that does not exist leads nowhere

        missing.insert (0, part);
        existing = lastSlash == 0 ? juce::String ("/") : trimmed.substring (0, lastSlash);
    }

    const auto resolved = resolveExisting (existing);

    if (resolved == juce::File())
        return {};

    // Appended as plain names: getChildFile would read a part that starts with "~" as a home
    // folder ("~$report.docx", an office lock file, is an ordinary name below the first level).
    auto result = resolved.getFullPathName();

    for (const auto& part : missing)
        result = (result.endsWithChar ('/') ? result : result + "/") + part;

    return juce::File (result);
}

juce::File ResolvedPath::resolveExisting (const juce::String& path)
{
    if (! path.startsWithChar ('/'))
        return {};

    char buffer[PATH_MAX];

    if (::realpath (path.toRawUTF8(), buffer) == nullptr)
        return {}; // a dangling link or a loop: nowhere this can be trusted to lead

    juce::String resolved;

    if (utf8::toText (buffer, std::strlen (buffer), resolved).failed())
        return {}; // a link leads to a name that is not UTF-8 text: no path a check can compare

    return juce::File (resolved);
}

bool ResolvedPath::isBelow (const juce::File& f, const juce::File& folder)
{
    const auto resolvedFolder = resolve (folder);
    const auto resolvedFile = resolve (f);

    // By text: JUCE's isAChildOf recurses once per folder level, and a path holding a name
    // that is not UTF-8 never reaches its root that way (a stack overflow).
    return resolvedFolder != juce::File() && resolvedFile != juce::File() && ContainedPath::isBelowByText (resolvedFile, resolvedFolder);
}

} // namespace quor
