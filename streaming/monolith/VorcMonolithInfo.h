#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace quor
{

/** The monolith files of one sample map: the map's samples written one after the other into
    ".vorc" streams ("<id>.ch1", "<id>.ch2", ...), one stream per microphone position and
    split, each sample at the same frame offset in every position's file. The map's "sample"
    trees carry where each sample lies ("MonolithOffset", "MonolithLength", in frames).

    File names: the monolith id ("MonolithReference", else the map's "ID", every "/" turned
    into "_"), then ".ch" and a number: one position gives "ch1" without splits and
    "ch" + (split + 1) with them; several positions give "ch" + (position + 1), followed by
    "a", "b", ... for the split when the map is split.

    The files are opened through the format's memory-mapped readers, which read each block
    from the file rather than from a map, so a file cut short while open reads as corrupt
    instead of ending the process; a section reader (createMonolithReader) reads one sample
    of one position. Every offset and length is checked against its file's frames when the
    metadata is read, so a reader never reads outside its file.

    Thread contract: the info is built and filled on one thread (the loading thread or the
    message thread) before any reader exists; afterwards it is read-only, and the section
    readers of one file share its decoder under that file's lock (the loading thread
    refills while the message thread preloads).
*/
class VorcMonolithInfo : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VorcMonolithInfo>;

    /** Microphone positions and splits one monolith may name (letters "a" to "z"). */
    static constexpr int maxNumChannels = 16;
    static constexpr int maxNumSplits = 26;

    /** "MonolithReference" when present, otherwise "ID" (slashes kept). */
    static juce::String getMonolithId (const juce::ValueTree& sampleMap);

    /** The id as it enters file names: every "/" replaced by "_". */
    static juce::String getFileNameStem (const juce::String& monolithId);

    /** Where a map's monolith files are: counts from the map tree, names, search folders. */
    class FileReference
    {
    public:
        /** Channel count = children of the first "sample" tree (at least 1), split count =
            "MonolithSplitAmount" (0 when absent), monolith = "SaveMode" 2. */
        explicit FileReference (const juce::ValueTree& sampleMap);

        /** Adds a folder to search (in order); a folder already in the list is skipped. */
        void addSearchFolder (const juce::File& folder);

        juce::String getId() const { return id; }
        int getNumChannels() const noexcept { return numChannels; }
        int getNumSplits() const noexcept { return numSplits; }
        bool isMonolith() const noexcept { return monolith; }

        /** The file name of a position and split, e.g. "a_b.ch1" or "a_b.ch2b". */
        juce::String getFileName (int channelIndex, int splitIndex) const;

        /** Every file name: all splits of position 1, then those of position 2, ... */
        juce::StringArray getAllFileNames() const;

        /** The files, each from the first search folder that holds it as a file. Fails with
            "No sample directory specified" without folders, and with a missing file's name
            followed by " can't be found". */
        juce::Result findFiles (juce::Array<juce::File>& result) const;

    private:
        juce::String id;
        int numChannels = 1;
        int numSplits = 0;
        bool monolith = false;
        juce::Array<juce::File> searchFolders;
    };

    /** Where one sample lies in the monolith. */
    struct SampleInfo
    {
        juce::int64 offset = 0;
        juce::int64 length = 0;
        double sampleRate = 0.0;
        int splitIndex = 0;
        juce::StringArray fileNames; // one per microphone position
    };

    /** Over the files that FileReference::findFiles gave (all splits of position 1 first). */
    VorcMonolithInfo (const juce::Array<juce::File>& monolithFiles, const juce::String& monolithId, int numChannels, int numSplits);
    ~VorcMonolithInfo() override;

    /** Opens and maps every file: "File is corrupt" when a file's header or seek table fails
        its checks (or the file is not a lossless stream), "Error at memory mapping" when the
        map cannot be made, followed by ": <file name> can't be read: " and the shared open's
        reason when the file is no regular file (a FIFO, a folder, a link that leads round in
        a loop or to nothing) or is missing. Nothing reads before this succeeded. */
    juce::Result mapFiles();

    /** Reads each "sample" child's place: "MonolithOffset" and "MonolithLength" (required:
        otherwise the sample's file name followed by "\nhas no monolith metadata (probably an
        export error)"), "SampleRate", "MonolithSplitIndex" (default 0) and the file names.
        A place outside its file, or a split the map does not have, fails too. */
    juce::Result fillMetadataInfo (const juce::ValueTree& sampleMap);

    /** Whether the map's samples lie where this monolith's metadata says (each sample's
        offset, length and split): a map that names this monolith with samples in another
        order or place must not read this metadata. */
    bool matchesMetadataOf (const juce::ValueTree& sampleMap) const;

    /** A reader of one sample's section in one position's file (the caller owns it), or
        none when the indices lie outside the map or the files are not mapped. */
    std::unique_ptr<juce::AudioFormatReader> createMonolithReader (int sampleIndex, int channelIndex) const;

    /** Checks every block's CRC of every file ("File is corrupt" at the first damaged one, a
        file the open refuses as mapFiles names it); reads every byte, so it is for checks and
        tools, not for loading. */
    juce::Result verifyAllBlocks() const;

    juce::String getId() const { return id; }

    /** Whether the id names this monolith (slashes and underscores compare equal). */
    bool hasId (const juce::String& otherId) const { return getFileNameStem (otherId) == getFileNameStem (id); }

    int getNumChannels() const noexcept { return numChannels; }
    int getNumSplits() const noexcept { return numSplits; }
    int getNumSamples() const noexcept { return (int) samples.size(); }
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }

    /** The monolith file holding a position of a sample (none when out of range). */
    juce::File getFileFor (int sampleIndex, int channelIndex) const;

    /** The name the map stores for a sample's position (empty when out of range). */
    juce::String getFileName (int sampleIndex, int channelIndex) const;

    const SampleInfo* getSampleInfo (int sampleIndex) const noexcept;

    /** Frames of a mapped file (0 when not mapped). */
    juce::int64 getNumFramesInFile (int fileIndex) const noexcept;

    static const juce::String& getCorruptText();
    static const juce::String& getMappingErrorText();

    struct MappedFile;

    /** What createMonolithReader makes: [offset, offset + length) of one mapped file as a
        reader of its own; frames outside the section are silence. */
    class SectionReader : public juce::AudioFormatReader
    {
    public:
        SectionReader (std::shared_ptr<MappedFile> file, juce::int64 offset, juce::int64 length, double sampleRate);
        ~SectionReader() override;

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override;

        /** Whether a block of the last read failed its checks (it read as silence). */
        bool didLastReadFail() const noexcept { return lastReadFailed; }

    private:
        std::shared_ptr<MappedFile> mappedFile;
        const juce::int64 offset;
        bool lastReadFailed = false;
    };

private:

    int getFileIndex (int channelIndex, int splitIndex) const noexcept;

    juce::Array<juce::File> files;
    juce::String id;
    int numChannels = 1;
    int numSplits = 0;
    std::vector<std::shared_ptr<MappedFile>> mapped;
    std::vector<SampleInfo> samples;

    JUCE_DECLARE_NON_COPYABLE (VorcMonolithInfo)
};

} // namespace quor
