/*
 * Splits CSS text into coloured tokens and fills the editor's autocomplete list. For each token
 * `readNextToken` skips white space, lets `readToken` consume and classify, and steps over one
 * character itself if nothing was consumed. The number returned is an index into the scheme from
 * `getDefaultColourScheme`, so `categoryStyles`, the `Category` enumeration and the first six
 * `KeywordType` values must stay in the same order. `collectTokens` walks the keyword lists with
 * that same numbering and takes its colours from the same scheme.
 */
#include "tools/simple_css/LanguageManager.h"

#include <string>

namespace quor::simple_css
{

namespace
{
using Iterator = juce::CodeDocument::Iterator;

// A row's position in the table is its `Category` number, so a row can only be added or moved
// together with the enumeration.
struct CategoryStyle
{
    const char* name;
    // Packed as 0xAARRGGBB, the form the juce::Colour constructor takes.
    juce::uint32 colour;
};

// The String colour is derived from the Value colour and added separately.
constexpr CategoryStyle categoryStyles[] = {
    { "Type", 0xffddaadd },       { "Properties", 0xffbbbbff }, { "PseudoClass", 0xffeeaa00 },
    { "AtRule", 0xffb474c1 },     { "Keyword", 0xffffa500 },    { "Expression", 0xfff787f5 },
    { "Class", 0xff88bec5 },      { "ID", 0xffddaaaa },         { "SpecialCharacters", 0xffffffff },
    { "Value", 0xffccccee },      { "Comment", 0xff77cc77 },    { "Important", 0xffbb3333 },
};

// Indexed by `KeywordType` 0..5 and shown in autocomplete descriptions only; the colour scheme
// uses the names in `categoryStyles`.
constexpr const char* tokenCategoryNames[] = { "Type", "Property", "PseudoClass", "AtRules", "ReservedKeywords", "Expression operator" };

bool isWordCharacter (juce::juce_wchar c) noexcept
{
    // The hyphen keeps "border-top" one word, and digits keep "h1" whole.
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '-' || c == '_';
}

// Tests each character before consuming it, so the one that ends the run is left for the next
// read. The result is empty if the first character already fails.
juce::String readWhile (Iterator& source, bool (*predicate) (juce::juce_wchar) noexcept)
{
    // Collected as code points and made into a text once: appending to a juce::String copies
    // it every time, quadratic in one long word.
    std::u32string word;

    while (! source.isEOF() && predicate (source.peekNextChar()))
        word.push_back ((char32_t) source.nextChar());

    if (word.empty())
        return {};

    // The juce::String copies the characters up to the terminating zero that `c_str()` supplies,
    // so the result outlives `word`.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (word.c_str())));
}

// Letters are included so that a number and its unit form one token: "-1.5em" and "50%" are each
// read whole.
bool isNumberCharacter (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '%' || c == '-' || c == '.';
}

/** The rest of a value after ":": up to "!", a quote, ";", a brace, a comment start or the end. */
void skipRestOfValue (Iterator& source)
{
    while (! source.isEOF())
    {
        const auto c = source.peekNextChar();

        // A line break ends the run too, so a value with no ";" does not colour the lines after
        // it.
        if (c == '!' || c == '"' || c == '\'' || c == ';' || c == '{' || c == '}' || c == '\n')
            return;

        if (c == '/')
        {
            // Looking two characters ahead needs a copy of the iterator; the "/" in "a/b" then
            // stays part of the value.
            auto lookAhead = source;
            lookAhead.skip();

            if (lookAhead.peekNextChar() == '*')
                return;
        }

        source.skip();
    }
}

void skipComment (Iterator& source)
{
    juce::juce_wchar previous = 0;

    while (! source.isEOF())
    {
        const auto c = source.nextChar();

        if (previous == '*' && c == '/')
            return;

        previous = c;
    }
}
} // namespace

int LanguageManager::Tokeniser::readNextToken (Iterator& source)
{
    source.skipWhitespace();
    // Taken after the white space, so that skipped blanks do not count as progress.
    const auto start = source.getPosition();
    const auto category = readToken (source);

    // Characters that start no token (and letters or digits outside the word classes of
    // the standard library) are consumed alone, so that every call makes progress.
    if (source.getPosition() == start && ! source.isEOF())
    {
        source.skip();
        return SpecialCharactersCategory;
    }

    return category;
}

int LanguageManager::Tokeniser::readToken (Iterator& source)
{
    if (source.isEOF())
        return SpecialCharactersCategory;

    const auto start = source.getPosition();
    enum class Prefix { none, colon, dot, hash, at };
    auto prefix = Prefix::none;
    auto c = source.peekNextChar();

    switch (c)
    {
        case '{': case '}': case ';':
            source.skip();
            return SpecialCharactersCategory;

        case '!':
            source.skip();
            // The word must follow the mark directly: for "! important" the word is empty and the
            // "!" alone becomes a value.
            return readWhile (source, isWordCharacter) == "important" ? ImportantCategory : ValueCategory;

        case '"': case '\'':
            source.skip();

            // `c` still holds the opening quote, so the other kind of quote and line breaks are
            // part of the string.
            while (! source.isEOF() && source.nextChar() != c) {}

            return StringCategory;

        case '*':
            source.skip();
            return TypeCategory;

        case '/':
            source.skip();

            if (source.peekNextChar() == '*')
            {
                source.skip();
                skipComment (source);
                return CommentCategory;
            }
            break;

        case ':':
            source.skip();

            if (source.peekNextChar() == ':')
            {
                source.skip();
                readWhile (source, isWordCharacter);
                return PseudoClassCategory;
            }

            prefix = Prefix::colon;
            break;

        case '.': source.skip(); prefix = Prefix::dot; break;
        case '#': source.skip(); prefix = Prefix::hash; break;
        case '@': source.skip(); prefix = Prefix::at; break;
        default: break;
    }

    // Read again because a prefix character may have been consumed above.
    c = source.peekNextChar();

    if (juce::CharacterFunctions::isLetter (c))
    {
        const auto word = readWhile (source, isWordCharacter);

        switch (prefix)
        {
            case Prefix::dot:  return ClassCategory;
            case Prefix::hash: return IdCategory;
            case Prefix::at:   return AtRuleCategory;
            default: break;
        }

        // The keyword types 0..5 equal the first six categories, so the type can be returned as it
        // is: a word from the pseudo-class list gives 2, `PseudoClassCategory`. An unknown word
        // gives 7 and goes on below.
        const auto type = database->getKeywordType (word);

        if (type <= KeywordDataBase::Expression)
            return type;

        // An unknown word straight after ":" is taken for the start of a value, so the text up to
        // a stop such as ";" joins this token.
        if (prefix == Prefix::colon)
            skipRestOfValue (source);

        return ValueCategory;
    }

    // Reached when no letter follows the colon directly. In "color: red;" the colon, the blank and
    // "red" become one value token, without a keyword lookup.
    if (prefix == Prefix::colon)
    {
        source.skipWhitespace();
        readWhile (source, isWordCharacter);
        return ValueCategory;
    }

    if (juce::CharacterFunctions::isDigit (c) || c == '-')
    {
        readWhile (source, isNumberCharacter);
        return ValueCategory;
    }

    // Anything else is one character, unless a prefix ("/", ".", "#", "@") was consumed already.
    if (source.getPosition() == start && ! source.isEOF())
        source.skip();

    return SpecialCharactersCategory;
}

juce::CodeEditorComponent::ColourScheme LanguageManager::Tokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;

