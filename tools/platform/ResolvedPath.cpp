#include "tools/platform/ResolvedPath.h"

#include "tools/platform/ContainedPath.h"
#include "tools/text/Utf8.h"

#include <cerrno>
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

namespace
{
/** Why a path could not be resolved: the system's error of the lookup that failed (EILSEQ for a
    link that leads to a name that is not UTF-8 text), 0 when the path's own text is the reason. */
struct Failure
{
    int error = 0;
};

juce::File resolveExistingFor (const juce::String& path, Failure& failure)
{
    if (! path.startsWithChar ('/'))
        return {};

    char buffer[PATH_MAX];

    if (::realpath (path.toRawUTF8(), buffer) == nullptr)
        return (failure = { errno }, juce::File()); // a dangling link or a loop: nowhere this can be trusted to lead

    juce::String resolved;

    if (utf8::toText (buffer, std::strlen (buffer), resolved).failed())
        return (failure = { EILSEQ }, juce::File()); // a link leads to a name that is not UTF-8 text: no path a check can compare

    return juce::File (resolved);
}

juce::File resolveTextFor (const juce::String& path, Failure& failure)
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

    const auto resolved = resolveExistingFor (existing, failure);

    if (resolved == juce::File())
        return {};

    // Appended as plain names: getChildFile would read a part that starts with "~" as a home
    // folder ("~$report.docx", an office lock file, is an ordinary name below the first level).
    auto result = resolved.getFullPathName();

    for (const auto& part : missing)
        result = (result.endsWithChar ('/') ? result : result + "/") + part;

    return juce::File (result);
}

juce::String describe (const Failure& failure)
{
    switch (failure.error)
    {
        case 0: return {};
        case ELOOP: return "leads round in a loop of links (a link to itself, or links that lead to each other)";
        case ENOENT: return "leads through a link to nothing";
        case EILSEQ: return "leads through a link to a name that is not UTF-8 text";
        default: return juce::String ("has links that could not be followed (") + juce::String (std::strerror (failure.error)) + ")";
    }
}
} // namespace

juce::File ResolvedPath::resolveText (const juce::String& path)
{
    Failure ignored;
    return resolveTextFor (path, ignored);
}

juce::File ResolvedPath::resolveExisting (const juce::String& path)
{
    Failure ignored;
    return resolveExistingFor (path, ignored);
}

juce::String ResolvedPath::whyUnresolved (const juce::File& f)
{
    const auto full = f.getFullPathName();

    if (full.isEmpty() || ! juce::File::isAbsolutePath (full))
        return {};

    Failure failure;
    return resolveTextFor (full, failure) == juce::File() ? describe (failure) : juce::String();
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
