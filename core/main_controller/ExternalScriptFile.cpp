#include "ExternalScriptFile.h"
#include "tools/platform/SiblingFileWriter.h"

namespace quor
{

namespace
{
juce::int64 modificationTime (const juce::File& f)
{
    return f.existsAsFile() ? f.getLastModificationTime().toMilliseconds() : 0;
}
} // namespace

ExternalScriptFile::RuntimeError::RuntimeError (const juce::String& text)
{
    file = text.upToFirstOccurrenceOf ("(", false, false);
    line = text.contains ("(") ? text.fromFirstOccurrenceOf ("(", false, false).getIntValue() : 0;

    auto parts = juce::StringArray::fromTokens (text.fromFirstOccurrenceOf (")", false, false), ":", "");
    parts.removeEmptyStrings (true);

    level = parts[0].trim() == "warning" ? Warning : Error;
    message = parts[1].trim();

    if (message.isEmpty())
        level = Invalid;
}

ExternalScriptFile::ExternalScriptFile (const juce::File& f)
    : lastEditTime (modificationTime (f)), file (f)
{
    content.setNewLineCharacters ("\r\n");
}

void ExternalScriptFile::setRuntimeErrors (const juce::String& errorText)
{
    runtimeErrors.clearQuick();

    for (const auto& l : juce::StringArray::fromLines (errorText))
        if (l.trim().isNotEmpty())
            runtimeErrors.add (RuntimeError (l));

    runtimeErrorBroadcaster.sendMessage (juce::sendNotificationSync, &runtimeErrors);
}

void ExternalScriptFile::saveFile()
{
    if (resourceType != FileBased)
        return;

    // Through a sibling whose write is checked: JUCE's replaceWithText would put a script cut by
    // a full disk in place of the file. A document that was not written stays unsaved. No folder
    // is made for it.
    const auto text = content.getAllContent().removeCharacters ("\r");

    if (SiblingFileWriter::replaceText (file, text, "\n").failed())
        return;

    lastEditTime = modificationTime (file);
    content.setSavePoint();
}

} // namespace quor
