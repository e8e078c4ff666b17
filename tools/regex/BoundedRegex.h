#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quor
{

/** Regular expressions in the ECMAScript grammar as std::regex reads it with default flags
    (alternation, greedy and lazy quantifiers with counts, groups, non-capturing groups,
    lookahead, back-references, classes with ranges and the \d \w \s escapes, anchors and
    word boundaries; no multi-line mode), matched over bytes by a backtracking matcher that
    always ends.

    Unlike std::regex the matcher keeps its backtracking state on the heap (a long text
    cannot overflow the stack), and it counts its steps: a search that needs more than its
    budget gives up with tooComplex instead of running for minutes (as "(a|a)*b" does on a
    few dozen characters). The caller's checkpoint runs every few thousand steps and may
    throw to stop a search early.

    Limits: patterns of at most maxPatternBytes, nesting at most maxNesting, counts at
    most maxRepetitionCount, a compiled program of at most maxProgramSize instructions;
    other patterns are not valid. A quantified group clears its own captures at every
    iteration, and an iteration that matches nothing ends its loop, as ECMAScript says.

    Threads: a compiled expression is immutable; searches may run on several threads.
*/
class BoundedRegex
{
public:
    enum class Status { matched, noMatch, tooComplex };

    static constexpr size_t maxPatternBytes = 65536;
    static constexpr int maxNesting = 64;
    static constexpr int maxRepetitionCount = 1000;
    static constexpr int maxProgramSize = 100000;
    static constexpr int64_t defaultStepBudget = 20000000;
    static constexpr size_t maxBacktrackEntries = 4000000;

    /** What the searches of one request may still spend, and what they call now and then. */
    struct Budget
    {
        int64_t stepsLeft = defaultStepBudget;
        std::function<void()> checkpoint;
    };

    /** One match: for group 0 (the whole match) and each capture group, its byte range
        in the searched text, or { -1, -1 } for a group that took no part. */
    struct Match
    {
        std::vector<std::pair<int, int>> groups;
    };

    explicit BoundedRegex (const std::string& pattern);
    ~BoundedRegex();

    bool isValid() const noexcept { return valid; }

    /** The capture groups, not counting group 0. */
    int getNumGroups() const noexcept { return numGroups; }

    /** The leftmost match in the text (which is all the matcher sees: "^" matches at its
        start, and a word boundary looks no further back). Texts above 2^31 bytes find nothing. */
    Status search (const char* text, size_t length, Match& match, Budget& budget) const;

    /** The leftmost match that starts at or after byte from, in the whole text: anchors and
        word boundaries see the bytes before from (as a global ECMAScript search continues),
        and the groups are byte ranges from the text's start. */
    Status search (const char* text, size_t length, size_t from, Match& match, Budget& budget) const;

    struct Instruction;
    struct ByteSet;

private:
    struct Runner;

    bool valid = false;
    int numGroups = 0;
    int numRegisters = 0;
    bool anchoredAtStart = false;
    int firstByte = -1; // a byte every match starts with, or -1
    std::vector<Instruction> program;
    std::vector<ByteSet> classes;
};

} // namespace quor
