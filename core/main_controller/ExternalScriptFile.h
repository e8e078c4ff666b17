#pragma once

#include "tools/events/LambdaBroadcaster.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

/** A script file that scripts include: a file on disk or one embedded in the plug-in, with
    its editable document and the runtime errors last reported for it.

    Thread contract: created, read and written on the thread that compiles or includes the
    script; the error broadcaster tells the script editors on that thread.
*/
class ExternalScriptFile : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ExternalScriptFile>;

    enum ResourceType { EmbeddedInSnippet = 0, FileBased = 1 };

    struct RuntimeError
    {
        enum Level { Error = 0, Warning = 1, Invalid = 2 };

        /** Parses "file(line): kind: message"; anything without a message is Invalid. */
        explicit RuntimeError (const juce::String& line);
        RuntimeError() = default;

        int level = Invalid;
        juce::String file;
        int line = -1;
        juce::String message;
    };

    /** The largest script file read into the document. */
    static constexpr juce::int64 maxBytes = 16 * 1024 * 1024;

    /** The document holds the file's text, read through the checked door (empty when the
        file is missing or cannot be read). */
    explicit ExternalScriptFile (const juce::File& f);

    const juce::File& getFile() const noexcept { return file; }
    juce::CodeDocument& getFileDocument() noexcept { return content; }

    int getResourceType() const noexcept { return resourceType; }
    void setResourceType (int t) noexcept { resourceType = t; }

    juce::int64 getLastEditTime() const noexcept { return lastEditTime; }

    /** Replaces the errors with one per line of the text and tells the broadcaster. */
    void setRuntimeErrors (const juce::String& errorText);
    const juce::Array<RuntimeError>& getRuntimeErrors() const noexcept { return runtimeErrors; }

    /** Why the file, which exists, could not be read into the document (not UTF-8, not a
        regular file, larger than maxBytes); empty when it was read or is missing. */
    const juce::String& getReadProblem() const noexcept { return readProblem; }

    /** Writes the document through a temporary sibling with Unix line ends (file-based only,
        and only when it changed since it was read or saved). A write that fails keeps the old
        file and leaves the document unsaved. A file that could not be read is never written:
        the document does not hold its text. Either way the result says why, in the words of
        SiblingFileWriter::describeFailure ("Can't write <path>: <reason>"); a document that
        was written, or had nothing to write, gives ok. */
    juce::Result saveFile();

    LambdaBroadcaster<const juce::Array<RuntimeError>*> runtimeErrorBroadcaster;

private:
    juce::int64 lastEditTime = 0;
    int resourceType = FileBased;
    juce::Array<RuntimeError> runtimeErrors;
    juce::File file;
    juce::String readProblem;
    juce::CodeDocument content;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalScriptFile)
};

} // namespace quor
