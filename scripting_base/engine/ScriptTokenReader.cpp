/*
 * Splits script text into tokens, one ahead of the parser: currentType is the token to be judged
 * next, while p already stands behind it. skip() passes blanks and comments, notes the token's
 * start in the location and reads the token; match() and matchIf() test the current token and call
 * skip() to move on. Identifiers and literals leave their content in currentValue, which the next
 * such token overwrites, so it must be taken before moving on. Errors are raised at the noted
 * location.
 */
#include "scripting_base/engine/ScriptTokenReader.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/PooledIdentifierOfText.h"

#include <cstring>

namespace quor
{

// The order here is free: matchNextToken() compares the length of the whole word too, so a keyword
// never matches as the start of a longer name.
const std::array<TokenType, 29>& ScriptTokens::keywords()
{
    static const std::array<TokenType, 29> list {
        var, if_, else_, do_, null_, while_, for_, break_, continue_, undefined, function, return_,
        true_, false_, new_, typeof_, switch_, case_, default_, const_, local, reg, inline_, global,
        extern_, include, in, namespace_, isDefined
    };
    return list;
}

// The order matters, as the first entry that is a prefix of the text wins: a longer operator must
// stand before each shorter one it begins with. With the single '=' ahead of it, '==' would be
// read as two assignments.
const std::array<TokenType, 48>& ScriptTokens::operators()
{
    static const std::array<TokenType, 48> list {
        semicolon, dot, comma, openParen, closeParen, openBrace, closeBrace, openBracket, closeBracket, colon, question,
        typeEquals, equals, arrow, assign,
        typeNotEquals, notEquals, logicalNot,
        plusEquals, plusplus, plus,
        minusEquals, minusminus, minus,
        timesEquals, times, divideEquals, divide, moduloEquals, modulo,
        xorEquals, bitwiseXor,
        andEquals, logicalAnd, bitwiseAnd,
        orEquals, logicalOr, bitwiseOr,
        leftShiftEquals, lessThanOrEqual, leftShift, lessThan,
        rightShiftUnsigned, rightShiftEquals, rightShift, greaterThanOrEqual, greaterThan,
        hash
    };
    return list;
}

namespace script_token_reader
{
    static bool isDecimalDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    static bool isBlank (juce::juce_wchar c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // Identifier characters are classified by their low 16 bits with the wide-character classes.
    static bool isIdentifierStart (juce::juce_wchar c) noexcept
    {
        return c == '_' || juce::CharacterFunctions::isLetter ((juce::juce_wchar) (c & 0xffff));
    }

    static bool isIdentifierBody (juce::juce_wchar c) noexcept
    {
        return c == '_' || juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) (c & 0xffff));
    }
} // namespace script_token_reader

ScriptRoot::ScriptTokenReader::ScriptTokenReader (const juce::String& code, const juce::String& externalFileName)
    : location (code, externalFileName), currentType (ScriptTokens::eof), p (location.program.getCharPointer())
{
    // Reads the first token, so currentType is valid as soon as the reader is constructed.
    skip();
}

void ScriptRoot::ScriptTokenReader::skip()
{
    skipWhitespaceAndComments();
    // Set after the blanks and before the token is read, so that errors and nodes point at the
    // token's first character.
    location.location = p;
    currentType = matchNextToken();
}

void ScriptRoot::ScriptTokenReader::match (TokenType expected)
{
    if (currentType != expected)
        location.throwError ("Found " + getTokenName (currentType) + " when expecting " + getTokenName (expected));

    skip();
}

bool ScriptRoot::ScriptTokenReader::matchIf (TokenType expected)
{
    if (currentType != expected)
        return false;

    skip();
    return true;
}

juce::Identifier ScriptRoot::ScriptTokenReader::parseIdentifier()
{
    juce::Identifier id;

    // The name is taken before match(), which reads the next token and may overwrite currentValue.
    // On any other token id stays empty and match() raises the error.
    if (currentType == ScriptTokens::identifier)
        id = pooledIdentifier (currentValue.toString());

    match (ScriptTokens::identifier);
    return id;
}

bool ScriptRoot::ScriptTokenReader::skipTypeAnnotation()
{
    if (matchIf (ScriptTokens::colon))
        parseIdentifier();

    return false;
}

juce::String ScriptRoot::ScriptTokenReader::getTokenName (TokenType t)
{
    // Tokens without a fixed spelling have a '$' before their description, which is shown without
    // the '$' and without quotes.
    if (t[0] == '$' && t[1] != 0)
        return juce::String (t + 1);

    return "'" + juce::String (t) + "'";
}

