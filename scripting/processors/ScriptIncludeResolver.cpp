#include "scripting/processors/ScriptIncludeResolver.h"

#include <regex>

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

juce::Array<IncludeMatch> findIncludes (const juce::String& code)
{
    // include("[{GLOBAL_SCRIPT_FOLDER}]name.ext"); with no blanks between the parts.
    static const std::regex pattern (R"re(include\("(\{GLOBAL_SCRIPT_FOLDER\})?([\w\s/]+\.\w+)"\);)re");

    juce::Array<IncludeMatch> matches;
    const auto text = code.toStdString();

    for (auto it = std::sregex_iterator (text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        matches.add ({ juce::String::fromUTF8 ((*it)[0].str().c_str()),
                       juce::String::fromUTF8 ((*it)[2].str().c_str()),
                       (*it)[1].matched });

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
        reader = [] (const juce::File& file) { return file.existsAsFile() ? file.loadFileAsString() : juce::String(); };
}

juce::File ScriptIncludeResolver::resolveFile (const juce::String& fileName, bool usesGlobalFolder) const
{
    if (usesGlobalFolder)
        return folders.globalScriptFolder.getChildFile (fileName);

    if (juce::File::isAbsolutePath (fileName))
        return juce::File (fileName);

    return folders.scriptFolder.getChildFile (fileName);
}

juce::String ScriptIncludeResolver::resolveIncludes (const juce::String& code, juce::StringArray& includedPaths)
{
    errors.clear();
    return resolve (code, includedPaths, 0);
}

juce::String ScriptIncludeResolver::resolve (const juce::String& code, juce::StringArray& includedPaths, int depth)
{
    const auto matches = findIncludes (code);
    juce::StringArray replacements;

    for (const auto& m : matches)
    {
        const auto file = resolveFile (m.fileName, m.usesGlobalFolder);
        const auto path = file.getFullPathName();

        if (includedPaths.contains (path))
        {
            replacements.add ({});
            continue;
        }

        if (depth >= maxDepth)
        {
            errors.add (m.fileName + ": include nested deeper than " + juce::String (maxDepth) + " levels");
            replacements.add ({});
            continue;
        }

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
