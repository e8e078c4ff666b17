#pragma once

#include "scripting_base/engine/RootObject.h"

namespace quor
{

/** The token types of the script language. Types compare by identity: every keyword and
    operator is one array of its own, and a TokenType points at it. */
using TokenType = const char*;

struct ScriptTokens
{
    static constexpr char identifier[] = "$identifier";
    static constexpr char literal[]    = "$literal";
    static constexpr char eof[]        = "$eof";

    // keywords
    static constexpr char var[] = "var";
    static constexpr char if_[] = "if";
    static constexpr char else_[] = "else";
    static constexpr char do_[] = "do";
    static constexpr char null_[] = "null";
    static constexpr char while_[] = "while";
    static constexpr char for_[] = "for";
    static constexpr char break_[] = "break";
    static constexpr char continue_[] = "continue";
    static constexpr char undefined[] = "undefined";
    static constexpr char function[] = "function";
    static constexpr char return_[] = "return";
    static constexpr char true_[] = "true";
    static constexpr char false_[] = "false";
    static constexpr char new_[] = "new";
    static constexpr char typeof_[] = "typeof";
    static constexpr char switch_[] = "switch";
    static constexpr char case_[] = "case";
    static constexpr char default_[] = "default";
    static constexpr char const_[] = "const";
    static constexpr char local[] = "local";
    static constexpr char reg[] = "reg";
    static constexpr char inline_[] = "inline";
    static constexpr char global[] = "global";
    static constexpr char extern_[] = "extern";
    static constexpr char include[] = "include";
    static constexpr char in[] = "in";
    static constexpr char namespace_[] = "namespace";
    static constexpr char isDefined[] = "isDefined";

    // operators
    static constexpr char semicolon[] = ";";
    static constexpr char dot[] = ".";
    static constexpr char comma[] = ",";
    static constexpr char openParen[] = "(";
    static constexpr char closeParen[] = ")";
    static constexpr char openBrace[] = "{";
    static constexpr char closeBrace[] = "}";
    static constexpr char openBracket[] = "[";
    static constexpr char closeBracket[] = "]";
    static constexpr char colon[] = ":";
    static constexpr char question[] = "?";
    static constexpr char typeEquals[] = "===";
    static constexpr char equals[] = "==";
    static constexpr char arrow[] = "=>";
    static constexpr char assign[] = "=";
    static constexpr char typeNotEquals[] = "!==";
    static constexpr char notEquals[] = "!=";
    static constexpr char logicalNot[] = "!";
    static constexpr char plusEquals[] = "+=";
    static constexpr char plusplus[] = "++";
    static constexpr char plus[] = "+";
    static constexpr char minusEquals[] = "-=";
    static constexpr char minusminus[] = "--";
    static constexpr char minus[] = "-";
    static constexpr char timesEquals[] = "*=";
    static constexpr char times[] = "*";
    static constexpr char divideEquals[] = "/=";
    static constexpr char divide[] = "/";
    static constexpr char moduloEquals[] = "%=";
    static constexpr char modulo[] = "%";
    static constexpr char xorEquals[] = "^=";
    static constexpr char bitwiseXor[] = "^";
    static constexpr char andEquals[] = "&=";
    static constexpr char logicalAnd[] = "&&";
    static constexpr char bitwiseAnd[] = "&";
    static constexpr char orEquals[] = "|=";
    static constexpr char logicalOr[] = "||";
    static constexpr char bitwiseOr[] = "|";
    static constexpr char leftShiftEquals[] = "<<=";
    static constexpr char lessThanOrEqual[] = "<=";
    static constexpr char leftShift[] = "<<";
    static constexpr char lessThan[] = "<";
    static constexpr char rightShiftUnsigned[] = ">>>";
    static constexpr char rightShiftEquals[] = ">>=";
    static constexpr char rightShift[] = ">>";
    static constexpr char greaterThanOrEqual[] = ">=";
    static constexpr char greaterThan[] = ">";
    static constexpr char hash[] = "#";

    /** The 29 keywords. */
    static const std::array<TokenType, 29>& keywords();

    /** The 48 operators in the order they are tried, so the longer of two overlapping
        operators wins. */
    static const std::array<TokenType, 48>& operators();
};

/** The tokeniser: reads one current token at a time from a shared UTF-8 program text.

    The parsers look at the current token and advance with skip(), match() and
    matchIf(). It keeps the value of the last identifier or literal (keywords and
    operators leave it alone), the text of the last documentation comment, and where the
    current token starts, which is the position every parse error reports.
*/
struct QuorJavascriptEngine::RootObject::ScriptTokenReader
{
    ScriptTokenReader (const juce::String& code, const juce::String& externalFileName);
    virtual ~ScriptTokenReader() = default;

    void skip();
    void match (TokenType expected);
    bool matchIf (TokenType expected);
    bool matchesAny (TokenType t1, TokenType t2) const { return currentType == t1 || currentType == t2; }
    bool matchesAny (TokenType t1, TokenType t2, TokenType t3) const { return matchesAny (t1, t2) || currentType == t3; }

    juce::Identifier parseIdentifier();

    /** Skips ": TypeName" where the language allows a type; the type is not recorded.
        Always false. */
    bool skipTypeAnnotation();

    /** "identifier", "literal", "eof", or the token's text in single quotes. */
    static juce::String getTokenName (TokenType t);

    int getByteOffset() const noexcept { return location.getByteOffset(); }

    CodeLocation location;
    TokenType currentType;
    juce::var currentValue;
    juce::String lastComment;

protected:
    juce::String::CharPointerType p;

private:
    void skipWhitespaceAndComments();
    TokenType matchNextToken();
    bool matchToken (TokenType name, size_t len) noexcept;
    bool parseHexLiteral();
    bool parseFloatLiteral();
    bool parseOctalLiteral();
    bool parseDecimalLiteral();
    bool parseStringLiteral (juce::juce_wchar quote);
};

} // namespace quor
