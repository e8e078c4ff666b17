/*
 * Reads CSS text into style sheets in two passes. `parse` checks the encoding and then calls
 * `parseRule` until the end of the text, which collects selectors and unprocessed value strings in
 * `rawRules`. `createCollection` turns those into sheets, so it has to run after `parse`. There a
 * `RuleBuilder` for each rule expands shorthands, writes through `storeDeclaration` and applies
 * transitions last. The `matchIf` family shares `position` and `currentToken`, and the next
 * keyword or value read overwrites that token, so callers copy it first. Syntax errors travel as a
 * thrown juce::Result that `parse` catches and returns.
 */
#include "tools/simple_css/Parser.h"

#include "tools/simple_css/ShadowData.h"
#include "tools/simple_css/TimingFunctions.h"
#include "tools/simple_css/ValueTypes.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/Utf8.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace quor::simple_css
{

namespace
{
// Decides where a name ends. 0xa0 is the no-break space and 0xfeff the byte order mark; both are
// excluded by hand so that they cannot become part of a name.
bool isKeywordCharacter (juce::juce_wchar c)
{
    // Letters and digits of any script: the C library's classification depends on the locale.
    if (c >= 0x80)
        return ! juce::CharacterFunctions::isWhitespace (c) && c != 0xa0 && c != 0xfeff;

    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '-';
}

double readSeconds (const juce::String& value)
{
    return parser_text::readNumber (processValue (value, ValueType::Time));
}

// Covers a bare name such as "--shadow" as well as a call such as "var(--shadow)".
bool isVariableReference (const juce::String& v)
{
    return v.startsWith ("--") || v.startsWith ("var(--");
}

// Each state is listed once, in the order first met. This matters because `storeDeclaration`
// appends transforms and shadows: with a repeated state, ".a:hover, .b:hover" would append the
// same text twice.
std::vector<PseudoState> collectStates (const ComplexSelector::List& complexSelectors)
{
    std::vector<PseudoState> states;

    for (auto* cs : complexSelectors)
        for (const auto& e : cs->thisSelectors)
            if (std::find (states.begin(), states.end(), e.state) == states.end())
                states.push_back (e.state);

    return states;
}

/** A text that is equal for two selector lists exactly when the landed rules merge them into
    one sheet: the same number of complex selectors, each with the same entries (type, name
    and pseudo-element, in order), in any order of the list. A lookup by this key replaces
    comparing every rule with every sheet made before it, which is quadratic in the rules. */
std::string selectorListKey (const ComplexSelector::List& complexSelectors)
{
    const auto entriesKey = [] (const SelectorGroup& group, std::string& key)
    {
        for (const auto& e : group)
        {
            // The separators keep neighbouring fields from running together, and each level
            // (field, entry, parent part, selector) has its own.
            key += std::to_string ((int) e.selector.type);
            key += '\x1f';
            key += e.selector.name.toStdString();
            key += '\x1f';
            // Only the pseudo-element is part of the key. ".a" and ".a:hover" therefore share one
            // sheet, where the state flag tells their values apart.
            key += std::to_string ((int) e.state.element);
            key += '\x1e';
        }
    };

    std::vector<std::string> parts;

    for (auto* cs : complexSelectors)
    {
        std::string part;
        entriesKey (cs->parentSelectors, part);
        part += '\x1d';
        entriesKey (cs->thisSelectors, part);
        parts.push_back (std::move (part));
    }

    // Sorting makes ".a, .b" and ".b, .a" give the same key.
    std::sort (parts.begin(), parts.end());
    parts.erase (std::unique (parts.begin(), parts.end()), parts.end());

    // The count is taken before duplicates are dropped, so ".a, .a" (2, one part) differs from
    // ".a" (1, one part), while ".a, .a, .b" and ".a, .b, .b" have equal keys.
    auto key = std::to_string (complexSelectors.size());

    for (const auto& part : parts)
        (key += '\x1c') += part;

    return key;
}

/** Everything one rule declares, stored into its sheet. */
struct RuleBuilder
{
    // Held by reference, so the sheet must outlive the builder; `createCollection` keeps a `Ptr`
    // to it meanwhile.
    StyleSheet& sheet;
    std::vector<PseudoState> states;
    // Keyed by property name, so a second transition for the same property in one rule replaces
    // the first.
    std::map<juce::String, TransitionData> transitions;

    void store (PropertyType kind, bool important, const juce::String& name, const juce::String& value)
    {
        Parser::storeDeclaration (sheet, states, kind, important, name, value);
    }

    void addTransition (const juce::String& property, double duration, const juce::String& timing, double delay)
    {
        TransitionData t;
        t.active = true;
        t.duration = duration;
        t.delay = delay;
        t.f = getTimingFunction (timing);
        transitions[property] = t;

        // A transition for "all" also becomes the sheet's default for each element the rule
        // addresses without a pseudo-class. A rule with only ":hover" leaves the defaults alone.
        if (property == "all")
            for (const auto& s : states)
                if (s.stateFlag == 0)
                    sheet.defaultTransitions[(size_t) s.element] = t;
    }

    void storeSingle (PropertyType kind, bool important, const juce::String& name, juce::String value)
    {
        const auto suffixed = name + getShorthandSuffix (kind, name, value);

        // A gradient is filed under "background-color", so it and a plain colour replace each
        // other. A transition with a single value, as in "transition: 0.3s", has only a duration:
        // it applies to "all", with no delay and an empty timing name.
        if (name == "background-image" && value.startsWith ("linear-gradient"))
            store (kind, important, "background-color", processValue (value, ValueType::Undefined));
        else if (kind == PropertyType::Transition)
            addTransition ("all", readSeconds (value), {}, 0.0);
        else
            store (kind, important, suffixed, processValue (value, ValueType::Undefined));
    }

    // Handles a declaration that stands for several stored ones. A value count that a kind has no
    // layout for stores nothing.
    void storeExpanded (PropertyType kind, bool important, const juce::String& name, const juce::StringArray& v)
    {
        const auto n = v.size();

        switch (kind)
        {
            case PropertyType::Layout:
            {
                static const char* sides[] = { "-top", "-right", "-bottom", "-left" };
                // Index of the value each side takes, per value count (top, right, bottom, left).
                static const int pick[4][4] = { { 0, 0, 0, 0 }, { 0, 1, 0, 1 }, { 0, 1, 2, 1 }, { 0, 1, 2, 3 } };

                // The row is chosen by the number of values. "margin: 1px 2px 3px" uses { 0, 1, 2,
                // 1 }: top 1px, right 2px, bottom 3px, left 2px.
                if (n >= 1 && n <= 4)
                    for (int s = 0; s < 4; ++s)
                        store (kind, important, name + sides[s], processValue (v[pick[n - 1][s]], ValueType::Undefined));
                break;
            }

            case PropertyType::BorderRadius:
            {
                static const char* corners[] = { "border-top-left-radius", "border-top-right-radius",
                                                 "border-bottom-right-radius", "border-bottom-left-radius" };
                static const int pick[4][4] = { { 0, 0, 0, 0 }, { 0, 1, 0, 1 }, { -1, -1, -1, -1 }, { 0, 1, 2, 3 } };

                // The row of -1 entries is a filler for three values; this test keeps it from
                // being used as an index into `v`.
                if (n == 1 || n == 2 || n == 4)
                    for (int c = 0; c < 4; ++c)
                        store (kind, important, corners[c], processValue (v[pick[n - 1][c]], ValueType::Undefined));
                break;
            }

            case PropertyType::Transform:
            {
                // The functions are stored joined, as storing them one by one appends them;
                // a run of them is joined first, so a long list is not copied once per function.
                // A reset word ("initial" ...) is stored on its own, as it replaces the text.
                juce::MemoryOutputStream run;

                // Does nothing for an empty run, and clears the stream so that the next run does
                // not repeat functions already stored.
                const auto flush = [&]
                {
                    if (run.getDataSize() > 0)
                        store (kind, important, name, run.toString());

                    run.reset();
                };

                for (const auto& value : v)
                {
                    if (value == "initial" || value == "unset" || value == "inherit")
                    {
                        // The functions before the reset word must be stored first, otherwise they
                        // would be appended after the reset instead of being replaced by it.
                        flush();
                        store (kind, important, name, value);
                        continue;
                    }

                    run << value;
                }

                // Stores the functions after the last reset word, or the whole list if there was
                // none.
                flush();
                break;
            }

            case PropertyType::Border:
            case PropertyType::Background:
                for (auto value : v)
                {
                    // The suffix is worked out for one value at a time, so each part of the
                    // shorthand is stored under a name of its own choosing.
                    const auto suffix = getShorthandSuffix (kind, name, value);
                    store (kind, important, name + suffix, processValue (value, ValueType::Undefined));
                }
                break;

            case PropertyType::Transition:
                // The order is property, duration, timing, delay. With "color 0.5s" there is no
                // third value, and StringArray returns an empty string for an index out of range,
                // so `v[2]` needs no test.
                addTransition (v[0], readSeconds (v[1]), v[2], n > 3 ? readSeconds (v[3]) : 0.0);
                break;

            case PropertyType::Shadow:
            {
                auto hasVariable = false;

                for (const auto& value : v)
                    hasVariable = hasVariable || isVariableReference (value);

                // While a variable is involved the tokens cannot be parsed as lengths and colours
                // yet, so they are kept apart as text: "0px 2px var(--c)" is stored as
                // "|0px|2px|var(--c)".
                if (hasVariable)
                    store (kind, important, name, "|" + v.joinIntoString ("|"));
                else
                    store (kind, important, name, ShadowData::toString (ShadowData::parseTokens (v)));
                break;
            }

            // These kinds have no expansion, so nothing is stored for them when several values
            // arrive.
            case PropertyType::Positioning:
            case PropertyType::Font:
            case PropertyType::Variable:
            case PropertyType::Other:
            default:
                break;
        }
    }

    // Writes into values that are already in the sheet, so it has to follow the rule's last
    // declaration; a "transition" line may then stand above the properties it affects. Values that
    // earlier rules put into the same sheet under the same state are reached as well.
    void applyTransitions()
    {
        // Runs in the map's key order and a later match overwrites an earlier one: with "all" and
        // "color" both present, the property "color" ends up with its own transition.
        for (const auto& [transitionName, t] : transitions)
        {
            for (const auto& s : states)
            {
                for (auto& p : sheet.getProperties (s.element))
                {
                    // Prefixes count in both directions: a transition for "background" reaches
                    // "background-color", and one for "border-top" reaches a property stored as
                    // "border".
                    const auto applies = transitionName == "all" || p.name == transitionName
                                      || p.name.startsWith (transitionName) || transitionName.startsWith (p.name);

                    if (! applies)
                        continue;

                    for (auto& e : p.values)
                    {
                        if (e.state != s.stateFlag)
                            continue;

                        e.value.transition = t;

                        // The list cannot be empty here, as `e` is one of its entries. The first
                        // entry takes the transition too, whatever its state, if it holds only a
                        // default or no text.
                        auto& first = p.values.front().value;

                        if (first.valueAsString == "default" || first.valueAsString.isEmpty())
                            first.transition = t;
                    }
                }
            }
        }
    }
};
} // namespace

// `position` and `end` point into the parser's own `code`. That member must therefore be declared
// before them, as members are initialised in declaration order, and must not be changed
// afterwards.
Parser::Parser (const juce::String& text)
    : code (text), position (code.getCharPointer()), end (code.getCharPointer().findTerminatingNull())
{
}

// The wording for "Expected token" messages. A token type that gets passed to `match` needs a case
// here, or the message ends without a name.
juce::String Parser::getTokenName (TokenType t)
{
    switch (t)
    {
        case TokenType::EndOfFile: return "EOF";
        case TokenType::OpenBracket: return "{";
        case TokenType::CloseBracket: return "}";
        case TokenType::Keyword: return "css keyword";
        case TokenType::Colon: return ":";
        case TokenType::Semicolon: return ";";
        case TokenType::OpenParen: return "(";
        case TokenType::CloseParen: return ")";
        case TokenType::ValueString: return "value";
        default: return {};
    }
}

juce::String Parser::getLocation (CharPtr p) const
{
    // Locations are asked for in rising order while parsing: counting resumes from the last one.
    if (p.getAddress() < locationCache.position.getAddress())
        locationCache = { code.getCharPointer(), 1, 1 };

    auto& cache = locationCache;

    // The test for the terminating zero ends the walk if `p` is not met exactly, which can happen
    // when it points into the middle of a character.
    for (; cache.position != p && ! cache.position.isEmpty(); ++cache.position)
    {
        if (*cache.position == '\n')
        {
            ++cache.line;
            cache.column = 1;
        }
        else
        {
            ++cache.column;
        }
    }

    return "Line " + juce::String (cache.line) + ", column " + juce::String (cache.column) + ": ";
}

// Reports the current position, not the start of the token, and does not return. It may only be
// reached from within `parse`, which holds the matching catch.
void Parser::throwError (const juce::String& message) const
{
    throw juce::Result::fail (getLocation (position) + message);
}

void Parser::skipWhitespaceAndComments()
{
    for (;;)
    {
        while (position != end && position.isWhitespace())
            ++position;

        // Reading one character ahead is within the text even at its last character, because the
        // terminating zero follows.
        if (position == end || *position != '/' || position[1] != '*')
            return;

        position += 2;

        while (position != end && ! (*position == '*' && position[1] == '/'))
            ++position;

        if (position != end)
            position += 2;
    }
}

// Skips white space and comments even when the token then does not match, so a caller that cares
// about white space must look at `position` before calling. Apart from that, a failed
// single-character match consumes nothing.
bool Parser::matchIf (TokenType t)
{
    skipWhitespaceAndComments();

    // At the end only `EndOfFile` matches, so no case below reads past the text.
    if (position == end)
        return t == TokenType::EndOfFile;

    auto single = [this] (juce::juce_wchar c)
    {
        if (*position != c)
            return false;

        ++position;
        return true;
    };

    switch (t)
    {
        case TokenType::EndOfFile: return single (0);
        case TokenType::OpenBracket: return single ('{');
        case TokenType::CloseBracket: return single ('}');
        case TokenType::At: return single ('@');
        case TokenType::Dot: return single ('.');
        case TokenType::Hash: return single ('#');
        case TokenType::Colon: return single (':');
        case TokenType::Comma: return single (',');
        case TokenType::Semicolon: return single (';');
        case TokenType::OpenParen: return single ('(');
        case TokenType::CloseParen: return single (')');
        case TokenType::Asterisk: return single ('*');
        case TokenType::Quote: return single ('"') || single ('\'');

        case TokenType::Keyword:
        {
            const auto start = position;

            while (position != end && isKeywordCharacter (*position))
                ++position;

            // Assigned even when no character matched, so a failed keyword match leaves
            // `currentToken` empty.
            currentToken = juce::String (start, position);
            return currentToken.isNotEmpty();
        }

        case TokenType::ValueString:
            return readValueString();

        default:
            return false;
    }
}

// Reads one value into `currentToken` and leaves the ";" unread. Quotes are removed and their
// blanks kept, so "\"My Font\"" gives "My Font" as a single value. Text and quoted pieces that
// touch are joined. Returns false if nothing but blanks was found.
bool Parser::readValueString()
{
    currentToken.clear();

    auto startsComment = [this] { return *position == '/' && position[1] == '*'; };
    auto endsValue = [&] { return position == end || position.isWhitespace() || *position == ';' || startsComment(); };

    // White space or a comment ends a value, so a line break or a comment can never merge two
    // values, nor swallow the ";" and the declarations after it.
    while (! endsValue())
    {
        const auto c = *position;

        if (c == '"' || c == '\'')
        {
            ++position;
            const auto start = position;

            while (position != end && *position != c)
                ++position;

            currentToken += juce::String (start, position);

            if (position != end)
                ++position;

            // Returning here bypasses the trimming and the test for emptiness at the bottom, so an
            // empty quoted string directly before ";" is a valid value.
            if (position != end && *position == ';')
                return true;

            continue;
        }

        // A closing brace inside a value means that the declaration was not ended: "color: red }"
        // fails here on the attempt to read a second value.
        if (c == '}')
            throwError ("Expected ;");

        const auto start = position;

        if (c == '(')
        {
            // The loop starts on the opening parenthesis itself, so the depth is 1 after the first
            // step. In "calc((1px + 2px) * 3)" the inner ")" brings it from 2 to 1 and the last
            // one to 0.
            int depth = 0;

            while (position != end)
            {
                const auto x = *position;
                ++position;

                if (x == '(')
                    ++depth;
                else if (x == ')' && --depth == 0)
                    break;
            }

            // Blanks, commas and quotes inside the parentheses are kept as written. The closing
            // one ends the value, so "rotate(10deg)scale(2)" is read as two values even without a
            // blank.
            currentToken += juce::String (start, position);
            break;
        }

        // None of the stops can apply to the first character here, as each was handled above, so
        // the outer loop moves on by at least one.
        while (! endsValue() && *position != '"' && *position != '\'' && *position != '}' && *position != '(')
            ++position;

        currentToken += juce::String (start, position);
    }

    currentToken = currentToken.trim();
    return currentToken.isNotEmpty();
}

void Parser::match (TokenType t)
{
    if (! matchIf (t))
        throwError ("Expected token: " + getTokenName (t));
}

// Works on `currentToken`, so it must be called before the next keyword is read. `start` is passed
// in because `position` is already behind the word. An unknown word only adds a warning and
// parsing goes on.
void Parser::warnIfUnknown (CharPtr start, KeywordDataBase::KeywordType category)
{
    if (! database->getList (category).contains (currentToken))
        warnings.add (getLocation (start) + "unsupported " + KeywordDataBase::getCategoryName (category) + ": " + currentToken);
}

// Reads a chain of any length. Pseudo-class flags are combined, so ":hover:active" gives one state
// with both flags, while a later "::before" or "::after" replaces an earlier one.
PseudoState Parser::parsePseudoStates()
{
    PseudoState state;

    while (matchIf (TokenType::Colon))
    {
        const auto isElement = matchIf (TokenType::Colon);
        skipWhitespaceAndComments();
        const auto start = position;
        match (TokenType::Keyword);

        if (isElement)
        {
            if (currentToken == "before")
                state.element = PseudoElementType::Before;
            else if (currentToken == "after")
                state.element = PseudoElementType::After;
        }
        else
        {
            state.stateFlag |= getPseudoClassFromKeyword (currentToken);
        }

        warnIfUnknown (start, KeywordDataBase::PseudoClass);
        skipWhitespaceAndComments();
    }

    return state;
}

// Reads one simple selector and returns it with an empty state, which `parseSelectors` fills in.
// The marks are tried before the plain word, as each failed `matchIf` leaves its character unread.
SelectorEntry Parser::parseSelector()
{
    if (matchIf (TokenType::Asterisk))
        return { Selector (SelectorType::All, "*"), {} };

    if (matchIf (TokenType::At))
    {
        match (TokenType::Keyword);
        return { Selector (SelectorType::AtRule, currentToken), {} };
    }

    if (matchIf (TokenType::Colon))
    {
        match (TokenType::Colon);
        match (TokenType::Keyword);
        // The name keeps its two colons, so it cannot be confused with an ordinary class of the
        // same name.
        return { Selector (SelectorType::Class, "::" + currentToken), {} };
    }

    if (matchIf (TokenType::Dot))
    {
        match (TokenType::Keyword);
        return { Selector (SelectorType::Class, currentToken), {} };
    }

    if (matchIf (TokenType::Hash))
    {
        match (TokenType::Keyword);
        return { Selector (SelectorType::ID, currentToken), {} };
    }

    skipWhitespaceAndComments();
    const auto start = position;
    match (TokenType::Keyword);

    // The word "element" is reserved here: it must be followed by a name in parentheses, and that
    // name becomes the selector.
    if (currentToken == "element")
    {
        match (TokenType::OpenParen);
        match (TokenType::Keyword);
        const auto name = currentToken;
        match (TokenType::CloseParen);
        return { Selector (SelectorType::Element, name), {} };
    }

    warnIfUnknown (start, KeywordDataBase::Type);
    return { Selector (SelectorType::Type, currentToken), {} };
}

std::vector<SelectorGroup> Parser::parseSelectors()
{
    std::vector<SelectorGroup> groups;
    SelectorGroup current;

    skipWhitespaceAndComments();

    while (position != end && *position != '{')
    {
        // The comma is consumed before the second test, so a comma with no selector in front of it
        // does not produce an empty group.
        if (matchIf (TokenType::Comma) && ! current.empty())
        {
            groups.push_back (std::move (current));
            current.clear();
        }

        auto entry = parseSelector();
        // Must be noted before `parsePseudoStates`, which skips white space itself. It is what
        // separates ".a .b" (three entries, with a descendant between) from ".a.b" (two entries).
        // A blank before "{" adds a descendant entry as well.
        const auto whitespaceFollows = position != end && position.isWhitespace();
        entry.state = parsePseudoStates();
        current.push_back (entry);

        // What follows an at-rule's name may be a value, as with "@import", and must not be read
        // as a selector.
        if (entry.selector.type == SelectorType::AtRule)
            break;

        if (whitespaceFollows)
            current.push_back ({ Selector (SelectorType::Descendant, " "), {} });

        skipWhitespaceAndComments();
    }

    // Pushed even when empty, so the result has at least one group and `parseRule` may call
    // `front()` without a test.
    groups.push_back (std::move (current));
    return groups;
}

void Parser::parseRule()
{
    RawRule rule;
    rule.selectors = parseSelectors();

    if (! matchIf (TokenType::OpenBracket))
    {
        const auto& first = rule.selectors.front();

        // "@import" is the one rule accepted without a block; its value is kept as a property
        // named "src".
        if (first.empty() || first.front().selector.toString() != "@import")
            throwError ("Expected token: " + getTokenName (TokenType::OpenBracket));

        match (TokenType::ValueString);
        const auto source = currentToken;
        match (TokenType::Semicolon);
        rule.properties.push_back ({ "src", { source } });
        rawRules.push_back (std::move (rule));
        skipWhitespaceAndComments();
        return;
    }

    for (;;)
    {
        skipWhitespaceAndComments();
        const auto start = position;

        if (! matchIf (TokenType::Keyword))
            break;

        RawProperty property;
        property.name = currentToken;

        // Names that begin with "--" are defined by the sheet itself, so they cannot be looked up
        // in the vocabulary.
        if (! property.name.startsWith ("--"))
            warnIfUnknown (start, KeywordDataBase::Property);

        match (TokenType::Colon);

        // Collects values up to the ";", which the last declaration before "}" needs too. "margin:
        // 1px 2px;" gives the two values "1px" and "2px".
        while (position != end)
        {
            match (TokenType::ValueString);
            property.values.add (currentToken);

            if (matchIf (TokenType::Semicolon))
                break;
        }

        rule.properties.push_back (std::move (property));
        skipWhitespaceAndComments();
    }

    match (TokenType::CloseBracket);
    skipWhitespaceAndComments();
    // Added only once the closing brace was read, so after an error `rawRules` holds the complete
    // rules before it and no partial one.
    rawRules.push_back (std::move (rule));
}

juce::Result Parser::parse()
{
    // Text that is not UTF-8 is refused before any of it is read: JUCE's character walk
    // decodes an overlong form such as 0xC0 0x80 as the end of the text and may step over
    // the terminating zero after a cut sequence.
    if (const auto invalid = utf8::findInvalidByte (code); invalid >= 0)
        return juce::Result::fail (getLocation (CharPtr (code.getCharPointer().getAddress() + invalid))
                                   + utf8::describeInvalidByte (invalid));

    try
    {
        for (;;)
        {
            skipWhitespaceAndComments();

            if (position == end)
            {
                match (TokenType::EndOfFile);
                return juce::Result::ok();
            }

            parseRule();
        }
    }
    catch (const juce::Result& r)
    {
        return r;
    }
}

void Parser::storeDeclaration (StyleSheet& sheet, const std::vector<PseudoState>& states, PropertyType kind,
                               bool important, const juce::String& name, const juce::String& value)
{
    if (kind == PropertyType::Variable)
    {
        // Drops the leading "--". A name with nothing after it is ignored, since a
        // juce::Identifier must not be empty. Variables belong to the whole sheet, so the states
        // and the important flag play no part.
        const auto variableName = name.substring (2);

        if (variableName.isNotEmpty())
            sheet.setVariable (juce::Identifier (variableName), value);

        return;
    }

    // The three reset words are all stored as "default", the text that `applyTransitions` compares
    // with.
    const auto isReset = value == "initial" || value == "unset" || value == "inherit";
    const auto storedText = isReset ? juce::String ("default") : value;

    for (const auto& s : states)
    {
        auto& list = sheet.getProperties (s.element);
        auto stored = false;

        for (auto& p : list)
        {
            if (p.name != name)
                continue;

            for (auto& e : p.values)
            {
                if (e.state != s.stateFlag)
                    continue;

                // Set before the test for importance: a value that is refused still counts as
                // stored, otherwise a second entry for the same state would be added below.
                stored = true;

                // An important value gives way only to another important one; between equals the
                // later declaration wins.
                if (e.value.important && ! important)
                    continue;

                // These two kinds build up instead of being replaced: "rotate(10deg)" followed by
                // "scale(2)" in the same state gives "rotate(10deg)scale(2)". A reset word skips
                // this branch and overwrites the text.
                if (! isReset && (kind == PropertyType::Transform || kind == PropertyType::Shadow))
                {
                    e.value.valueAsString << value;
                    continue;
                }

                e.value = PropertyValue (kind, storedText, important);
            }
        }

        // A state without a value gets a `Property` of its own, even if the list already has that
        // name for another state: "color" from ".a" and from ".a:hover" are two objects.
        if (! stored)
        {
            Property p;
            p.name = name;
            p.values.push_back ({ s.stateFlag, PropertyValue (kind, storedText, important) });
            list.push_back (std::move (p));
        }
    }
}

// Leaves `rawRules` unchanged. Rules are handled in source order, which the override rules in
// `storeDeclaration` depend on.
StyleSheet::Collection Parser::createCollection()
{
    StyleSheet::Collection collection;
    std::unordered_map<std::string, StyleSheet::Ptr> sheetsBySelectors;

    for (const auto& rule : rawRules)
    {
        ComplexSelector::List complexSelectors;

        for (const auto& group : rule.selectors)
            complexSelectors.add (new ComplexSelector (group));

        // Each at-rule keeps a sheet of its own: two "@font-face" rules must not merge into one.
        const auto isAtRule = complexSelectors.size() == 1 && complexSelectors.getFirst()->thisSelectors.size() == 1
                           && complexSelectors.getFirst()->thisSelectors.front().selector.type == SelectorType::AtRule;

        StyleSheet::Ptr sheet;
        std::string key;

        if (! isAtRule)
        {
            key = selectorListKey (complexSelectors);

            if (const auto found = sheetsBySelectors.find (key); found != sheetsBySelectors.end())
                sheet = found->second;
        }

        if (sheet == nullptr)
        {
            sheet = new StyleSheet (complexSelectors);

            // At-rules are kept out of the map, just as they are not looked up in it.
            if (! isAtRule)
                sheetsBySelectors.emplace (key, sheet);
        }

        // A new builder for each rule keeps a rule's transitions from being carried over to the
        // next.
        RuleBuilder builder { *sheet, collectStates (complexSelectors), {} };

        for (const auto& property : rule.properties)
        {
            const auto kind = getPropertyType (property.name);
            // A copy, because the "!important" mark is taken off the end and the recorded rule
            // must stay as it was.
            auto values = property.values;
            auto important = false;

            if (values.size() > 0 && values[values.size() - 1] == "!important")
            {
                values.remove (values.size() - 1);
                important = true;
            }

            // Reached by "color: !important;", where nothing is left to store.
            if (values.isEmpty())
                continue;

            auto expand = values.size() >= 2;

            // For these two kinds the name decides, not the number of values: "margin: 4px" must
            // still be spread over four sides, while "margin-top" already names one side and is
            // stored directly from its first value.
            if (kind == PropertyType::Layout)
                expand = ! property.name.containsChar ('-');
            else if (kind == PropertyType::BorderRadius)
                expand = property.name == "border-radius";

            if (expand)
                builder.storeExpanded (kind, important, property.name, values);
            else
                builder.storeSingle (kind, important, property.name, values[0]);
        }

        builder.applyTransitions();
        collection.list.add (sheet);
    }

    return collection;
}

} // namespace quor::simple_css
