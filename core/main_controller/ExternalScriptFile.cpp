#include "ExternalScriptFile.h"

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

    file.replaceWithText (content.getAllContent().removeCharacters ("\r"), false, false, "\n");
    lastEditTime = modificationTime (file);
    content.setSavePoint();
}

} // namespace quor
