#pragma once

#include "tools/simple_css/StyleSheetCollection.h"

#include <juce_graphics/juce_graphics.h>

namespace quor::multipage
{

/** One embedded file of a dialog: an image, a font, a text or style sheet, an archive or any
    other file, held in memory with its type, the operating systems it belongs to, its id and
    its file name. Elements name it by the reference "${" + id + "}".

    Thread contract: built on the message thread when the State is reset; afterwards read from
    the message thread (lookups) and from the job thread (writeToFile). Only a text lookup that
    asks for reloading changes `data`, on the calling thread (the message thread). */
class Asset : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Asset>;
    using List = juce::ReferenceCountedArray<Asset>;

    enum class Type
    {
        Image = 0,
        File,
        Font,
        Text,
        CSS,
        Archive,
        numTypes
    };

    /** The operating-system codes: 0 every system, 1 Windows, 2 macOS, 3 Linux (this build), 4 a
        placeholder whose data is a single byte. An asset is available here when its code is 0 or 3. */
    static constexpr int allSystems = 0;
    static constexpr int currentOperatingSystem = 3;
    static constexpr int placeholderSystem = 4;

    /** The most bytes an embedded asset may expand to. */
    static constexpr size_t maxExpandedBytes = 64u << 20;

    /** An asset read from the file at the path; its id is "asset_" + the path's 64-bit hash. */
    Asset (const juce::String& path, Type t);

    /** An embedded asset: the bytes are expanded (zstd, no dictionary). When they do not expand,
        they stay as given and loadError says why. */
    static Ptr createFromData (juce::MemoryBlock compressedBytes, Type t, const juce::String& filename,
                               const juce::String& id);

    /** Reads the JSON form. An object with "Data" is embedded; else, with "Filename" and an
        existing project folder, a file asset; else an empty File asset named by its id. */
    static Ptr fromJSON (const juce::var& object, const juce::File& projectDirectory);

    /** "Type", "ID", "RelativePath", "OperatingSystem", "Filename" (relative with "/" when
        useRelativePath is set). */
    juce::var toJSON (const juce::File& projectDirectory) const;

    static Type getTypeFromFile (const juce::String& path);
    static juce::String getIdForPath (const juce::String& path);

    /** The reference text "${" + id + "}" of an id. */
    static juce::String createReference (const juce::String& id) { return "${" + id + "}"; }

    /** The id of a reference: the text between "${" and the closing "}", or empty when the text
        is no complete reference (a missing "}" is no reference). */
    static juce::String getIdFromReference (const juce::String& reference);

    bool isAvailableOnThisSystem() const noexcept
    {
        return operatingSystem == allSystems || operatingSystem == currentOperatingSystem;
    }

    /** Reads the whole file at `filename` (a regular file of at most maxExpandedBytes); a file
        that is missing or refused leaves `data` as it was and says why in loadError. */
    void loadFromFile();

    /** Writes `data` into a temporary file beside the target in chunks of 8192 bytes, calling
        setProgress with the offset of each chunk over the size, then replaces the target with it
        (SiblingFileWriter: a link at the target stays, and the file it names gets the data).
        Throws a failed juce::Result when the asset is not for this system, the file cannot be
        written, or the calling thread is asked to exit; the target is untouched then. */
    bool writeToFile (const juce::File& target, const std::function<void (double)>& setProgress) const;

    static constexpr int writeChunkSize = 8192;

    juce::String toText() const;
    juce::Image toImage() const;
    juce::Font toFont() const;

    /** Parses the text followed by the extra text. Parse errors and warnings are appended to
        problems when given; the collection holds the rules read before an error. */
    simple_css::StyleSheet::Collection toStyleSheet (const juce::String& extra, juce::StringArray* problems = nullptr) const;

    int operatingSystem = allSystems;
    Type type = Type::File;
    juce::MemoryBlock data;
    juce::String id;
    juce::String filename;
    bool useRelativePath = false;

    /** Why the asset has no usable bytes: its file could not be read, or its embedded bytes did
        not expand; empty otherwise. */
    juce::String loadError;

private:
    Asset() = default;
};

} // namespace quor::multipage
