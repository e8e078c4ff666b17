#include "tools/platform/ContainedPath.h"

#include "tools/platform/ResolvedPath.h"
#include "tools/text/Utf8.h"

#include <cstring>
#include <limits>

namespace quor
{

namespace
{
juce::String refuse (juce::String& problem, const juce::String& reason, const juce::String& name)
{
    problem = name.isEmpty() ? reason : reason + ": " + name.substring (0, 200);
    return {};
}
} // namespace

juce::String ContainedPath::normaliseRelative (const juce::String& name, juce::String& problem)
{
    problem.clear();
    const auto text = name.replaceCharacter ('\\', '/');

    if (text.isEmpty())
        return refuse (problem, "Refused an empty entry", name);

    if (text.startsWithChar ('/') || (text.length() > 1 && text[1] == ':'))
        return refuse (problem, "Refused entry with an absolute path", name);

    juce::StringArray kept;
    int start = 0;

    // Split by hand: StringArray::fromTokens of a name of a million separators is slow.
    for (;;)
    {
        const auto end = text.indexOfChar (start, '/');
        const auto part = end < 0 ? text.substring (start) : text.substring (start, end);

        if (part == "..")
            return refuse (problem, "Refused entry outside the target folder", name);

        if (part.isNotEmpty() && part != ".")
        {
            if (kept.isEmpty() && part.startsWithChar ('~'))
                return refuse (problem, "Refused entry starting with \"~\"", name);

            if (kept.size() >= maxDepth)
                return refuse (problem, "Refused entry of more than " + juce::String (maxDepth) + " folder levels", name);

            kept.add (part);
        }

        if (end < 0)
            break;

        start = end + 1;
    }

    if (kept.isEmpty())
        return refuse (problem, "Refused entry that names no file", name);

    return kept.joinIntoString ("/");
}

juce::String ContainedPath::normaliseRelative (const void* utf8, size_t numBytes, juce::String& problem)
{
    const auto* bytes = static_cast<const char*> (utf8);

    if (numBytes > 0 && std::memchr (bytes, 0, numBytes) != nullptr)
        return refuse (problem, "Refused entry with a zero byte in its name", juce::String());

    if (numBytes > (size_t) std::numeric_limits<int>::max() || ! utf8::isValid (bytes, numBytes))
        return refuse (problem, "Refused entry whose name is not UTF-8 text", juce::String());

    return normaliseRelative (juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + numBytes)), problem);
}

juce::File ContainedPath::getSafeTarget (const juce::File& root, const juce::String& name, juce::String& problem)
{
    const auto relative = normaliseRelative (name, problem);

    if (relative.isEmpty())
        return {};

    const auto rootPath = root.getFullPathName();

    if (rootPath.isEmpty())
        return (problem = "Refused entry without a target folder: " + name.substring (0, 200), juce::File());

    // Built by text: no part of the name is read as a path of its own.
    const auto target = juce::File (rootPath + (rootPath.endsWithChar ('/') ? "" : "/") + relative);

    if (! isBelowByText (target, root))
        return (problem = "Refused entry outside the target folder: " + name.substring (0, 200), juce::File());

    return target;
}

juce::File ContainedPath::getWriteTarget (const juce::File& root, const juce::String& name, juce::String& problem)
{
    const auto target = getSafeTarget (root, name, problem);

    if (target == juce::File())
        return {};

    if (! ResolvedPath::isBelow (target, root))
        return (problem = "Refused entry that leads outside the target folder through a link: " + name.substring (0, 200), juce::File());

    return target;
}

juce::File ContainedPath::normaliseAbsolute (const juce::String& path)
{
    const auto text = path.replaceCharacter ('\\', '/');

    if (! text.startsWithChar ('/'))
        return {};

    juce::StringArray kept;
    int start = 1;

    for (;;)
    {
        const auto end = text.indexOfChar (start, '/');
        const auto part = end < 0 ? text.substring (start) : text.substring (start, end);

        if (part == "..")
        {
            if (kept.isEmpty())
                return {};

            kept.remove (kept.size() - 1);
        }
        else if (part.isNotEmpty() && part != ".")
        {
            kept.add (part);
        }

        if (end < 0)
            break;

        start = end + 1;
    }

    return juce::File ("/" + kept.joinIntoString ("/"));
}

bool ContainedPath::isBelowByText (const juce::File& child, const juce::File& parent)
{
    const auto root = parent.getFullPathName();
    const auto path = child.getFullPathName();
    const auto separator = juce::File::getSeparatorString();
    return root.isNotEmpty() && path.startsWith (root.endsWith (separator) ? root : root + separator) && path.length() > root.length() + 1;
}

} // namespace quor
