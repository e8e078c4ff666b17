/*
 * Splits script text into coloured tokens, one per call, deciding by the first character after any
 * whitespace. Quotes, comments, preprocessor lines, brackets and operators are handled directly in
 * the switch; numbers and words fall through to their own helpers. Number parsing works on trial
 * and puts the iterator back when it fails, so the caller can read the same character another way.
 * Except at the end of the text, a call must consume at least one character, or the editor would
 * ask at the same place again. The token codes double as indices into the colour scheme, so the
 * enum and the colour table must keep the same order.
 */
#include "scripting_base/debug/JavascriptTokeniser.h"

namespace quor
{

namespace
{
using Functions = juce::CppTokeniserFunctions;

// Must stay at least maxReservedLength: a word short enough to be looked up then fits the buffer
// in full and is never compared by a cut-off prefix.
constexpr int maxStoredIdentifierLength = 20;
// Words outside these two bounds skip the lookup. Raise the upper one, and the buffer if needed,
// before listing a longer reserved word.
constexpr int minReservedLength = 2;
constexpr int maxReservedLength = 16;

/** The reserved words by length; one list serves the lengths 9 to 11. */
const juce::StringArray& reservedWordsOfLength (int length)
{
    // The lists are function statics, built on the first call, so the returned references stay
    // valid for callers.
    static const juce::StringArray none;
    static const juce::StringArray two { "if", "in", "do", "or" };
    static const juce::StringArray three { "for", "reg", "let", "int", "new", "try", "var", "NaN" };
    static const juce::StringArray four { "void", "this", "true", "JSON", "long", "else", "char", "Math",
                                          "enum", "case", "goto", "byte", "eval", "null", "with" };
    static const juce::StringArray five { "Synth", "float", "const", "while", "break", "false", "class", "catch", "Array", "trace", "local" };
    static const juce::StringArray six { "string", "Engine", "return", "delete", "Buffer", "double", "export", "public",
                                         "static", "switch", "global", "typeof", "inline", "object", "number", "Server" };
    static const juce::StringArray seven { "Console", "Content", "Colours", "default", "finally", "Message", "private", "Sampler", "Threads" };
    static const juce::StringArray eight { "continue", "function", "parseInt", "Settings" };
    static const juce::StringArray nineToEleven { "FileSystem", "namespace", "protected", "undefined", "isDefined" };

    switch (length)
    {
        case 2: return two;
        case 3: return three;
        case 4: return four;
        case 5: return five;
        case 6: return six;
        case 7: return seven;
        case 8: return eight;
        // "undefined" has 9 letters and "FileSystem" 10; a word of 11 letters is compared with the
        // same list and simply finds no match.
        case 9: case 10: case 11: return nineToEleven;
        default: return none;
    }
}

bool isIdentifierStart (juce::juce_wchar c) noexcept
{
    // Digits are left out here, although they may follow later in a word, so that a leading digit
    // goes to the number branch of readNextToken.
    return juce::CharacterFunctions::isLetter (c) || c == '_' || c == '@';
}

bool isIdentifierBody (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '@';
}

int parseIdentifier (juce::CodeDocument::Iterator& source)
{
    // The first characters are kept in a fixed buffer and compared in place: no text is built
    // for the (many) identifiers of a long script.
    juce::juce_wchar stored[maxStoredIdentifierLength + 1] = {};
    int length = 0;

    // Every character is consumed; only the first ones take part in the comparison.
    while (isIdentifierBody (source.peekNextChar()))
    {
        const auto c = source.nextChar();

        // A word of 30 characters stores its first 20 but still counts to 30, so the length test
        // below rejects it. The array's extra zeroed element always ends the stored text.
        if (length < maxStoredIdentifierLength)
            stored[length] = c;

        ++length;
    }

    if (length < minReservedLength || length > maxReservedLength)
        return JavascriptTokeniser::tokenType_identifier;

    const juce::CharPointer_UTF32 word (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (stored));

    // The comparison is case-sensitive: "Engine" is a keyword, "engine" an identifier.
    for (const auto& reserved : reservedWordsOfLength (length))
        if (reserved.getCharPointer().compare (word) == 0)
            return JavascriptTokeniser::tokenType_keyword;

    return JavascriptTokeniser::tokenType_identifier;
}

/** A number at the iterator, or false with the iterator where it was. */
bool tryNumber (juce::CodeDocument::Iterator& source, int& type)
{
    // Copying the iterator saves its place; assigning the copy back undoes whatever the parser
    // consumed.
    const auto start = source;
    const int result = Functions::parseNumber (source);

    if (result == JavascriptTokeniser::tokenType_error)
    {
        source = start;
        return false;
    }

    // The number parser returns the codes of JUCE's own C++ tokeniser. They need no translation
    // because TokenType gives integer and float the same values; type stays untouched on failure.
    type = result;
    return true;
}

/** The preprocessor line: to its end (a trailing backslash continues it), stopping before a comment. */
void skipPreprocessorLine (juce::CodeDocument::Iterator& source)
{
    bool lastWasBackslash = false;

    for (;;)
    {
        const auto c = source.peekNextChar();

        if (c == 0)
            return;

        if (c == '/')
        {
            // The look at the second character uses a copy, so a lone slash remains part of the
            // line. In "#define A 1 // note" the token ends before the slashes, and the next call
            // reads the comment.
            auto next = source;
            next.skip();
            const auto c2 = next.peekNextChar();

            if (c2 == '/' || c2 == '*')
                return;
        }

        // The line break itself is not consumed; the next readNextToken call skips it as
        // whitespace.
        if ((c == '\n' || c == '\r') && ! lastWasBackslash)
            return;

        lastWasBackslash = (c == '\\');
        source.skip();
    }
}
} // namespace

bool JavascriptTokeniser::isReservedWord (const juce::String& word)
{
    return reservedWordsOfLength (word.length()).contains (word);
}

int JavascriptTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();
    const auto c = source.peekNextChar();

