#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

namespace mcl
{

/** The coloured runs of the lines of a juce::CodeDocument, made by a code tokeniser and kept
    per line until the line (or one above it) changes, so that painting a window onto the text
    costs what it shows: the lines on screen and, of a long line, the columns in the window.

    A line is held as its text with tabs widened to spaces (one char32_t per column) and the
    columns where its token runs start. Reading goes on from the nearest kept resume point
    (a token boundary at or before a line's start, kept every few dozen lines) instead of from
    the document's start, and the tokeniser sees the text as the code editor does (tokens may
    span lines: a block comment colours every line it covers).

    Listens to its document (which must outlive it) and forgets the lines from an edited one
    on; of the edited line it keeps what lies before the last checkpoint well before the edit,
    so typing at the end of a long line reads only its last stretch again. Message thread only.
*/
class CodeLineRuns : private juce::CodeDocument::Listener
{
public:
    struct Run
    {
        int column = 0;     ///< where the run starts, in columns (tabs widened)
        int tokenType = -1; ///< the tokeniser's type; -1 without a tokeniser
    };

    struct Line
    {
        std::u32string text;   ///< the line without its line break, tabs widened to spaces
        std::vector<Run> runs; ///< by column, the first at column 0 when the line is not empty
        /** (index after a tab, column after it), in order: maps text positions to columns. */
        std::vector<std::pair<int, int>> tabs;

        /** A token start of the line with what was read before it, kept every
            checkpointSpacing characters: an edit further on reads the line again from the
            last one well before it instead of from the line's start. */
        struct Checkpoint
        {
            int index = 0;      ///< the token's character index in the line
            int column = 0;     ///< its column
            size_t numRuns = 0; ///< the runs that start before it
            size_t numTabs = 0; ///< the tabs before it
        };
        std::vector<Checkpoint> checkpoints;

        /** While an edit has cut the line back to a checkpoint: where its reading goes on
            (the line is read on from there before it is handed out); -1 for a whole line. */
        int resumeIndex = -1;

        int getNumColumns() const noexcept { return (int) text.size(); }

        /** The column of a character index of the line (past its end: one column a character). */
        int getColumnOf (int index) const noexcept;

        /** The runs that meet columns [from, to): first run index and one past the last. */
        std::pair<size_t, size_t> getRunsIn (int from, int to) const noexcept;
    };

    /** Without a tokeniser each line is one run of type -1. */
    CodeLineRuns (juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser, int tabSize = 4);
    ~CodeLineRuns() override;

    void setTabSize (int newTabSize);

    /** The runs of a line, tokenised now when they are not kept; the lines up to lastToKeep are
        tokenised in the same pass. Null for a line outside the document. */
    const Line* getLine (int line, int lastToKeep = -1);

    /** How many lines were tokenised since the start: lets tests see what a paint cost. */
    int getNumLinesTokenised() const noexcept { return numLinesTokenised; }

    /** How many characters the tokeniser's passes read since the start. */
    juce::int64 getNumCharactersRead() const noexcept { return numCharactersRead; }

    /** Characters between a long line's checkpoints, and how far before an edit the one it
        reads on from must lie (more than a token's look past its own end). */
    static constexpr int checkpointSpacing = 1024;
    static constexpr int editMargin = 64;

private:
    struct ResumePoint
    {
        int line = 0;                         ///< the first line whose runs this point gives
        juce::CodeDocument::Iterator tokenStart; ///< a token boundary at or before that line's start
    };

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;
    void forgetFrom (int characterIndex);
    void tokenise (int firstLine, int lastLine);

    juce::CodeDocument& doc;
    juce::CodeTokeniser* tokeniser = nullptr;
    int tabSize = 4;
    std::vector<std::unique_ptr<Line>> lines;
    std::vector<ResumePoint> resumePoints;
    int numLinesTokenised = 0;
    juce::int64 numCharactersRead = 0;

    JUCE_DECLARE_NON_COPYABLE (CodeLineRuns)
};

} // namespace mcl