void ScriptRoot::ScriptTokenReader::skipWhitespaceAndComments()
{
    using namespace script_token_reader;

    // Goes round again after each comment, since blanks or another comment may follow; a '/' that
    // opens no comment is left for the operators.
    for (;;)
    {
        while (isBlank (*p))
            ++p;

        if (*p != '/')
            return;

        auto* text = p.getAddress();

        if (text[1] == '/')
        {
            // p stops at the line break itself, which the next round skips as a blank; a comment
            // on the last line ends at the text's terminator.
            auto* lineEnd = std::strchr (text, '\n');
            p = juce::String::CharPointerType (lineEnd != nullptr ? lineEnd : text + std::strlen (text));
            continue;
        }

        if (text[1] != '*')
            return;

        // Moved to the comment's opening so that the error for an unterminated comment points
        // there and not at the previous token.
        location.location = p;

        // The comment's own text ends at the first "*/" searched from the opening itself.
        auto* textEnd = std::strstr (text, "*/");
        auto commentText = textEnd != nullptr ? juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (textEnd))
                                              : juce::String (juce::CharPointer_UTF8 (text));

        // Each block comment replaces the last one kept, so a plain one clears it; line comments
        // leave it alone.
        lastComment = commentText.contains ("/**") ? commentText.fromFirstOccurrenceOf ("/**", false, false).trim()
                                                   : juce::String();

        auto* closing = std::strstr (text + 2, "*/");

        if (closing == nullptr)
            location.throwError ("Unterminated '/*' comment");

        p = juce::String::CharPointerType (closing + 2);
    }
}

bool ScriptRoot::ScriptTokenReader::matchToken (TokenType name, size_t len) noexcept
{
    // strncmp stops at the terminator, so a token longer than the remaining text is no match and
    // nothing past the end is read.
    if (std::strncmp (p.getAddress(), name, len) != 0)
        return false;

    p = juce::String::CharPointerType (p.getAddress() + len);
    return true;
}

TokenType ScriptRoot::ScriptTokenReader::matchNextToken()
{
    using namespace script_token_reader;

    if (isIdentifierStart (*p))
    {
        auto end = p;

        // end moves only after the character before it was accepted, so it stops right behind the
        // name: for "ab+" it ends at the '+', with a length of 2 bytes.
        for (auto next = end; isIdentifierBody (next.getAndAdvance()); next = end)
            end = next;

        auto len = (size_t) (end.getAddress() - p.getAddress());

        for (auto k : ScriptTokens::keywords())
        {
            if (std::strlen (k) == len && std::strncmp (k, p.getAddress(), len) == 0)
            {
                p = end;
                return k;
            }
        }

        currentValue = juce::String (p, end);
        p = end;
        return ScriptTokens::identifier;
    }

    if (isDecimalDigit (p.getAddress()[0]))
    {
        // Each form moves p only on success, and the order decides: octal would take just the 0 of
        // "0x1F" or "0.5", and decimal would read "017" as 17 instead of 15.
        if (parseHexLiteral() || parseFloatLiteral() || parseOctalLiteral() || parseDecimalLiteral())
            return ScriptTokens::literal;

        location.throwError ("Syntax error in numeric constant");
    }

    if (*p == '"' || *p == '\'')
    {
        parseStringLiteral (*p);
        return ScriptTokens::literal;
    }

    // Has to come before the operators, where the dot of ".5" would match as a member access.
    if (*p == '.' && isDecimalDigit (p.getAddress()[1]) && parseFloatLiteral())
        return ScriptTokens::literal;

    for (auto op : ScriptTokens::operators())
        if (matchToken (op, std::strlen (op)))
            return op;

    // p stays on the terminator, so every further skip() gives eof again.
    if (p.isEmpty())
        return ScriptTokens::eof;

    location.throwError ("Unexpected character '" + juce::String::charToString (*p) + "' in source");
}

bool ScriptRoot::ScriptTokenReader::parseHexLiteral()
{
    auto* t = p.getAddress();

    if (t[0] != '0' || (t[1] != 'x' && t[1] != 'X'))
        return false;

    t += 2;

    // Without a digit after the x this is no hex literal; p has not moved yet, so the other forms
    // start from the 0.
    if (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) *t) < 0)
        return false;

    juce::uint64 v = 0;

    for (int digit; (digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) *t)) >= 0; ++t)
        v = v * 16 + (juce::uint64) digit;

    // Digits beyond 64 bits push the highest ones out, and the top bit becomes the sign:
    // 0xFFFFFFFFFFFFFFFF gives -1.
    currentValue = (juce::int64) v;
    p = juce::String::CharPointerType (t);
    return true;
}

