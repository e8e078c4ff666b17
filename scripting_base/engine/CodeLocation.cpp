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

int ScriptRoot::CodeLocation::getByteOffset() const noexcept
{
    return (int) (location.getAddress() - program.getCharPointer().getAddress());
}

juce::String ScriptRoot::CodeLocation::getLocationName() const
{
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

    for (auto i = where.program.getCharPointer(); i < where.location && ! i.isEmpty();)
    {
        ++e.columnNumber;

        if (i.getAndAdvance() == '\n')
        {
            e.columnNumber = 1;
            ++e.lineNumber;
        }
    }

    return e;
}

juce::String ScriptRoot::Error::getLocationString() const
{
    if (externalLocation.isNotEmpty() && ! externalLocation.contains ("()"))
        return externalLocation + " (" + juce::String (lineNumber) + ")";

    return "Line " + juce::String (lineNumber) + ", column " + juce::String (columnNumber);
}

} // namespace quor
