/*
 * Answers an editor's questions about script text by scanning characters and braces, without
 * parsing the script. It finds the token around a caret, the enclosing namespace, a marked JSON
 * block, the indentation of the surrounding block and the part to select after an insertion. Most
 * scans work line by line on copies of the caller's position, so the caller's own position does
 * not move. Columns are counted in code points, matching the indices of the code document.
 */
#include "scripting_base/debug/ScriptTextScan.h"
#include "tools/helpers/RegexFunctions.h"

#include <cwctype>

namespace quor
{

namespace
{
/** The code points of a text, for walks by index. */
std::u32string codePointsOf (const juce::String& text)
{
    std::u32string result;
    result.reserve ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());

    return result;
}

/** The text of a line of the position's document (with its line break). */
juce::String lineText (juce::CodeDocument::Position p, int line)
{
    // A line past the end is clamped to an existing one, so the number is compared afterwards and
    // a mismatch gives empty text instead of the wrong line.
    p.setLineAndIndex (line, 0);
    return p.getLineNumber() == line ? p.getLineText() : juce::String();
}
} // namespace

bool ScriptTextScan::isTokenCharacter (juce::juce_wchar c)
{
    return std::iswalnum ((wint_t) c) != 0 || c == '"' || c == '.' || c == '[' || c == ']' || c == '_';
}

void ScriptTextScan::getTokenRange (juce::CodeDocument::Position pos, juce::CodeDocument::Position& start,
                                    juce::CodeDocument::Position& end)
{
    // The walk stays on pos's line (a line break is no token character), read as code points
    // once: a String's [] walks its UTF-8 from the start, too slow for a long line.
    const auto chars = codePointsOf (pos.getLineText());
    auto e = juce::jmin (pos.getIndexInLine(), (int) chars.size());

    // First the end is found to the right, then the start by walking back from that end. In "x =
    // foo.bar;" with the caret at 6, the end becomes 11 and the start 4, giving "foo.bar". With no
    // token character on either side, both stay at the caret.
    while (e < (int) chars.size() && isTokenCharacter (chars[(size_t) e]))
        ++e;

    auto b = e;

    while (b >= 1 && isTokenCharacter (chars[(size_t) b - 1]))
        --b;

    end = pos;
    end.setLineAndIndex (pos.getLineNumber(), e);
    start = pos;
    start.setLineAndIndex (pos.getLineNumber(), b);
}

juce::String ScriptTextScan::getCurrentNamespace (juce::CodeDocument::Position pos)
{
    const auto target = pos;
    juce::String name;
    int namespaceLine = -1;

    // Every line from pos's own upwards, line 0 included.
    for (int line = pos.getLineNumber(); line >= 0; --line)
    {
        const auto text = lineText (pos, line);

        // Only a line that begins with the word in its first column counts; an indented one is
        // passed over. The nearest such line with a match decides, and the search does not go on
        // to earlier ones.
        if (! text.startsWith ("namespace"))
            continue;

        const auto match = RegexFunctions::getFirstMatch ("namespace\\s+(\\S*)", text);

        if (match.size() > 1)
        {
            name = match[1];
            namespaceLine = line;
            break;
        }
    }

    if (namespaceLine < 0)
        return {};

    // Braces from the start of the namespace line up to pos; the block's closing brace ends it.
    int count = 0;

    for (int line = namespaceLine; line <= target.getLineNumber(); ++line)
    {
        auto text = lineText (pos, line);

        // The caret's line is cut at the caret, so a brace to its right has no effect.
        if (line == target.getLineNumber())
            text = text.substring (0, target.getIndexInLine());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == '{')
            {
                ++count;
            }
            else if (c == '}')
            {
                if (--count == 0)
                    return {};
            }
        }
    }

    // Zero means that no brace has opened yet, as with a caret still on the header line before
    // "{"; that position is outside the namespace.
    return count >= 1 ? name : juce::String();
}

juce::Range<int> ScriptTextScan::findJsonBlock (juce::CodeDocument& doc, const juce::String& name)
{
    const auto text = doc.getAllContent();
    const auto startMarker = "// [JSON " + name + "]";
    const auto endMarker = "// [/JSON " + name + "]";
    const auto start = text.indexOf (startMarker);
    const auto end = text.indexOf (endMarker);

    // With either marker missing, the result is the default range, 0 to 0.
    if (start < 0 || end < 0)
        return {};

    if (end < start)
        return juce::Range<int>::emptyRange (start);

    // The range includes both marker lines' texts. For the name "A", a start at 10 and an end
    // marker at 30 give 10 to 42, since "// [/JSON A]" has 12 characters.
    return { start, end + endMarker.length() };
}

