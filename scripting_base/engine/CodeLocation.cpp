/*
 * Turns a position in script text into line, column and name for error reports. raise() offers an
 * error to the innermost run and throws only when that run does not take it. Every line and column
 * here comes from one scan of the text in findLineAndColumn().
 */
#include "scripting_base/engine/RootObject.h"

namespace quor
{

ScriptRoot::CodeLocation::CodeLocation (const juce::String& code, const juce::String& externalFileName)
    : program (code), externalFile (externalFileName), location (program.getCharPointer())
{
}

void ScriptRoot::CodeLocation::throwError (const juce::String& message) const
{
    throw ScriptRoot::Error::fromLocation (*this, message);
}

void ScriptRoot::CodeLocation::raise (const ScriptErrorText& text) const
{
    int line = 1, column = 1;
    findLineAndColumn (line, column);

    // When the run takes the error, raise() returns normally, so the caller must leave its own
    // work by itself.
    if (! QuorJavascriptEngine::RunScope::stopInnermostRunOnError (line, column, text.get()))
        throwError (text.toString());
}

void ScriptRoot::CodeLocation::raise (const char* text) const
{
    raise (ScriptErrorText (text));
}

void ScriptRoot::CodeLocation::raise (const juce::String& text) const
{
    raise (ScriptErrorText (text));
}

void ScriptRoot::CodeLocation::locateQuietError() const noexcept
{
    // Tested first because finding the line scans the program from its start.
    if (! QuorJavascriptEngine::RunScope::hasUnlocatedQuietError())
        return;

    int line = 1, column = 1;
    findLineAndColumn (line, column);
    QuorJavascriptEngine::RunScope::locateQuietError (line, column);
}

void ScriptRoot::CodeLocation::findLineAndColumn (int& line, int& column) const noexcept
{
    line = 1;
    column = 1;

    for (auto i = program.getCharPointer(); i < location && ! i.isEmpty();)
    {
        ++column;

        if (i.getAndAdvance() == '\n')
        {
            column = 1;
            ++line;
        }
    }
}

// Counts bytes, not characters: an "é" before the location adds 2 here but 1 to the column.
int ScriptRoot::CodeLocation::getByteOffset() const noexcept
{
    return (int) (location.getAddress() - program.getCharPointer().getAddress());
}

juce::String ScriptRoot::CodeLocation::getLocationName() const
{
    // "function foo(x)" gives "foo"; "function (x)" gives an empty name.
    if (program.startsWith ("function"))
        return program.fromFirstOccurrenceOf ("function ", false, false).upToFirstOccurrenceOf ("(", false, false);

    if (externalFile.isEmpty())
        return "onInit";

    return externalFile.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}

ScriptRoot::Error ScriptRoot::Error::fromLocation (const ScriptRoot::CodeLocation& where, const juce::String& message)
{
    ScriptRoot::Error e;
    e.offset = where.getByteOffset();
    e.errorMessage = message;
    e.externalLocation = where.externalFile;
    where.findLineAndColumn (e.lineNumber, e.columnNumber);

    return e;
}

juce::String ScriptRoot::Error::getLocationString() const
{
    if (externalLocation.isNotEmpty() && ! externalLocation.contains ("()"))
        return externalLocation + " (" + juce::String (lineNumber) + ")";

    return "Line " + juce::String (lineNumber) + ", column " + juce::String (columnNumber);
}

} // namespace quor
