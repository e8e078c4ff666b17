#include "ExternalScriptFile.h"
#include "tools/platform/OutsideData.h"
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

    // The document starts as the file's text, so that writing it back keeps the file. A file
    // that is missing leaves the document empty; one that cannot be read (not UTF-8, not a
    // regular file, larger than a script may be) too, with the reason kept, and is never
    // written over.
    if (juce::String text; f.exists())
    {
        if (const auto r = outside_data::readText (f, maxBytes, text); r.wasOk())
            content.replaceAllContent (text);
        else
            readProblem = r.getErrorMessage();
    }

    content.setSavePoint();
    content.clearUndoHistory();
}

void ExternalScriptFile::setRuntimeErrors (const juce::String& errorText)
{
    runtimeErrors.clearQuick();

    for (const auto& l : juce::StringArray::fromLines (errorText))
        if (l.trim().isNotEmpty())
            runtimeErrors.add (RuntimeError (l));

    runtimeErrorBroadcaster.sendMessage (juce::sendNotificationSync, &runtimeErrors);
}

juce::Result ExternalScriptFile::saveFile()
{
    // A document nobody changed since it was read or saved has nothing to write.
    if (resourceType != FileBased || ! content.hasChangedSinceSavePoint())
        return juce::Result::ok();

    // The refusal stays (the document never held the file's text, so a save would put what was
    // typed in place of all of it), but it is said: the edit is not saved.
    if (readProblem.isNotEmpty())
        return juce::Result::fail (SiblingFileWriter::describeFailure (
            file, "it could not be read (" + readProblem + "), so the edited text is not saved over it"));

    // Through a sibling whose write is checked: JUCE's replaceWithText would put a script cut by
    // a full disk in place of the file. A document that was not written stays unsaved. No folder
    // is made for it.
    const auto text = content.getAllContent().removeCharacters ("\r");

    if (const auto r = SiblingFileWriter::replaceText (file, text, "\n"); r.failed())
        return juce::Result::fail (SiblingFileWriter::describeFailure (file, r.getErrorMessage()));

    lastEditTime = modificationTime (file);
    content.setSavePoint();
    return juce::Result::ok();
}

} // namespace quor
