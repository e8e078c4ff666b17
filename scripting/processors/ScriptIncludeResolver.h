#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor
{

/** Turns a script into one self-contained text: each include statement
    `include("name.js");` (optionally `include("{GLOBAL_SCRIPT_FOLDER}name.js");`) is replaced
    by the included file's text between the marker lines "\n//{BEGIN}name\n" and
    "\n//{END}name\n" (the name keeps the wildcard when the statement used it).

    A file is inserted once, at the first statement that reaches it (the list of included
    paths is shared by the whole recursion); every later statement for it disappears.
    Nesting is capped at maxDepth levels: a deeper statement is left out and reported.

    Threads: any; the file reader decides what it touches.
*/
class ScriptIncludeResolver
{
public:
    static constexpr int maxDepth = 32;
    static constexpr const char* globalFolderWildcard = "{GLOBAL_SCRIPT_FOLDER}";

    /** Where include files are read from. */
    struct Folders
    {
        juce::File scriptFolder;       ///< for relative names
        juce::File globalScriptFolder; ///< for names with the wildcard
    };

    /** Reads a resolved file; an empty text for a missing file. */
    using FileReader = std::function<juce::String (const juce::File&)>;

    ScriptIncludeResolver (Folders folders, FileReader reader = {});

    /** Replaces the include statements of the code; paths already in the list give nothing. */
    juce::String resolveIncludes (const juce::String& code, juce::StringArray& includedPaths);

    /** Statements left out: nested deeper than maxDepth, or naming a file outside its folder. */
    const juce::StringArray& getErrors() const noexcept { return errors; }

    /** The file a statement names: an absolute name as it is, any other below its folder through
        the shared contained-path check (no "..", no link on the way that leads out of the
        folder). An empty File, with the reason in problem, for a name that check refuses. */
    juce::File resolveFile (const juce::String& fileName, bool usesGlobalFolder, juce::String& problem) const;

private:
    juce::String resolve (const juce::String& code, juce::StringArray& includedPaths, int depth);

    Folders folders;
    FileReader reader;
    juce::StringArray errors;
};

} // namespace quor
