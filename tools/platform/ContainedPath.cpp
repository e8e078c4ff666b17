#include "tools/platform/ContainedPath.h"

#include "tools/platform/ResolvedPath.h"
#include "tools/text/Utf8.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quor
{

namespace
{
juce::String refuse (juce::String& problem, const juce::String& reason, const juce::String& name)
{
    problem = name.isEmpty() ? reason : reason + ": " + name.substring (0, 200);
    return {};
}

/** A part of a name, as a range of its UTF-8 bytes. */
struct NamePart
{
    const char* start;
    size_t size;

    bool isParent() const { return size == 2 && start[0] == '.' && start[1] == '.'; }
};

/** Calls visit with each part of the name between separators (either kind) that is not empty
    or ".", in one pass over its bytes: finding each separator again from the start of the
    text (juce::String's indexes count characters from its start) makes a name of many parts
    quadratic. False when visit stopped the walk by returning false. */
template <typename Visit>
bool forEachPart (const juce::String& name, Visit&& visit)
{
    const auto* p = name.toRawUTF8();
    const auto* const end = p + name.getNumBytesAsUTF8();

    while (p < end)
    {
        const auto* partEnd = p;

        while (partEnd < end && *partEnd != '/' && *partEnd != '\\')
            ++partEnd;

        const NamePart part { p, (size_t) (partEnd - p) };

        if (part.size > 0 && ! (part.size == 1 && *p == '.') && ! visit (part))
            return false;

        p = partEnd + 1;
    }

    return true;
}

/** The parts joined by "/", with a leading "/" when absolute. */
juce::String join (const std::vector<NamePart>& parts, bool absolute)
{
    std::string text;
    size_t total = absolute ? 1 : 0;

    for (const auto& part : parts)
        total += part.size + 1;

    text.reserve (total);

    if (absolute)
        text += '/';

    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            text += '/';

        text.append (parts[i].start, parts[i].size);
    }

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace

juce::String ContainedPath::normaliseRelative (const juce::String& name, juce::String& problem)
{
    problem.clear();

    if (name.isEmpty())
        return refuse (problem, "Refused an empty entry", name);

    if (name[0] == '/' || name[0] == '\\' || name[1] == ':')
        return refuse (problem, "Refused entry with an absolute path", name);

    std::vector<NamePart> kept;
    juce::String reason;

    const auto complete = forEachPart (name, [&] (const NamePart& part)
    {
        if (part.isParent())
            return (reason = "Refused entry outside the target folder", false);

        if (kept.empty() && *part.start == '~')
            return (reason = "Refused entry starting with \"~\"", false);

        if ((int) kept.size() >= maxDepth)
            return (reason = "Refused entry of more than " + juce::String (maxDepth) + " folder levels", false);

        kept.push_back (part);
        return true;
    });

    if (! complete)
        return refuse (problem, reason, name);

    if (kept.empty())
        return refuse (problem, "Refused entry that names no file", name);

    return join (kept, false);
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

    if (ResolvedPath::isBelow (target, root))
        return target;

    // A loop or a link to nothing leads nowhere, outside or in: said as what it is.
    if (const auto why = ResolvedPath::whyUnresolved (target); why.isNotEmpty())
        return (problem = "Refused entry that " + why + ": " + name.substring (0, 200), juce::File());

    return (problem = "Refused entry that leads outside the target folder through a link: " + name.substring (0, 200), juce::File());
}

juce::File ContainedPath::getReadTarget (const juce::File& root, const juce::String& name, juce::String& problem)
{
    // A read through a link out is as much a way out of the folder as a write.
    return getWriteTarget (root, name, problem);
}

juce::File ContainedPath::normaliseAbsolute (const juce::String& path)
{
    if (! path.startsWithChar ('/') && ! path.startsWithChar ('\\'))
        return {};

    std::vector<NamePart> kept;

    const auto complete = forEachPart (path, [&] (const NamePart& part)
    {
        if (! part.isParent())
            kept.push_back (part);
        else if (kept.empty())
            return false;
        else
            kept.pop_back();

        return true;
    });

    return complete ? juce::File (join (kept, true)) : juce::File();
}

bool ContainedPath::isBelowByText (const juce::File& child, const juce::File& parent)
{
    const auto root = parent.getFullPathName();
    const auto path = child.getFullPathName();
    const auto separator = juce::File::getSeparatorString();
    return root.isNotEmpty() && path.startsWith (root.endsWith (separator) ? root : root + separator) && path.length() > root.length() + 1;
}

} // namespace quor