    switch (c)
    {
        case 0:
            // Zero marks the end of the text, where nothing is left to consume.
            return tokenType_error;

        case '"':
        case '\'':
            Functions::skipQuotedString (source);
            return tokenType_string;

        case '#':
            skipPreprocessorLine (source);
            return tokenType_preprocessor;

        // Both optional steps may apply: "<<=" is one token, and so are "<<" and "<=". For ">>>"
        // the first call takes ">>" and the next one the last ">".
        case '&': case '<': case '>': case '^': case '|':
            source.skip();
            Functions::skipIfNextCharMatches (source, c);
            Functions::skipIfNextCharMatches (source, '=');
            return tokenType_operator;

        case '!': case '=':
            // "===" and "!==" are one operator, as the engine reads them.
            source.skip();

            if (source.peekNextChar() == '=')
            {
                source.skip();
                Functions::skipIfNextCharMatches (source, '=');
            }

            return tokenType_operator;

        case '%': case '*':
            source.skip();
            Functions::skipIfNextCharMatches (source, '=');
            return tokenType_operator;

        case '(': case ')': case '[': case ']': case '{': case '}':
            source.skip();
            return tokenType_bracket;

        case ',': case ';': case ':':
            source.skip();
            return tokenType_punctuation;

        case '?': case '~':
            source.skip();
            return tokenType_operator;

        case '+':
            source.skip();
            Functions::skipIfNextCharMatches (source, '+', '=');
            return tokenType_operator;

        case '-':
        {
            // The number is tried first, so "-5" becomes a single number token. Only when that
            // fails is the minus read as "-", "--" or "-=".
            int type = tokenType_error;

            if (tryNumber (source, type))
                return type;

            source.skip();
            Functions::skipIfNextCharMatches (source, '-', '=');
            return tokenType_operator;
        }

        case '/':
        {
            // The slash is consumed before looking further, so both comment branches and the
            // operator branch start at the second character.
            source.skip();
            const auto next = source.peekNextChar();

            if (next == '/')
            {
                source.skipToEndOfLine();
                return tokenType_comment;
            }

            if (next == '*')
            {
                source.skip();
                Functions::skipComment (source);
                return tokenType_comment;
            }

            Functions::skipIfNextCharMatches (source, '=');
            return tokenType_operator;
        }

        default:
            break;
    }

    // A dot may open a number such as ".5"; otherwise, as in "a.b", it is consumed as punctuation.
    // A digit that starts no valid number is consumed alone as an error.
    if (c == '.' || juce::CharacterFunctions::isDigit (c))
    {
        int type = tokenType_error;

        if (tryNumber (source, type))
            return type;

        source.skip();
        return c == '.' ? tokenType_punctuation : tokenType_error;
    }

    if (isIdentifierStart (c))
        return parseIdentifier (source);

    // Characters that fit nowhere, such as "$", are consumed one at a time so that reading moves
    // on.
    source.skip();
    return tokenType_error;
}

juce::CodeEditorComponent::ColourScheme JavascriptTokeniser::getDefaultColourScheme()
{
    struct Type
    {
        const char* name;
        juce::uint32 colour;
    };

    // The editor finds a colour by using the token code as an index, so row n must describe
    // TokenType value n: row 0 is the error colour, row 7 the string colour. Insert a new type at
    // the same place in both lists.
    static const Type types[] = {
        { "Error", 0xffbb3333 },       { "Comment", 0xff77cc77 },     { "Keyword", 0xffbbbbff },
        { "Operator", 0xffcccccc },    { "Identifier", 0xffddddff },  { "Integer", 0xffddaadd },
        { "Float", 0xffeeaa00 },       { "String", 0xffddaaaa },      { "Bracket", 0xffffffff },
        { "Punctuation", 0xffcccccc }, { "Preprocessor Text", 0xffcc7777 },
        { "ScopedStatement", 0xff88bec5 }, { "Preprocessor Deactive", 0xff444444 },
    };

    juce::CodeEditorComponent::ColourScheme cs;

    for (auto& t : types)
        cs.set (t.name, juce::Colour (t.colour));

    return cs;
}

} // namespace quor
