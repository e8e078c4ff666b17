#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quor
{

/** Reads an SFZ file (sections of opcodes describing a multi-sampled instrument) into a
    "samplemap" value tree of single files (SaveMode 1). It does not touch a sampler: callers
    load the tree into a sample map or build a multi-sample set from it.

    Understood: the sections "<control>", "<global>", "<group>" and "<region>" (anywhere on a
    line, as the format allows), 22 opcodes (table in the .cpp; others are ignored), "//"
    comments, note names ("c4" is 60, "c#4" and "db4" are 61, octaves -1..9) and values with
    spaces (a piece without "=" belongs to the value before it). Spaces and tabs separate
    opcodes. A region keeps its own opcodes; what it does not set it inherits from its group,
    then its global, then its control.

    Groups only carry defaults, as the format has it: a region is in a round-robin group of
    its own only when "seq_length"/"seq_position" or "lorand"/"hirand" say so ("RRGroup" is
    1 otherwise), and "RRGroupAmount" is the largest "seq_length" or group found (at least 1).
    Velocity layers come from "lovel"/"hivel" alone.

    Sample paths are "default_path" + "sample" (backslashes read as "/"), resolved against the
    folder of the SFZ file; "FileName" holds the full path.

    Errors throw SfzParsingError with the line number where one applies. Bounded input: files
    above maxFileBytes, more than maxRegions regions (refused at once, nothing built), more
    than maxSections sections or sections nested deeper than maxDepth. The text is read once,
    left to right: the time is linear in its length whatever the line layout. Sections are
    small records that point into the text, and a region becomes its sample as soon as the
    next section opens, so its opcodes are not kept.

    Thread contract: none shared; an importer is made for one import on one thread.
*/
class SfzImporter
{
public:
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
    static constexpr int maxRegions = 131072;
    static constexpr int maxSections = 1 << 20;
    static constexpr int maxDepth = 16;

    struct SfzParsingError
    {
        int lineNumber = 0;
        juce::String message;

        juce::String getErrorMessage() const { return "Line " + juce::String (lineNumber) + ": " + message; }
    };

    explicit SfzImporter (const juce::File& sfzFile);

    /** Reads the file and returns the "samplemap" tree; throws SfzParsingError. */
    juce::ValueTree importSfzFile();

    /** The same for text already read; sample paths still resolve against the file's folder. */
    juce::ValueTree importSfzText (const juce::String& text);

    /** The same for a file's bytes already read, taken as importSfzFile takes the file's:
        as outside_data::toKeptText reads them (plain UTF-8 as it is, other text after a
        byte-order mark, UTF-16 or 8-bit text as JUCE reads text files, always well-formed,
        with U+FFFD for each byte or unit that is no character). More than maxFileBytes are
        refused. */
    juce::ValueTree importSfzBytes (const void* data, size_t numBytes);

    /** A note opcode's value: a note name ("c4" = 60, sharps "#", flats "b", octave -1..9;
        -1 outside 0..127) or else the text's leading integer. */
    static int convertNoteValue (std::string_view text);

    /** The leading decimal integer after optional blanks and a sign (0 when there is none),
        limited to the int range. */
    static int parseLeadingInt (std::string_view text);

private:
    enum class SectionKind : juce::uint8
    {
        control,
        global,
        group,
        region
    };

    /** One opcode as stored: a number, or a range of the text (its value as written). */
    struct OpcodeValue
    {
        juce::uint8 opcode = 0;
        bool isText = false;
        union
        {
            int integer;
            double real;
            struct
            {
                juce::uint32 start, length;
            } text;
        };

        OpcodeValue() : integer (0) {}
    };

    /** One section: its opcodes are the values [firstValue, firstValue + numValues), since
        the opcodes of a file always belong to the section opened last. */
    struct Section
    {
        SectionKind kind;
        juce::uint8 depth = 0;
        int parent = -1;
        int control = -1; // regions: the last "<control>" before them
        juce::uint32 firstValue = 0, numValues = 0;
        int inherited = -1; // the index of its resolved opcodes, once made
    };

    /** The value of each opcode that a section has, its own or inherited, as an index into
        the values plus one (0: none). */
    using Resolved = std::array<juce::uint32, 22>;

    /** The file's bytes: a regular file of at most maxFileBytes. */
    static std::string readSfzBytes (const juce::File& f);

    /** The text of a file's bytes, whichever way they were read (outside_data::toKeptText). */
    static std::string textOfBytes (std::string bytes);

    juce::ValueTree importText (std::string text);
    void parseOpcodes();
    void parseLine (std::string_view line, bool isLastLine);
    void handleHeader (std::string_view name, bool nothingFollows);
    void parseOpcode (std::string_view token);
    OpcodeValue convertOpcodeValue (int opcodeIndex, std::string_view text) const;
    int addSection (SectionKind kind, int parent);
    void ensureImplicitGlobal();
    int nearest (int section, SectionKind kind) const noexcept;

    const Resolved& resolveSection (int section);
    Resolved resolveRegion (int region);
    void addOwnValues (const Section& s, Resolved& target) const noexcept;

    const OpcodeValue* find (const Resolved& r, int opcodeIndex) const noexcept;
    int intOf (const Resolved& r, int opcodeIndex) const noexcept;
    double doubleOf (const Resolved& r, int opcodeIndex) const noexcept;
    std::string_view rawTextOf (const Resolved& r, int opcodeIndex) const noexcept;
    juce::String getSamplePath (const Resolved& region);
    juce::String resolveAgainstFolder (const std::string& relativePath);
    int getRRGroup (const Resolved& region) const noexcept;
    void finishRegion (int regionIndex, bool keepValues);

    juce::File sfzFile;
    std::string text;
    int lineNumber = 0;
    int current = -1;        // the section opcodes go to: the one opened last
    int activeControl = -1;  // the last control section
    bool controlInsideGroup = false;
    int groupAmount = 1;
    juce::ValueTree map;
    std::vector<Section> sections;
    std::vector<OpcodeValue> values;
    std::vector<Resolved> resolved;

    // The last sample path resolved: regions of one sample share the text.
    std::string_view lastDefaultPath, lastSample;
    juce::String lastPath;
    std::string folderPath, joined;
    bool hasLastPath = false;

    JUCE_DECLARE_NON_COPYABLE (SfzImporter)
};

} // namespace quor
