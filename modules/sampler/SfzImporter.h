#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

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

    Sample paths are "default_path" + "sample" (backslashes read as "/"), resolved against the
    folder of the SFZ file; "FileName" holds the full path.

    Errors throw SfzParsingError with the line number where one applies. Bounded input: files
    above maxFileBytes, more than maxSections sections or sections nested deeper than maxDepth
    are refused; the reader is linear in the length of the text.

    Thread contract: none shared; an importer is made for one import on one thread.
*/
class SfzImporter
{
public:
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
    static constexpr int maxSections = 1 << 20;
    static constexpr int maxDepth = 16;

    struct SfzParsingError
    {
        int lineNumber = 0;
        juce::String message;

        juce::String getErrorMessage() const { return "Line " + juce::String (lineNumber) + ": " + message; }
    };

    /** One section of the file; parents own their children. */
    class SfzOpcodeTarget : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SfzOpcodeTarget>;

        /** Appends itself to the parent's children. */
        explicit SfzOpcodeTarget (SfzOpcodeTarget* parentSection);

        virtual juce::String getTypeString() const = 0;

        juce::NamedValueSet values;
        juce::ReferenceCountedArray<SfzOpcodeTarget> children;
        SfzOpcodeTarget* parent = nullptr; // owns this section
        int depth = 0;
    };

    struct Region : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getTypeString() const override { return "<region>"; }

        /** The last "<control>" before the region: its opcodes reach the region even where
            the control is no ancestor (a "<group>" after it hangs beside it). */
        SfzOpcodeTarget* control = nullptr;
    };

    struct Global : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getTypeString() const override { return "<global>"; }
    };

    struct Group : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getTypeString() const override { return "<group>"; }
        juce::String label;
    };

    struct Control : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getTypeString() const override { return "<control>"; }
        juce::String unused;
    };

    explicit SfzImporter (const juce::File& sfzFile);

    /** Reads the file and returns the "samplemap" tree; throws SfzParsingError. */
    juce::ValueTree importSfzFile();

    /** The same for text already read; sample paths still resolve against the file's folder. */
    juce::ValueTree importSfzText (const juce::String& text);

    /** A note opcode's value: a note name ("c4" = 60, sharps "#", flats "b", octave -1..9;
        -1 outside 0..127) or else the text's leading integer. */
    static int convertNoteValue (std::string_view text);

    /** The leading decimal integer after optional blanks and a sign (0 when there is none),
        limited to the int range. */
    static int parseLeadingInt (std::string_view text);

private:
    void parseOpcodes (const std::string& text);
    void parseLine (std::string_view line, bool isLastLine);
    void handleHeader (std::string_view name, bool nothingFollows);
    void parseOpcode (std::string_view token);
    juce::var convertOpcodeValue (int opcodeIndex, std::string_view text) const;
    void applyInheritedOpcodes();
    juce::String getSamplePath (const SfzOpcodeTarget& region) const;
    static int getRRGroup (const SfzOpcodeTarget& region);
    void addSection (SfzOpcodeTarget* section);
    void ensureImplicitGlobal();

    juce::File sfzFile;
    int lineNumber = 0;
    int numSections = 0;
    SfzOpcodeTarget::Ptr currentTarget;
    SfzOpcodeTarget* activeControl = nullptr; // the last control section, owned by the tree
    juce::ReferenceCountedArray<SfzOpcodeTarget> roots; // every parentless section, in file order
    juce::Array<SfzOpcodeTarget*> groups;               // every group, in file order

    JUCE_DECLARE_NON_COPYABLE (SfzImporter)
};

} // namespace quor
