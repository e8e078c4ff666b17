/*
 * Represents style selectors and decides which components they apply to and which rule is the more
 * specific. ComplexSelector splits a parsed group into a part for the component itself and a part
 * for its ancestors. matchesComponent tests both against plain selector lists, and getSpecificity
 * counts the hits so that operator< can rank the rules. Pseudo-state flags take no part in
 * matching here.
 */
#include "tools/simple_css/Selector.h"

namespace quor::simple_css
{

namespace
{
// The enum value is the index, so the names must stay in the order of ElementType. A value outside
// the table gives an empty name.
const char* elementTypeName (ElementType t)
{
    static const char* names[] = { "body", "button", "input", "p", "select", "div", "hr", "img", "table", "th",
                                   "tr", "td", "label", "h1", "h2", "h3", "h4", "progress", "scrollbar" };
    const auto i = (int) t;
    return juce::isPositiveAndBelow (i, (int) std::size (names)) ? names[i] : "";
}

bool sameTypeAndName (const Selector& a, const Selector& b) { return a.type == b.type && a.name == b.name; }

// An empty list matches nothing, not even a universal entry. Otherwise a universal selector on
// either side is enough.
bool entryMatchedBy (const SelectorEntry& entry, const std::vector<Selector>& selectors)
{
    if (selectors.empty())
        return false;

    if (entry.selector.type == SelectorType::All)
        return true;

    for (const auto& s : selectors)
        if (s.type == SelectorType::All || sameTypeAndName (s, entry.selector))
            return true;

    return false;
}

// Entries are compared in order, with the pseudo-element but without the state flags: "button" and
// "button:hover" count as the same, "button::before" does not.
bool sameEntries (const SelectorGroup& a, const SelectorGroup& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (! sameTypeAndName (a[i].selector, b[i].selector) || a[i].state.element != b[i].state.element)
            return false;

    return true;
}

juce::String joinedText (const SelectorGroup& group)
{
    juce::String s;

    for (const auto& e : group)
        s << e.selector.toString();

    return s;
}

// The result points into the group, so it is valid only while the group is left unchanged.
const SelectorEntry* firstOfType (const SelectorGroup& group, SelectorType type)
{
    for (const auto& e : group)
        if (e.selector.type == type)
            return &e;

    return nullptr;
}
} // namespace

// Accepts class and ID names with or without their sign, so ".title" and "title" make the same
// class selector. Names are compared without the sign.
Selector::Selector (SelectorType t, const juce::String& n) : type (t), name (n)
{
    if ((t == SelectorType::Class && n.startsWithChar ('.')) || (t == SelectorType::ID && n.startsWithChar ('#')))
        name = n.substring (1);
}

// The first character alone chooses the type: "#ok" becomes the ID "ok", and text without a known
// sign becomes an element type.
Selector::Selector (const juce::String& text)
{
    switch (text[0])
    {
        case ' ': type = SelectorType::Descendant; name = " "; break;
        case '#': type = SelectorType::ID; name = text.substring (1); break;
        case '.': type = SelectorType::Class; name = text.substring (1); break;
        case '@': type = SelectorType::AtRule; name = text.substring (1); break;
        default: type = SelectorType::Type; name = text; break;
    }
}

Selector::Selector (ElementType element) : type (SelectorType::Type), name (elementTypeName (element)) {}

juce::String Selector::toString() const
{
    switch (type)
    {
        case SelectorType::Class: return "." + name;
        case SelectorType::ID: return "#" + name;
        case SelectorType::Element: return "element(" + name + ")";
        case SelectorType::AtRule: return "@" + name;
        case SelectorType::Descendant: return " " + name;
        case SelectorType::None:
        case SelectorType::Type:
        case SelectorType::All:
        default: return name;
    }
}

bool Selector::matches (const Selector& other) const
{
    return type == SelectorType::All || other.type == SelectorType::All || sameTypeAndName (*this, other);
}

// Compares field by field, and a later field counts only when the earlier ones are equal. A rule
// with a parent part and one type therefore ranks above a rule with an ID and no parent part.
bool ComplexSelector::Specificity::operator< (const Specificity& o) const
{
    return std::tie (hasParentSelectors, numIds, numClasses, numTypes)
         < std::tie (o.hasParentSelectors, o.numIds, o.numClasses, o.numTypes);
}

bool ComplexSelector::Specificity::operator== (const Specificity& o) const
{
    return std::tie (hasParentSelectors, numIds, numClasses, numTypes)
        == std::tie (o.hasParentSelectors, o.numIds, o.numClasses, o.numTypes);
}

ComplexSelector::ComplexSelector (const Selector& s, PseudoState state)
{
    thisSelectors.push_back ({ s, state });
}

// The first Descendant entry with something after it splits the group: ".panel button" gives the
// parent part ".panel" and the own part "button". A trailing one is dropped, and without a split
// everything stays in the own part.
ComplexSelector::ComplexSelector (const SelectorGroup& group)
{
    SelectorGroup working;
    bool parentDone = false;

    for (size_t i = 0; i < group.size(); ++i)
    {
        const auto& e = group[i];

        if (e.selector.type != SelectorType::Descendant)
        {
            working.push_back (e);
            continue;
        }

        if (! parentDone && i + 1 < group.size())
        {
            parentSelectors = std::move (working);
            // A moved-from vector has no defined content, so it is cleared before it collects the
            // own part.
            working.clear();
            parentDone = true;
        }
    }

    thisSelectors = std::move (working);
}

bool ComplexSelector::equals (const ComplexSelector& other) const
{
    return sameEntries (thisSelectors, other.thisSelectors) && sameEntries (parentSelectors, other.parentSelectors);
}

// No entries means no condition, so the answer is true. A lone universal entry matches even an
// empty list, while with several entries each must be found in the list, in any order.
bool ComplexSelector::matchesList (const SelectorGroup& entries, const std::vector<Selector>& selectors)
{
    if (entries.empty())
        return true;

    if (entries.size() == 1)
    {
        const auto& only = entries.front().selector;

        if (only.type == SelectorType::All)
            return true;

        for (const auto& s : selectors)
            if (s.matches (only))
                return true;

        return false;
    }

    for (const auto& e : entries)
        if (! entryMatchedBy (e, selectors))
            return false;

    return true;
}

bool ComplexSelector::matchesComponent (const std::vector<Selector>& own, const std::vector<Selector>& ancestors) const
{
    if (! matchesList (thisSelectors, own))
        return false;

    return parentSelectors.empty() || matchesList (parentSelectors, ancestors);
}

bool ComplexSelector::isLoneUniversal() const
{
    return parentSelectors.empty() && thisSelectors.size() == 1 && thisSelectors.front().selector.type == SelectorType::All;
}

// Counts what the rule and the component share: "button.primary" on a button of class "primary"
// gives one class and one type. Only the first ID and the first type of the rule are looked at,
// and the parent part adds just its flag.
ComplexSelector::Specificity ComplexSelector::getSpecificity (const std::vector<Selector>& componentSelectors) const
{
    Specificity s;
    s.hasParentSelectors = ! parentSelectors.empty();

    const auto* firstId = firstOfType (thisSelectors, SelectorType::ID);
    const auto* firstType = firstOfType (thisSelectors, SelectorType::Type);

    for (const auto& c : componentSelectors)
    {
        if (c.type == SelectorType::ID && firstId != nullptr && firstId->selector.name == c.name)
            ++s.numIds;
        else if (c.type == SelectorType::Type && firstType != nullptr && firstType->selector.name == c.name)
            ++s.numTypes;
        else if (c.type == SelectorType::Class)
        {
            for (const auto& e : thisSelectors)
            {
                if (e.selector.type == SelectorType::Class && e.selector.name == c.name)
                {
                    ++s.numClasses;
                    // One class of the component counts once, even if the rule names it twice.
                    break;
                }
            }
        }
    }

    return s;
}

// The text holds the selectors without pseudo-states, so rules that differ only in those give the
// same string.
juce::String ComplexSelector::toString() const
{
    auto s = joinedText (parentSelectors);

    if (! parentSelectors.empty())
        s << " ";

    return s + joinedText (thisSelectors);
}

} // namespace quor::simple_css
