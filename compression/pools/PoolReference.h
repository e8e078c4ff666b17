#pragma once

#include "compression/pools/PoolHost.h"

#include <juce_core/juce_core.h>

namespace quor
{

class PoolBase;

/** The key of a pool entry: a reference text with an optional wildcard,
    resolved to a mode and a file, and identified by the 64-bit hash code of the
    reference text (juce::String::hashCode64).

    Reference texts:
    - "{PROJECT_FOLDER}" + relative path: a file in the project's folder of the
      reference's kind (mode 2);
    - "{SAMPLE_FOLDER}" / "{AUDIO_FILES}" + relative path: a file in the
      project's samples / audio-files folder (mode 2);
    - "{EXP::" + expansion name + "}" + relative path: a file in that
      expansion's folder of the kind (mode 3; the file stays empty when no such
      expansion is installed);
    - an absolute path: inside one of those folders it becomes the wildcard form
      above, otherwise it stays a plain file (mode 1);
    - anything else is invalid (mode 0). Embedded pool data is mode 4; the pools
      make such references themselves.
    Both "/" and "\" separate folders in a reference text.

    Thread contract: a value type; copies are independent.
*/
class PoolReference
{
public:
    enum Mode
    {
        Invalid = 0,
        AbsolutePath,
        ProjectPath,
        ExpansionPath,
        EmbeddedResource,
        numModes
    };

    /** The empty reference: empty texts, mode 0, hash code 0. */
    PoolReference() = default;

    /** Parses a reference text (or a full path) for a folder kind. */
    PoolReference (const PoolHost* host, const juce::String& referenceOrPath, int folderType);

    /** A reference to an item of embedded pool data, served by the owner pool. */
    static PoolReference embedded (const juce::String& referenceText, int folderType, PoolBase* ownerPool);

    bool operator== (const PoolReference& other) const noexcept { return hashCode == other.hashCode; }
    bool operator!= (const PoolReference& other) const noexcept { return hashCode != other.hashCode; }

    /** Mode 2, 3 or 4, or mode 1 with a file that exists as a file. */
    bool isValid() const;
    bool isAbsoluteFile() const noexcept { return mode == AbsolutePath; }
    bool isEmbeddedReference() const noexcept { return mode == EmbeddedResource; }

    juce::String getReferenceString() const { return reference; }
    juce::File getFile() const { return file; }
    Mode getMode() const noexcept { return mode; }
    juce::int64 getHashCode() const noexcept { return hashCode; }
    int getFileType() const noexcept { return folderType; }
    PoolBase* getOwnerPool() const;

    /** A file stream for modes 1 to 3 (null when the file is missing or no regular file:
        RegularFile), the owner pool's data stream for mode 4, null otherwise. */
    std::unique_ptr<juce::InputStream> createInputStream() const;

    /** The same; when it gives null, whyNot says why something at the path was refused
        (RegularFile::describe: "it is not a regular file", ...) or why the path check gave no
        file (a link inside the folder that leads out of it), and is empty when nothing is
        there to read. */
    std::unique_ptr<juce::InputStream> createInputStream (juce::String& whyNot) const;

    /** What follows the reference text where a pool could give no entry for it: "wasn't
        found." when nothing at its path was refused, else "can't be read: " and whyNot. */
    static juce::String describeUnread (const juce::String& whyNot);

    /** describeUnread() of what createInputStream finds at the path now, for callers that
        name the reference in their own error. */
    juce::String describeUnread() const;

    /** An object with "HashCode", "Mode", "Reference", "Type" and "File". */
    juce::var createVarDescription() const;

private:
    void parse (const PoolHost* host, const juce::String& text);
    bool resolveWildcard (const PoolHost* host, const juce::String& text);
    void resolveAbsolutePath (const PoolHost* host, const juce::File& path);

    juce::String reference;
    juce::File file;
    /** Why the path check gave no file for the reference's path (a link out of its folder). */
    juce::String pathProblem;
    Mode mode = Invalid;
    juce::int64 hashCode = 0;
    juce::WeakReference<PoolBase> owner;
    int folderType = 0;
};

} // namespace quor
