/*
 * Matches byte patterns by backtracking, within a step budget the caller hands in. The constructor
 * turns the pattern into a tree with Parser, notes which capture groups lie below each node, and
 * lets Compiler flatten the tree into a program of Instructions whose jumps are indices; a pattern
 * that fails on the way leaves the object invalid and without a program. search() then tries start
 * positions from left to right, and a Runner executes the program at each of them. The Runner
 * keeps one stack that holds both the choices to return to and the old values of captures and
 * registers, so going back to a choice also undoes what happened since. Running out of steps or
 * stack is thrown as TooComplex and comes out as a status of its own, apart from "no match".
 */
#include "tools/regex/BoundedRegex.h"

#include <climits>
#include <cstring>

namespace quor
{

//==============================================================================
struct BoundedRegex::ByteSet
{
    // One bit per byte value: b sits in word b / 64 at bit b % 64, so 'A' (65) is bit 1 of word 1.
    uint64_t bits[4] = {};

    // b must be 0 to 255, as anything else would index past the four words; the -1 that
    // parseClassAtom() returns has to be filtered out before it gets here.
    void add (int b) noexcept { bits[b >> 6] |= (uint64_t) 1 << (b & 63); }
    void addRange (int from, int to) noexcept { for (int b = from; b <= to; ++b) add (b); }
    void addSet (const ByteSet& other) noexcept { for (int i = 0; i < 4; ++i) bits[i] |= other.bits[i]; }
    void invert() noexcept { for (auto& w : bits) w = ~w; }
    bool contains (unsigned char b) const noexcept { return (bits[b >> 6] >> (b & 63)) & 1; }
};

// What a and b mean depends on the operation. Targets are indices into the program, and an
// operation without a target goes on to the instruction after it.
enum class Op : uint8_t
{
    byte,           // a: the byte
    any,            // every byte but line feed and carriage return
    byteClass,      // a: the class
    split,          // a: tried first, b: tried on backtracking
    jump,           // a: target
    save,           // a: capture slot
    atStart,
    atEnd,
    wordBoundary,
    notWordBoundary,
    backReference,  // a: group
    lookahead,      // a: start of the sub-program, b: 1 when negative
    mark,           // a: register: remembers the position
    // Keeps a loop whose body can match nothing from going round forever at one position.
    progress,       // a: register: fails when the position has not moved since the mark
    clearGroups,    // a: first group, b: last group
    match
};

struct BoundedRegex::Instruction
{
    Op op;
    int a = 0, b = 0;
};

namespace bounded_regex
{
    // ASCII only: bytes from 0x80 up are not word bytes, so a word boundary can fall inside a word
    // with UTF-8 letters.
    bool isWordByte (unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    BoundedRegex::ByteSet digits()
    {
        BoundedRegex::ByteSet s;
        s.addRange ('0', '9');
        return s;
    }

    BoundedRegex::ByteSet wordBytes()
    {
        BoundedRegex::ByteSet s;
        s.addRange ('a', 'z');
        s.addRange ('A', 'Z');
        s.addRange ('0', '9');
        s.add ('_');
        return s;
    }

    BoundedRegex::ByteSet spaces()
    {
        BoundedRegex::ByteSet s;

        for (int c : { ' ', '\t', '\n', '\v', '\f', '\r' })
            s.add (c);

        return s;
    }

    int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Can't be mistaken for a count that was read, since those are never negative.
    constexpr int unbounded = -1;

    /** The parsed pattern. */
    struct Node
    {
        enum class Type { empty, byte, any, byteClass, group, alternation, sequence, repeat,
                          atStart, atEnd, wordBoundary, notWordBoundary, backReference, lookahead };

        explicit Node (Type t) : type (t) {}

        Type type;
        int value = 0;                  // byte, class index, group number (-1: not capturing), back-reference
        int min = 0, max = 0;           // repeat
        bool greedy = true, negative = false;
        // The starting values are neutral for the min and max in collectGroups(); a lastGroup
        // still at -1 means there is no capture group inside.
        int firstGroup = INT_MAX, lastGroup = -1; // capture groups inside, for clearing per iteration
        std::vector<std::unique_ptr<Node>> children;
    };

    using NodePtr = std::unique_ptr<Node>;

    /** Recursive descent over the pattern; any failure makes the whole pattern invalid. */
    struct Parser
    {
        // Thrown from any depth of the descent and caught in the BoundedRegex constructor.
        struct Invalid {};

        // Both references must outlive the parser; the sets of the pattern's classes are appended
        // to c while parsing.
        Parser (const std::string& p, std::vector<BoundedRegex::ByteSet>& c) : pattern (p), classes (c) {}

        NodePtr parse()
        {
            auto n = parseAlternation (0);

            if (position != pattern.size())
                throw Invalid(); // a ")" without its "("

            // Asked at the end because a reference may stand before its group: "\1(a)" is
            // accepted, "\2(a)" is not. It also keeps the capture slots the matcher reads for a
            // reference inside its vector.
            if (maxBackReference > numGroups)
                throw Invalid();

            return n;
        }

        bool atEnd() const noexcept { return position >= pattern.size(); }
        // Gives 0 past the end. The constructor refuses patterns with a zero byte, so 0 can't be a
        // character of the pattern.
        char peek (size_t ahead = 0) const noexcept { return position + ahead < pattern.size() ? pattern[position + ahead] : 0; }
        // Throwing at the end is what makes cut-off patterns such as "a\" or "(a" invalid, without
        // a test at each caller.
        char next() { if (atEnd()) throw Invalid(); return pattern[position++]; }

        NodePtr parseAlternation (int depth)
        {
            // Each group goes one level deeper, so this bounds the recursion of the parser and of
            // the tree walks after it.
            if (depth > BoundedRegex::maxNesting)
                throw Invalid();

            auto first = parseSequence (depth);

            if (peek() != '|' || atEnd())
                return first;

            auto alternation = std::make_unique<Node> (Node::Type::alternation);
            alternation->children.push_back (std::move (first));

            while (! atEnd() && peek() == '|')
            {
                ++position;
                alternation->children.push_back (parseSequence (depth));
            }

            return alternation;
        }

        NodePtr parseSequence (int depth)
        {
            // May stay without children, as for "", "()" or the right side of "a|"; such a
            // sequence matches the empty text.
            auto sequence = std::make_unique<Node> (Node::Type::sequence);

            while (! atEnd() && peek() != '|' && peek() != ')')
                sequence->children.push_back (parseQuantified (depth));

            return sequence;
        }

        static bool isAssertion (const Node& n) noexcept
        {
            // Lookaheads are not in this list, so "(?=a)*" is accepted; the progress check ends
            // such a loop.
            return n.type == Node::Type::atStart || n.type == Node::Type::atEnd
                || n.type == Node::Type::wordBoundary || n.type == Node::Type::notWordBoundary;
        }

        /** Reads a count after "{"; false (and nothing read) when no count follows. */
        bool readCount (int& value)
        {
            if (atEnd() || peek() < '0' || peek() > '9')
                return false;

            long long v = 0;

            while (! atEnd() && peek() >= '0' && peek() <= '9')
            {
                // The bound is tested after each digit, so a long run of digits throws well before
                // v could overflow. The throw also comes when no "}" follows, where a small count
                // would have left the brace a plain character.
                v = v * 10 + (next() - '0');

                if (v > BoundedRegex::maxRepetitionCount)
                    throw Invalid(); // a count the matcher would have to spell out
            }

            value = (int) v;
            return true;
        }

        /** "{n}", "{n,}" or "{n,m}" at the position; false (nothing read) for any other "{". */
        bool readBraces (int& min, int& max)
        {
            // Remembered so that text which turns out not to be a count can be read again as plain
            // characters. In "a{b" this returns false, "a" stands alone, and the next atom is a
            // plain "{". "{,3}" is plain text too, as the first count is required.
            const auto start = position;
            ++position; // "{"

            if (! readCount (min))
            {
                position = start;
                return false;
            }

            max = min;

            if (! atEnd() && peek() == ',')
            {
                ++position;

                // "{2,}" has no second count and becomes 2 to unbounded; "{2}" never gets here and
                // keeps max equal to min.
                if (! readCount (max))
                    max = unbounded;
            }

            if (atEnd() || peek() != '}')
            {
                position = start;
                return false;
            }

            ++position;

            if (max != unbounded && max < min)
                throw Invalid();

            return true;
        }

        NodePtr parseQuantified (int depth)
        {
            // The quantifier binds to this one atom, so "ab+" repeats "b" alone.
            auto atom = parseAtom (depth);
            int min = 0, max = 0;

            if (atEnd())
                return atom;

            const char c = peek();

            if (c == '*')       { ++position; min = 0; max = unbounded; }
            else if (c == '+')  { ++position; min = 1; max = unbounded; }
            else if (c == '?')  { ++position; min = 0; max = 1; }
            else if (c == '{')  { if (! readBraces (min, max)) return atom; }
            else                return atom;

            if (isAssertion (*atom))
                throw Invalid(); // nothing to repeat

            auto repeat = std::make_unique<Node> (Node::Type::repeat);
            repeat->min = min;
            repeat->max = max;

            if (! atEnd() && peek() == '?')
            {
                ++position;
                repeat->greedy = false;
            }

            repeat->children.push_back (std::move (atom));

            // A quantifier right after a quantifier ("a**") repeats nothing.
            if (! atEnd() && (peek() == '*' || peek() == '+' || peek() == '?'))
                throw Invalid();

            return repeat;
        }

        NodePtr byteNode (int b)
        {
            auto n = std::make_unique<Node> (Node::Type::byte);
            n->value = b & 0xff;
            return n;
        }

        NodePtr classNode (const BoundedRegex::ByteSet& set)
        {
            auto n = std::make_unique<Node> (Node::Type::byteClass);
            // The node carries the index of its set, which ends up as operand a of the byteClass
            // instruction; the order of classes must not change after this.
            n->value = (int) classes.size();
            classes.push_back (set);
            return n;
        }

        // "|" and ")" don't reach this, as parseSequence() stops at them. A "]" or "}" on its own
        // falls to the default and is a plain byte.
        NodePtr parseAtom (int depth)
        {
            const char c = next();

            switch (c)
            {
                case '(':  return parseGroup (depth);
                case '[':  return classNode (parseClass());
                case '.':  return std::make_unique<Node> (Node::Type::any);
                case '^':  return std::make_unique<Node> (Node::Type::atStart);
                case '$':  return std::make_unique<Node> (Node::Type::atEnd);
                case '\\': return parseEscape();
                case '*': case '+': case '?':
                    throw Invalid(); // nothing to repeat
                case '{':
                {
                    // next() has already taken the brace, but readBraces() expects to stand on it.
                    --position;
                    int min = 0, max = 0;

                    // Catches a count at the start of a sequence and also one after another
                    // quantifier: "a*{2}" arrives here because the check in parseQuantified()
                    // looks for "*", "+" and "?" only.
                    if (readBraces (min, max))
                        throw Invalid(); // a count with nothing to repeat

                    // readBraces() went back to the brace when it failed, so it is stepped over
                    // here.
                    ++position;
                    return byteNode ('{');
                }
                default:
                    return byteNode ((unsigned char) c);
            }
        }

        NodePtr parseGroup (int depth)
        {
            NodePtr group;

            if (peek() == '?')
            {
                ++position;
                const char kind = next();

                if (kind == ':')
                {
                    group = std::make_unique<Node> (Node::Type::group);
                    group->value = -1;
                }
                else if (kind == '=' || kind == '!')
                {
                    group = std::make_unique<Node> (Node::Type::lookahead);
                    group->negative = kind == '!';
                }
                else
                {
                    throw Invalid(); // lookbehind and named groups are not in this grammar
                }
            }
            else
            {
                group = std::make_unique<Node> (Node::Type::group);
                // Numbered before the body is parsed, so groups count by their opening bracket: in
                // "((a)b)" the outer one is 1 and the inner one 2. collectGroups() relies on the
                // groups inside a node being one unbroken range.
                group->value = ++numGroups;
            }

            auto body = parseAlternation (depth + 1);

            // parseAlternation() returns at a ")" or at the end of the pattern; at the end next()
            // throws by itself.
            if (next() != ')')
                throw Invalid();

            group->children.push_back (std::move (body));
            return group;
        }

        /** One character of a class or an escape as a byte, or -1 for a class escape
            (\d and friends), whose set goes into `set`. */
        int parseClassAtom (BoundedRegex::ByteSet& set)
        {
            // Characters that are special outside a class, such as "." or "*", are plain here. A
            // UTF-8 character of several bytes is read as several members, each matching one byte.
            const char c = next();

            if (c != '\\')
                return (unsigned char) c;

            const char e = next();

            switch (e)
            {
                case 'd': set.addSet (digits()); return -1;
                case 'w': set.addSet (wordBytes()); return -1;
                case 's': set.addSet (spaces()); return -1;
                case 'D': { auto s = digits(); s.invert(); set.addSet (s); return -1; }
                case 'W': { auto s = wordBytes(); s.invert(); set.addSet (s); return -1; }
                case 'S': { auto s = spaces(); s.invert(); set.addSet (s); return -1; }
                // Backspace inside a class; outside of one parseEscape() makes it a word boundary.
                case 'b': return '\b';
                default:  return parseCharacterEscape (e);
            }
        }

        /** The byte of an escape that stands for one character (after the backslash). */
        int parseCharacterEscape (char e)
        {
            switch (e)
            {
                case 'n': return '\n';
                case 'r': return '\r';
                case 't': return '\t';
                case 'f': return '\f';
                case 'v': return '\v';
                case '0':
                    // "\01" is refused instead of being read as an octal number or as a zero byte
                    // and a "1".
                    if (peek() >= '0' && peek() <= '9')
                        throw Invalid();
                    return 0;
                case 'x':
                {
                    // The high digit is read first: "\x41" gives 4 * 16 + 1 = 65, 'A'.
                    const int h = hexValue (next()), l = hexValue (next());

                    if (h < 0 || l < 0)
                        throw Invalid();

                    return h * 16 + l;
                }
                case 'u':
                {
                    int v = 0;

                    for (int i = 0; i < 4; ++i)
                    {
                        const int d = hexValue (next());

                        if (d < 0)
                            throw Invalid();

                        v = v * 16 + d;
                    }

                    if (v > 0xff)
                        throw Invalid(); // matching is on bytes
                    return v;
                }
                case 'c':
                {
                    const char l = next();

                    if (! ((l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z')))
                        throw Invalid();

                    // Upper and lower case letters give the same control code: 'J' is 74 and 'j'
                    // is 106, and both leave 10, a line feed.
                    return l % 32;
                }
                default:
                    // Digits get here from classes, where there are no back-references, so "[\1]"
                    // is invalid. What is left, punctuation for example, stands for itself.
                    if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z') || (e >= '0' && e <= '9'))
                        throw Invalid(); // an escape this grammar does not know

                    return (unsigned char) e;
            }
        }

        BoundedRegex::ByteSet parseClass()
        {
            BoundedRegex::ByteSet set;
            bool negated = false;

            if (peek() == '^')
            {
                ++position;
                negated = true;
            }

            while (true)
            {
                if (atEnd())
                    throw Invalid();

                // Tested before a member is read, so a "]" right after the opening closes the
                // class: "[]" matches no byte and "[^]" matches every byte, line ends included.
                if (peek() == ']')
                {
                    ++position;
                    break;
                }

                const int from = parseClassAtom (set);

                // A dash before the closing bracket is not a range: "[a-]" adds 'a' here and reads
                // '-' as a member on the next round.
                if (peek() == '-' && peek (1) != ']' && peek (1) != 0)
                {
                    ++position;
                    const int to = parseClassAtom (set);

                    // parseClassAtom() has already put the escape's set in; "[\d-x]" ends up with
                    // the digits, 'x' and '-'.
                    if (from < 0 || to < 0)
                    {
                        // A class escape at either end: the dash is a plain character.
                        if (from >= 0) set.add (from);
                        if (to >= 0) set.add (to);
                        set.add ('-');
                        continue;
                    }

                    if (from > to)
                        throw Invalid();

                    set.addRange (from, to);
                    continue;
                }

                if (from >= 0)
                    set.add (from);
            }

            // Inverted after all members are in, so "[^\D]" is the digits again.
            if (negated)
                set.invert();

            return set;
        }

        NodePtr parseEscape()
        {
            const char e = next();

            switch (e)
            {
                case 'd': return classNode (digits());
                case 'w': return classNode (wordBytes());
                case 's': return classNode (spaces());
                case 'D': { auto s = digits(); s.invert(); return classNode (s); }
                case 'W': { auto s = wordBytes(); s.invert(); return classNode (s); }
                case 'S': { auto s = spaces(); s.invert(); return classNode (s); }
                case 'b': return std::make_unique<Node> (Node::Type::wordBoundary);
                case 'B': return std::make_unique<Node> (Node::Type::notWordBoundary);
                default: break;
            }

            if (e >= '1' && e <= '9')
            {
                int group = e - '0';

                // Takes all digits that follow: "\10" is group 10, and invalid with fewer groups,
                // never group 1 and a "0". The bound on group stops it at six digits, inside the
                // range of int.
                while (peek() >= '0' && peek() <= '9' && group < 100000)
                    group = group * 10 + (next() - '0');

                auto n = std::make_unique<Node> (Node::Type::backReference);
                n->value = group;
                maxBackReference = std::max (maxBackReference, group);
                return n;
            }

            return byteNode (parseCharacterEscape (e));
        }

        const std::string& pattern;
        std::vector<BoundedRegex::ByteSet>& classes;
        size_t position = 0;
        int numGroups = 0;
        int maxBackReference = 0;
    };

    /** Fills in the range of capture groups below each node (for per-iteration clearing). */
    void collectGroups (Node& n)
    {
        // Children first, as a node's range is the union of theirs plus its own number: the repeat
        // in "(a(b))+" gets 1 to 2.
        for (auto& c : n.children)
        {
            collectGroups (*c);
            n.firstGroup = std::min (n.firstGroup, c->firstGroup);
            n.lastGroup = std::max (n.lastGroup, c->lastGroup);
        }

        if (n.type == Node::Type::group && n.value > 0)
        {
            n.firstGroup = std::min (n.firstGroup, n.value);
            n.lastGroup = std::max (n.lastGroup, n.value);
        }
    }

    struct Compiler
    {
        struct TooBig {};

        using Instruction = BoundedRegex::Instruction;

        // Returns the index of the new instruction, so that a target not known yet can be filled
        // in later. Callers keep the index rather than a reference, which growing the vector would
        // invalidate.
        int emit (Op op, int a = 0, int b = 0)
        {
            if ((int) program.size() >= BoundedRegex::maxProgramSize)
                throw TooBig();

            program.push_back (Instruction { op, a, b });
            return (int) program.size() - 1;
        }

        void compile (const Node& n)
        {
            switch (n.type)
            {
                case Node::Type::empty:            break;
                case Node::Type::byte:             emit (Op::byte, n.value); break;
                case Node::Type::any:              emit (Op::any); break;
                case Node::Type::byteClass:        emit (Op::byteClass, n.value); break;
                case Node::Type::atStart:          emit (Op::atStart); break;
                case Node::Type::atEnd:            emit (Op::atEnd); break;
                case Node::Type::wordBoundary:     emit (Op::wordBoundary); break;
                case Node::Type::notWordBoundary:  emit (Op::notWordBoundary); break;
                case Node::Type::backReference:    emit (Op::backReference, n.value); break;

                case Node::Type::sequence:
                    for (auto& c : n.children)
                        compile (*c);
                    break;

                case Node::Type::group:
                    // Group n saves its start in slot 2n and its end in 2n + 1; slots 0 and 1
                    // belong to the whole match. A group that doesn't capture has the value -1 and
                    // adds no instruction of its own.
                    if (n.value > 0) emit (Op::save, 2 * n.value);
                    compile (*n.children[0]);
                    if (n.value > 0) emit (Op::save, 2 * n.value + 1);
                    break;

                case Node::Type::alternation:
                {
                    // Each alternative but the last gets a split before it and a jump to the
                    // common end after it. For "a|b" placed at index 1: 1 split (2, then 4), 2
                    // byte a, 3 jump 5, 4 byte b. The leftmost alternative is tried first.
                    std::vector<int> jumpsToEnd;

                    for (size_t i = 0; i < n.children.size(); ++i)
                    {
                        if (i + 1 < n.children.size())
                        {
                            const int split = emit (Op::split);
                            program[(size_t) split].a = split + 1;
                            compile (*n.children[i]);
                            jumpsToEnd.push_back (emit (Op::jump));
                            program[(size_t) split].b = (int) program.size();
                        }
                        else
                        {
                            compile (*n.children[i]);
                        }
                    }

                    for (auto j : jumpsToEnd)
                        program[(size_t) j].a = (int) program.size();
                    break;
                }

                case Node::Type::lookahead:
                {
                    // The sub-program lies inline, ending in its own match. The matcher runs it
                    // from a and then goes on to the next instruction, the jump that leads around
                    // it; without that jump the body would run a second time as ordinary code.
                    const int look = emit (Op::lookahead, 0, n.negative ? 1 : 0);
                    const int skip = emit (Op::jump);
                    program[(size_t) look].a = (int) program.size();
                    compile (*n.children[0]);
                    emit (Op::match);
                    program[(size_t) skip].a = (int) program.size();
                    break;
                }

                case Node::Type::repeat:
                    compileRepeat (n);
                    break;
            }
        }

        // Emits one copy of the repeated part. The mark must come before the body and the progress
        // after it, both on the same register.
        void emitIteration (const Node& n, int reg, bool checkProgress)
        {
            if (checkProgress)
                emit (Op::mark, reg);

            // Groups captured in an earlier round are forgotten: "(?:(a)|b)*" on "ab" ends with
            // group 1 unset, as the second round took "b".
            if (n.lastGroup >= 0)
                emit (Op::clearGroups, n.firstGroup, n.lastGroup);

            compile (*n.children[0]);

            if (checkProgress)
                emit (Op::progress, reg);
        }

        void compileRepeat (const Node& n)
        {
            // A register belongs to one repeat. A repeat nested in another is compiled again for
            // each copy of the outer body and gets a new register each time, so inner marks don't
            // overwrite the outer one.
            const int reg = numRegisters++;

            // The required rounds may match nothing, so they have no progress check: "(a?){2}" has
            // to match the empty text. Each round is a full copy, which is why nested counts can
            // run into maxProgramSize.
            for (int i = 0; i < n.min; ++i)
                emitIteration (n, reg, false);

            if (n.max == unbounded)
            {
                // An iteration that matched nothing ends the loop.
                const int loop = emit (Op::split);
                const int body = (int) program.size();
                emitIteration (n, reg, true);
                emit (Op::jump, loop);
                const int end = (int) program.size();
                // "a*" at index 1 gives 1 split, 2 mark, 3 byte a, 4 progress, 5 jump 1, with 6 as
                // the end. Greedy tries 2 before 6, lazy tries 6 before 2.
                program[(size_t) loop].a = n.greedy ? body : end;
                program[(size_t) loop].b = n.greedy ? end : body;
                return;
            }

            std::vector<int> splits;

            // "a{2,4}" has two plain copies and then two that each stand behind a split. Leaving
            // at any split goes straight to the end, past the remaining copies. "a{0}" emits
            // nothing at all.
            for (int i = n.min; i < n.max; ++i)
            {
                splits.push_back (emit (Op::split));
                emitIteration (n, reg, true);
            }

            const int end = (int) program.size();

            for (auto s : splits)
            {
                // s + 1 is the first instruction of the round that belongs to the split.
                program[(size_t) s].a = n.greedy ? s + 1 : end;
                program[(size_t) s].b = n.greedy ? end : s + 1;
            }
        }

        std::vector<Instruction>& program;
        int numRegisters = 0;
    };

    /** True when every match must start at the text's start. */
    bool isAnchored (const Node& n)
    {
        // A false where true would be right, as for "(^a)+", costs time only. A wrong true would
        // lose matches, because search() then tries position 0 and no other.
        if (n.type == Node::Type::atStart)
            return true;

        if (n.type == Node::Type::sequence)
            return ! n.children.empty() && isAnchored (*n.children[0]);

        if (n.type == Node::Type::group)
            return isAnchored (*n.children[0]);

        if (n.type == Node::Type::alternation)
        {
            for (auto& c : n.children)
                if (! isAnchored (*c))
                    return false;

            return true;
        }

        return false;
    }

    /** The byte every match starts with, or -1 when there is none to rely on. */
    int firstByteOf (const Node& n)
    {
        // -1 whenever the first byte isn't certain: "a+b" gives 'a', but "a*b" may start with "b",
        // and alternations are not looked into even if they agree. A wrong byte here would make
        // search() skip over matches.
        switch (n.type)
        {
            case Node::Type::byte:      return n.value;
            case Node::Type::sequence:  return n.children.empty() ? -1 : firstByteOf (*n.children[0]);
            case Node::Type::group:     return firstByteOf (*n.children[0]);
            case Node::Type::repeat:    return n.min > 0 ? firstByteOf (*n.children[0]) : -1;
            default:                    return -1;
        }
    }
} // namespace bounded_regex

//==============================================================================
BoundedRegex::BoundedRegex (const std::string& pattern)
{
    using namespace bounded_regex;

    // A zero byte would look like the end of the pattern to peek(). One in the text can still be
    // matched, with "\0" or "\x00".
    if (pattern.size() > maxPatternBytes || std::memchr (pattern.data(), 0, pattern.size()) != nullptr)
        return;

    try
    {
        Parser parser (pattern, classes);
        auto root = parser.parse();
        collectGroups (*root);
        numGroups = parser.numGroups;

        Compiler compiler { program };
        // Slots 0 and 1 frame the whole match, and search() reports them as group 0.
        compiler.emit (Op::save, 0);
        compiler.compile (*root);
        compiler.emit (Op::save, 1);
        compiler.emit (Op::match);
        numRegisters = compiler.numRegisters;

        anchoredAtStart = isAnchored (*root);
        firstByte = firstByteOf (*root);
        // Set last, so an exception anywhere above leaves the object invalid.
        valid = true;
    }
    catch (const Parser::Invalid&)     {}
    catch (const Compiler::TooBig&)    {}
    catch (const std::bad_alloc&)      {}

    // The exception may have come halfway through, with part of the program or classes already
    // filled in.
    if (! valid)
    {
        program.clear();
        classes.clear();
    }
}

// Defined here because destroying the vectors needs ByteSet and Instruction as complete types.
BoundedRegex::~BoundedRegex() = default;

//==============================================================================
struct BoundedRegex::Runner
{
    struct TooComplex {};

    /** An entry of the backtracking stack: a choice to go back to, or a value to restore. */
    struct Entry
    {
        // branch: a is the instruction and b the position to go on from. capture and reg: a is the
        // slot or register, b the value it had before.
        enum Kind : int { branch, capture, reg } kind;
        int a, b;
    };

    Runner (const BoundedRegex& r, const char* t, int n, Budget& b)
        : regex (r), text (reinterpret_cast<const unsigned char*> (t)), length (n), budget (b),
          registers ((size_t) r.numRegisters, -1)
    {
    }

    // Called for every instruction and every start position given up. With stepsLeft at 5, five
    // steps pass and the sixth throws. The count lives in the caller's budget, so searches that
    // share one budget draw on the same steps.
    void step()
    {
        if (--budget.stepsLeft < 0)
            throw TooComplex();

        // Once every 4096 steps of this Runner; a search shorter than that doesn't call the
        // checkpoint.
        if ((++stepsSinceCheckpoint & 4095) == 0 && budget.checkpoint)
            budget.checkpoint();
    }

    void push (Entry::Kind kind, int a, int b)
    {
        // Bounds the memory of the stack, which long greedy loops fill with several entries per
        // round.
        if (stack.size() >= maxBacktrackEntries)
            throw TooComplex();

        stack.push_back ({ kind, a, b });
    }

    void setCapture (std::vector<int>& captures, int slot, int value)
    {
        // The old value goes on the stack so that backtrack() can put it back; a capture changed
        // without this would survive into the next alternative. An unchanged value needs no entry.
        if (captures[(size_t) slot] != value)
        {
            push (Entry::capture, slot, captures[(size_t) slot]);
            captures[(size_t) slot] = value;
        }
    }

    bool isWordAt (int pos) const noexcept
    {
        // Positions outside the text count as non-word, so "\bcat\b" matches in a text that is
        // just "cat".
        return pos >= 0 && pos < length && bounded_regex::isWordByte (text[pos]);
    }

    /** Runs the program from pc at pos; on a match the captures hold what it captured. The
        entries this run pushed are gone afterwards (a lookahead does not backtrack into). */
    bool run (int pc, int pos, std::vector<int>& captures, int depth)
    {
        // Entries below base belong to the run that started this lookahead; this run must not pop
        // them.
        const auto base = stack.size();
        const auto& program = regex.program;

        for (;;)
        {
            step();
            const auto& in = program[(size_t) pc];
            bool ok = true;

            switch (in.op)
            {
                case Op::byte:
                    // The length is tested before the byte is read. pos and pc move on even on a
                    // failure, which does no harm: backtrack() overwrites both or the run ends.
                    ok = pos < length && text[pos] == in.a;
                    ++pos; ++pc;
                    break;

                case Op::any:
                    ok = pos < length && text[pos] != '\n' && text[pos] != '\r';
                    ++pos; ++pc;
                    break;

                case Op::byteClass:
                    ok = pos < length && regex.classes[(size_t) in.a].contains (text[pos]);
                    ++pos; ++pc;
                    break;

                case Op::split:
                    // The second choice is remembered with the present position before the first
                    // one is followed.
                    push (Entry::branch, in.b, pos);
                    pc = in.a;
                    break;

                case Op::jump:
                    pc = in.a;
                    break;

                case Op::save:
                    setCapture (captures, in.a, pos);
                    ++pc;
                    break;

                // Start and end of the whole text: a search from a later position doesn't make "^"
                // match there, and "$" doesn't match before a final line feed.
                case Op::atStart:          ok = pos == 0; ++pc; break;
                case Op::atEnd:            ok = pos == length; ++pc; break;
                case Op::wordBoundary:     ok = isWordAt (pos - 1) != isWordAt (pos); ++pc; break;
                case Op::notWordBoundary:  ok = isWordAt (pos - 1) == isWordAt (pos); ++pc; break;

                case Op::backReference:
                    ok = matchBackReference (in.a, pos, captures);
                    ++pc;
                    break;

                case Op::lookahead:
                    ok = runLookahead (in.a, in.b != 0, pos, captures, depth);
                    ++pc;
                    break;

                case Op::mark:
                    // The old mark is restored on backtracking, as an earlier round may be resumed
                    // that still has to compare against it.
                    push (Entry::reg, in.a, registers[(size_t) in.a]);
                    registers[(size_t) in.a] = pos;
                    ++pc;
                    break;

                case Op::progress:
                    // "(a?)*" on "b": the round marks 0, matches nothing and arrives here at 0
                    // again. It fails, backtracking undoes its captures and takes the loop's exit
                    // at 0, so the match is empty and group 1 stays unset.
                    ok = registers[(size_t) in.a] != pos;
                    ++pc;
                    break;

                case Op::clearGroups:
                    for (int g = in.a; g <= in.b; ++g)
                    {
                        setCapture (captures, 2 * g, -1);
                        setCapture (captures, 2 * g + 1, -1);
                    }

                    ++pc;
                    break;

                case Op::match:
                    // Drops the choices and undo entries of this run without applying them, so the
                    // captures stay as they are. Registers changed inside a lookahead stay changed
                    // as well, but they belong to repeats in there, which mark them again before
                    // comparing.
                    stack.resize (base);
                    return true;
            }

            // A run that returns false has popped and undone everything down to base.
            if (! ok && ! backtrack (base, pc, pos, captures))
                return false;
        }
    }

    /** The text a group captured, again at pos (moved past it). A group that took no part
        (or has not closed yet) matches nothing, always. */
    bool matchBackReference (int group, int& pos, const std::vector<int>& captures) const
    {
        const int start = captures[(size_t) (2 * group)], end = captures[(size_t) (2 * group + 1)];

        // Inside its own group, as in "(a\1)", the start is set and the end is still -1, which is
        // the second case.
        if (start < 0 || end < start)
            return true;

        const int n = end - start;
        // The remaining length is compared first, so memcmp doesn't read past the text.
        const bool ok = n <= length - pos && std::memcmp (text + start, text + pos, (size_t) n) == 0;
        pos += n;
        return ok;
    }

    /** A lookahead from the program's start at pos: its captures are kept when it matched
        and is positive; it never moves pos. */
    bool runLookahead (int start, bool negative, int pos, std::vector<int>& captures, int depth)
    {
        // Each nested lookahead is a recursive call of run().
        if (depth >= maxNesting)
            throw TooComplex();

        // The inner run works on a copy, so a failed or negative lookahead leaves the captures
        // alone, and its undo entries never refer to the outer vector.
        auto inner = captures;
        const bool found = run (start, pos, inner, depth + 1);

        // Fails for a positive lookahead that found nothing and for a negative one that found
        // something.
        if (found == negative)
            return false;

        if (found)
            for (size_t i = 0; i < inner.size(); ++i)
                setCapture (captures, (int) i, inner[i]);

        return true;
    }

    /** Back to the last choice this run made, undoing what was done since; false when there is
        none left. */
    bool backtrack (size_t base, int& pc, int& pos, std::vector<int>& captures)
    {
        for (;;)
        {
            if (stack.size() == base)
                return false;

            // Newest first matters when a slot changed more than once: after -1, 0, 3 the stack
            // gives back 0 and then -1, the value at the time of the choice.
            const auto e = stack.back();
            stack.pop_back();

            if (e.kind == Entry::branch)
            {
                pc = e.a;
                pos = e.b;
                return true;
            }

            if (e.kind == Entry::capture)
                captures[(size_t) e.a] = e.b;
            else
                registers[(size_t) e.a] = e.b;
        }
    }

    const BoundedRegex& regex;
    const unsigned char* text;
    const int length;
    Budget& budget;
    std::vector<int> registers;
    // Shared by a run and the lookaheads inside it, each keeping to the part above its own base.
    std::vector<Entry> stack;
    uint32_t stepsSinceCheckpoint = 0;
};

BoundedRegex::Status BoundedRegex::search (const char* text, size_t length, Match& match, Budget& budget) const
{
    return search (text, length, 0, match, budget);
}

BoundedRegex::Status BoundedRegex::search (const char* text, size_t length, size_t from, Match& match, Budget& budget) const
{
    // Cleared before anything can return, so match holds groups only after Status::matched.
    match.groups.clear();

    // Positions are ints, and the start loop counts one past the length, which must still fit.
    // from may equal length, as an empty match at the end is possible. An invalid pattern reports
    // noMatch.
    if (! valid || length > (size_t) INT_MAX - 1 || from > length || (anchoredAtStart && from > 0))
        return Status::noMatch;

    const int n = (int) length;
    Runner runner (*this, text, n, budget);
    // Two slots per group and two for the whole match: six for a pattern with two groups.
    std::vector<int> captures ((size_t) (2 * numGroups + 2), -1);

    try
    {
        for (int start = (int) from; start <= n; ++start)
        {
            if (firstByte >= 0)
            {
                // Jumps to the next place a match can begin: with 'a' as first byte, "xxab" goes
                // from 0 straight to 2. At the end of the text nothing is found, which is right,
                // since a match needs that byte.
                auto* found = static_cast<const char*> (std::memchr (text + start, firstByte, (size_t) (n - start)));

                if (found == nullptr)
                    return Status::noMatch;

                start = (int) (found - text);
            }

            std::fill (captures.begin(), captures.end(), -1);

            // The leftmost start that matches wins, and there the first way through the program,
            // not the longest: "a|ab" on "ab" matches "a".
            if (runner.run (0, start, captures, 0))
            {
                // Pairs of start and end, the end exclusive; a group that took no part is reported
                // as -1, -1.
                for (int g = 0; g <= numGroups; ++g)
                    match.groups.emplace_back (captures[(size_t) (2 * g)], captures[(size_t) (2 * g + 1)]);

                return Status::matched;
            }

            if (anchoredAtStart)
                break;

            runner.step();
        }
    }
    catch (const Runner::TooComplex&)
    {
        // If the steps ran out, stepsLeft stays below zero, and a further search with the same
        // budget stops at its first step. Other exceptions, such as one thrown by the checkpoint,
        // are not caught here.
        return Status::tooComplex;
    }

    return Status::noMatch;
}

} // namespace quor