bool ScriptRoot::ScriptTokenReader::parseFloatLiteral()
{
    using namespace script_token_reader;
    auto* t = p.getAddress();
    int digitsBefore = 0, digitsAfter = 0;

    while (isDecimalDigit (*t)) { ++t; ++digitsBefore; }

    const bool hasPoint = *t == '.';

    if (hasPoint)
    {
        ++t;
        while (isDecimalDigit (*t)) { ++t; ++digitsAfter; }
    }

    if (digitsBefore == 0 && digitsAfter == 0)
        return false;

    bool hasExponent = false;

    if (*t == 'e' || *t == 'E')
    {
        auto* e = t + 1;

        if (*e == '+' || *e == '-')
            ++e;

        // An 'e' without digits refuses the whole float: "2em" falls through to the decimal form,
        // which reads 2 and leaves "em" as a name.
        if (! isDecimalDigit (*e))
            return false;

        while (isDecimalDigit (*e))
            ++e;

        t = e;
        hasExponent = true;
    }

    // Plain digits are left to the integer forms, so "12" becomes an int64 while "12.0" and "1e3"
    // become doubles.
    if (! hasPoint && ! hasExponent)
        return false;

    // JUCE's number reader overflows on long exponents: such a literal is refused here.
    if (const auto check = parser_text::checkNumber ({ p.getAddress(), (size_t) (t - p.getAddress()) }); ! check.wasOk())
        location.throwError ("Numeric constant too long: " + check.message);

    // The value is read through a copy; p is set from the scan above, so the token ends where that
    // scan did.
    auto literal = p;
    currentValue = parser_text::readDouble (literal);
    p = juce::String::CharPointerType (t);
    return true;
}

bool ScriptRoot::ScriptTokenReader::parseOctalLiteral()
{
    using namespace script_token_reader;
    auto* t = p.getAddress();

    if (*t != '0')
        return false;

    juce::uint64 v = 0;

    // "017" runs through 1 to 15; a lone "0" skips the loop and gives 0, so the decimal form never
    // sees a leading zero.
    for (++t; isDecimalDigit (*t); ++t)
    {
        if (*t >= '8')
            location.throwError ("Decimal digit in octal constant");

        v = v * 8 + (juce::uint64) (*t - '0');
    }

    currentValue = (juce::int64) v;
    p = juce::String::CharPointerType (t);
    return true;
}

bool ScriptRoot::ScriptTokenReader::parseDecimalLiteral()
{
    using namespace script_token_reader;
    auto* t = p.getAddress();
    juce::uint64 v = 0; // wraps around like the integer arithmetic; there is no overflow check

    // Succeeds even without a digit, so it relies on the caller having seen one.
    // 9223372036854775808 still fits the unsigned sum but turns negative in the cast below.
    for (; isDecimalDigit (*t); ++t)
        v = v * 10 + (juce::uint64) (*t - '0');

    currentValue = (juce::int64) v;
    p = juce::String::CharPointerType (t);
    return true;
}

namespace
{
/** Whether the string constant at t (its opening quote) holds the escape that stands for a
    NUL character, "\u0000": texts here end at a NUL, so such a constant would silently lose
    everything after it (a file name cut short). A backslash before any other character stands
    for that character, so "\0" is the digit zero. */
bool holdsNulEscape (juce::String::CharPointerType t)
{
    const auto quote = t.getAndAdvance();

    for (auto c = t.getAndAdvance(); c != 0 && c != quote; c = t.getAndAdvance())
    {
        if (c != '\\')
            continue;

        // Taking the escaped character here keeps an escaped quote from ending the scan, and makes
        // the u after a doubled backslash plain text.
        const auto escaped = t.getAndAdvance();

        if (escaped == 'u')
        {
            // Looks ahead with a copy, so the main scan goes on right behind the u and can't miss
            // a closing quote among fewer than four digits.
            auto digits = t;
            int value = 0, n = 0;

            for (; n < 4 && juce::CharacterFunctions::getHexDigitValue (*digits) >= 0; ++n)
                value = value * 16 + juce::CharacterFunctions::getHexDigitValue (digits.getAndAdvance());

            if (n == 4 && value == 0)
                return true;
        }

        // The text ended right after a backslash and t is already past the terminator, so another
        // read would leave the text.
        if (escaped == 0)
            break;
    }

    return false;
}
} // namespace

bool ScriptRoot::ScriptTokenReader::parseStringLiteral (juce::juce_wchar)
{
    // Checked first, since the text would already be cut at the NUL once it is in currentValue.
    if (holdsNulEscape (p))
        location.throwError ("A string constant can't hold a NUL character");

    // Takes p by reference, reads the opening quote itself and leaves p behind the closing one.
    auto r = juce::JSON::parseQuotedString (p, currentValue);

    if (r.failed())
    {
        // The quoted-string reader prefixes its own line and column; the token's location replaces them.
        auto message = r.getErrorMessage();
        location.throwError (message.contains ("error: ") ? message.fromFirstOccurrenceOf ("error: ", false, false) : message);
    }

    return true;
}

} // namespace quor