// Counts opening minus closing braces outside strings and comments. The line { s = "}"; // { gives
// 1, and "} else {" gives 0. Each call starts fresh, so a string or block comment begun on an
// earlier line is not known here.
int ScriptTextScan::getBraceDelta (const juce::String& line)
{
    int delta = 0;
    auto p = line.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == '"' || c == '\'')
        {
            // A string to its closing quote; a backslash takes the next character with it.
            while (! p.isEmpty())
            {
                const auto s = p.getAndAdvance();

                if (s == '\\')
                {
                    // A backslash as the last character has nothing to take along; without this
                    // test the pointer would step past the terminator.
                    if (p.isEmpty())
                        break;

                    ++p;
                }
                else if (s == c)
                {
                    break;
                }
            }
        }
        else if (c == '/' && *p == '/')
        {
            break;
        }
        else if (c == '/' && *p == '*')
        {
            ++p;

            // A block comment to its end (or the line's end).
            while (! p.isEmpty())
            {
                const auto s = p.getAndAdvance();

                if (s == '*' && *p == '/')
                {
                    ++p;
                    break;
                }
            }
        }
        else if (c == '{')
        {
            ++delta;
        }
        else if (c == '}')
        {
            --delta;
        }
    }

    return delta;
}

juce::String ScriptTextScan::getLeadingWhitespace (const juce::String& line)
{
    // Line breaks go first because their codes, 10 and 13, lie in the range tested below and would
    // count as indentation on a blank line.
    const auto text = line.removeCharacters ("\r\n");
    int n = 0;

    while (n < text.length() && (text[n] == ' ' || (text[n] >= 9 && text[n] <= 13)))
        ++n;

    return text.substring (0, n);
}

bool ScriptTextScan::findBlockIndentation (juce::CodeDocument::Position pos, const juce::String& unit,
                                           juce::String& blockIndent, juce::String& nextIndent)
{
    int sum = 0;
    bool seenNonEmpty = false;

    // Reads upwards from the line above pos, adding brace deltas until the sum turns positive:
    // that line opens a block still unclosed. Above pos, the lines "if (a) {", "{" and "}" give
    // -1, 0 and then 1, so the "if" line is chosen.
    for (int line = pos.getLineNumber() - 1; line >= 0; --line)
    {
        const auto text = lineText (pos, line);
        const auto trimmed = text.trimStart();
        sum += getBraceDelta (trimmed);

        if (sum > 0)
        {
            blockIndent = getLeadingWhitespace (text);

            // When nothing but blank lines lie between, the next line goes one unit deeper than
            // the opening line; otherwise it keeps the indentation of the nearest non-empty line.
            if (! seenNonEmpty)
                nextIndent = blockIndent + unit;

            return true;
        }

        if (! seenNonEmpty && trimmed.trim().isNotEmpty())
        {
            nextIndent = getLeadingWhitespace (text);
            seenNonEmpty = true;
        }
    }

    // Without an enclosing block blockIndent is left as passed in, but nextIndent may already have
    // been set.
    return false;
}

juce::Range<int> ScriptTextScan::getRangeToSelectAfterInsert (juce::CodeDocument::Position pos)
{
    // The caller's position is just after the inserted text, so one step back reaches its last
    // character, which decides what to select.
    pos.moveBy (-1);
    const auto lineStart = pos.getPosition() - pos.getIndexInLine();
    auto chars = codePointsOf (pos.getLineText());
    auto index = pos.getIndexInLine();
    // Captures chars by reference, so it reads the new line after the loop below replaces the
    // text. An index outside the line gives 0, which matches none of the characters sought.
    const auto at = [&chars] (int i) { return juce::isPositiveAndBelow (i, (int) chars.size()) ? chars[(size_t) i] : (char32_t) 0; };
    const auto c = at (index);

    if (c == ')')
    {
        const auto close = lineStart + index;

        if (index == 0)
            return juce::Range<int>::emptyRange (close);

        --index;

        // Empty parentheses leave nothing to select, so the default range is returned.
        if (at (index) == '(')
            return {};

        while (at (index) != '(' && index != 0)
            --index;

        // Selects what lies between the parentheses: for "foo(a, b)" at line start 0, the range is
        // 4 to 8, covering "a, b".
        const auto from = lineStart + index + 1;
        return from <= close ? juce::Range<int> (from, close) : juce::Range<int>::emptyRange (close);
    }

    if (c == '\n')
    {
        // Back to a tab, line by line, or to the document's start.
        auto line = pos.getLineNumber();
        auto start = lineStart;

        for (;;)
        {
            while (index >= 0 && at (index) != '\t')
                --index;

            // The empty range puts the caret right after the tab: a line starting at 20 with its
            // only tab in front gives 21.
            if (index >= 0)
                return juce::Range<int>::emptyRange (start + index + 1);

            if (line == 0)
                return juce::Range<int>::emptyRange (1); // just after the document's first character

            pos.setLineAndIndex (--line, 0);
            start = pos.getPosition();
            chars = codePointsOf (pos.getLineText());
            index = (int) chars.size() - 1;
        }
    }

    return {};
}

} // namespace quor