    // `set` appends a name that is not there yet, so the order of the rows becomes the order of
    // the indexes.
    for (const auto& style : categoryStyles)
        scheme.set (style.name, juce::Colour (style.colour));

    // Added last to land at index 12, `StringCategory`. The value colour's brightness is 0xee /
    // 0xff, about 0.93, and becomes about 0.75.
    const auto value = juce::Colour (categoryStyles[ValueCategory].colour);
    scheme.set ("String", value.withBrightness (juce::jmin (1.0f, value.getBrightness() * 0.8f)).withAlpha (1.0f));
    return scheme;
}

void LanguageManager::CssTokens::collectTokens (mcl::TokenCollection::List& tokens)
{
    const auto scheme = Tokeniser().getDefaultColourScheme();

    const auto colourOf = [&] (int index, mcl::TokenCollection::Token& t) {
        if (juce::isPositiveAndBelow (index, scheme.types.size()))
            t.colour = scheme.types.getReference (index).colour;
    };

    // `k` is at once the list to read, the colour index and the priority.
    for (int k = 0; k <= KeywordDataBase::Expression; ++k)
    {
        for (const auto& word : database.getList ((KeywordDataBase::KeywordType) k))
        {
            auto* t = new mcl::TokenCollection::Token (k == KeywordDataBase::Expression ? word + "(op1, op2)" : word);
            t->description = "`" + word + "` (" + tokenCategoryNames[k] + ")";
            t->priority = k;
            colourOf (k, *t);
            tokens.add (t);
        }
    }

    // A word listed under several properties gives one token for each, told apart by the property
    // named in the description.
    const auto addPropertyTokens = [&] (const std::map<juce::String, juce::StringArray>& map, const char* suffix, const char* kind) {
        for (const auto& [property, words] : map)
        {
            for (const auto& word : words)
            {
                auto* t = new mcl::TokenCollection::Token (word + suffix);
                t->description = word + " (" + kind + " for `" + property + "`)";
                t->priority = -8;
                colourOf (SpecialCharactersCategory, *t);
                tokens.add (t);
            }
        }
    };

    addPropertyTokens (database.getValueKeywords(), "", "property value");
    addPropertyTokens (database.getExpressionKeywords(), "(expr)", "property expression");
}

} // namespace quor::simple_css
