/*
 * Expands include statements recursively: findIncludes scans one text, resolve works out a
 * replacement for each match and then swaps the statements for them. The list of included paths
 * belongs to the caller and is shared by all levels, which is what ends circular includes.
 * Problems do not stop the work; they collect in errors until the next resolveIncludes call, so
 * one resolver must not serve two threads at the same time.
 */
#include "scripting/processors/ScriptIncludeResolver.h"
#include "scripting/processors/ScriptStateReader.h"
#include "tools/platform/ContainedPath.h"

#include <string>


namespace quor
{

namespace
{
struct IncludeMatch
{
    juce::String statement;
    juce::String fileName;
    bool usesGlobalFolder = false;
};

bool isWordChar (char32_t c) noexcept
{
    // ASCII only: a name with an accented letter or a hyphen does not match, and its statement
    // stays in the text as written.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isNameChar (char32_t c) noexcept
{
    return isWordChar (c) || c == '/' || juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c);
}

juce::String toString (const std::u32string& text, size_t start, size_t end)
{
    // The copy is needed for its terminating zero, because the UTF-32 pointer carries no length
    // and the String reads up to that zero.
    const auto part = text.substr (start, end - start);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (part.c_str())));
}

/** Matches include("[{GLOBAL_SCRIPT_FOLDER}]name.ext"); at the position (no blanks between
    the parts; the name is word characters, blanks and "/", then one "." and word characters).
    A hand-written scan in linear time: a backtracking regex recurses per character. */
bool matchIncludeAt (const std::u32string& text, size_t start, IncludeMatch& m)
{
    static const std::u32string opening = U"include(\"", wildcard = U"{GLOBAL_SCRIPT_FOLDER}", closing = U"\");";

    // The caller must have found the opening at start; it is skipped here without a check. For
    // include("util.js"); at 0 the name starts at 9, the "." is at 13, the scan stops at 16 on the
    // quote and the statement ends at 19.
    size_t i = start + opening.size();
    m.usesGlobalFolder = text.compare (i, wildcard.size(), wildcard) == 0;

    if (m.usesGlobalFolder)
        i += wildcard.size();

    const size_t nameStart = i;
    size_t lastDot = std::u32string::npos;

    for (; i < text.size() && (isNameChar (text[i]) || text[i] == '.'); ++i)
    {
        if (text[i] != '.')
            continue;

        if (lastDot != std::u32string::npos)
            return false; // a second "."

        lastDot = i;
    }

    // Refuses a name without ".", one that starts with it (".js") and one that ends with it
    // ("util.").
    if (lastDot == std::u32string::npos || lastDot == nameStart || lastDot + 1 == i)
        return false;

    // The scan above lets blanks and "/" through everywhere, so the part after the "." is checked
    // again: "a.j/s" is no match.
    for (size_t k = lastDot + 1; k < i; ++k)
        if (! isWordChar (text[k]))
            return false;

    if (text.compare (i, closing.size(), closing) != 0)
        return false;

    // The file name leaves out the wildcard, while the statement keeps it, since the statement is
    // the exact text to be replaced later.
    m.fileName = toString (text, nameStart, i);
    m.statement = toString (text, start, i + closing.size());
    return true;
}

juce::Array<IncludeMatch> findIncludes (const juce::String& code)
{
    const std::u32string text (reinterpret_cast<const char32_t*> (code.toUTF32().getAddress()));
    juce::Array<IncludeMatch> matches;

    for (auto start = text.find (U"include(\""); start != std::u32string::npos; start = text.find (U"include(\"", start + 1))
    {
        IncludeMatch m;

        if (matchIncludeAt (text, start, m))
            matches.add (m);
    }

    return matches;
}

juce::String replaceEvery (const juce::String& code, const juce::String& statement, const juce::String& replacement)
{
    juce::String result;
    int start = 0;

    for (int found = code.indexOf (statement); found >= 0; found = code.indexOf (start, statement))
    {
        result << code.substring (start, found) << replacement;
        start = found + statement.length();
    }

    return result + code.substring (start);
}
} // namespace

ScriptIncludeResolver::ScriptIncludeResolver (Folders f, FileReader r) : folders (std::move (f)), reader (std::move (r))
{
    if (! reader)
        reader = [] (const juce::File& file)
        {
            juce::String text;
            ScriptStateReader::readScriptFile (file, text);
            return text;
        };
}

juce::File ScriptIncludeResolver::resolveFile (const juce::String& fileName, bool usesGlobalFolder, juce::String& problem) const
{
    problem = {};

    // With the wildcard a leading "/" does not make the name absolute: it still has to pass the
    // contained-path check below the global folder.
    if (! usesGlobalFolder && juce::File::isAbsolutePath (fileName))
        return juce::File (fileName);

    return ContainedPath::getReadTarget (usesGlobalFolder ? folders.globalScriptFolder : folders.scriptFolder, fileName, problem);
}

juce::String ScriptIncludeResolver::resolveIncludes (const juce::String& code, juce::StringArray& includedPaths)
{
    // Cleared here and not in resolve, because the nested levels add to the same list.
    errors.clear();
    return resolve (code, includedPaths, 0);
}

juce::String ScriptIncludeResolver::resolve (const juce::String& code, juce::StringArray& includedPaths, int depth)
{
    const auto matches = findIncludes (code);
    // Runs parallel to matches, index for index. Each way through the loop must add exactly one
    // entry, an empty one for a dropped statement, or the later statements would get the wrong
    // text.
    juce::StringArray replacements;

    for (const auto& m : matches)
    {
        juce::String problem;
        const auto file = resolveFile (m.fileName, m.usesGlobalFolder, problem);
        const auto path = file.getFullPathName();

        if (problem.isNotEmpty())
        {
            errors.add (m.fileName + ": " + problem);
            replacements.add ({});
            continue;
        }

        // Tested before the depth, so a file that is already in the list is dropped without an
        // error even at the deepest level.
        if (includedPaths.contains (path))
        {
            replacements.add ({});
            continue;
        }

        // The script itself is depth 0, so statements at depths 0 to 31 are expanded. A text at
        // depth 32 is still inserted, but a new file it includes is reported.
        if (depth >= maxDepth)
        {
            errors.add (m.fileName + ": include nested deeper than " + juce::String (maxDepth) + " levels");
            replacements.add ({});
            continue;
        }

        // Listed before the recursion: a file that includes itself, directly or through others,
        // then finds its own path here and the chain ends.
        includedPaths.add (path);
        const auto name = (m.usesGlobalFolder ? juce::String (globalFolderWildcard) : juce::String()) + m.fileName;
        const auto text = resolve (reader (file), includedPaths, depth + 1);
        replacements.add ("\n//{BEGIN}" + name + "\n" + text + "\n//{END}" + name + "\n");
    }

    auto result = code;

    for (int i = 0; i < matches.size(); ++i)
        result = replaceEvery (result, matches.getReference (i).statement, replacements[i]);

    return result;
}

} // namespace quor
