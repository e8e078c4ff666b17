/*
 * Finds the style sheet that applies to a component and keeps the answer. A lookup starts with the
 * component cache; on a miss it collects the matching rules of the common list and the subtree
 * lists, orders them by specificity and merges them over the values inherited from the universal
 * and parent sheets. Cache entries are keyed by component address and checked against a tracked
 * pointer, since an address can be reused. At-rule processing replaces the sheet list without
 * clearing the caches, so it belongs before the first lookups. The rest answers from resolved
 * sheets: debug text and Markdown styles.
 */
#include "tools/simple_css/StyleSheetCollection.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

#include "tools/simple_css/CascadeIndex.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/simple_css/FlexboxComponent.h"
#include "tools/simple_css/Parser.h"

#include <algorithm>
#include <atomic>

namespace quor::simple_css
{

namespace
{
using Helpers = FlexboxComponent::Helpers;

bool isAtRuleSheet (const StyleSheet& s) { return s.getAtRuleName().isNotEmpty(); }

// One lone "*" in the selector list is enough: the whole sheet, its other selectors included, then
// counts as universal and is kept out of specificity matching.
bool hasLoneUniversal (const StyleSheet& s)
{
    for (auto* cs : s.selectors)
        if (cs->isLoneUniversal())
            return true;

    return false;
}

bool isStrictAncestor (juce::Component* ancestor, juce::Component* c)
{
    return ancestor != nullptr && c != nullptr && ancestor != c && ancestor->isParentOf (c);
}

/** The entry's component is c or an ancestor, not above the first root met. */
bool covers (juce::Component* entryComponent, juce::Component* c)
{
    for (auto* x = c; x != nullptr; x = x->getParentComponent())
    {
        // Compared before the root test, so an entry that belongs to the root itself still covers
        // everything below it.
        if (x == entryComponent)
            return true;

        if (dynamic_cast<CSSRootComponent*> (x) != nullptr)
            return false;
    }

    return false;
}

// The component's address in hex serves as the element name, so it is unique among live components
// only. createDescription later searches for this same text to replace it with readable names.
Selector elementSelectorFor (const juce::Component* c)
{
    return Selector (SelectorType::Element, juce::String::toHexString ((juce::pointer_sized_int) c));
}

/** Parses "element(h){ text; }"; null when the text does not parse. */
StyleSheet::Collection parseElementStyle (const Selector& e, const juce::String& text, const char* what, bool& ok)
{
    const auto code = e.toString() + "{ " + text + (text.endsWithChar (';') ? "" : ";") + " }";
    Parser parser (code);
    const auto r = parser.parse();
    ok = r.wasOk();

    if (! ok)
        juce::Logger::writeToLog (juce::String ("CSS: the ") + what + " of a component does not parse: " + r.getErrorMessage());

    return parser.createCollection();
}

// One matching selector of a sheet. A sheet with several matching selectors gets several entries,
// each with its own specificity.
struct SpecificityEntry
{
    ComplexSelector::Specificity specificity;
    StyleSheet::Ptr sheet;
};

bool ownsUniversal (const std::vector<Selector>& own)
{
    return std::any_of (own.begin(), own.end(), [] (const Selector& s) { return s.type == SelectorType::All; });
}

std::atomic<bool> ruleIndexEnabled { true };

/** The rules of one sheet list bucketed by what their own part requires (see CascadeIndex.h). */
struct CascadeRuleIndex
{
    explicit CascadeRuleIndex (const StyleSheet::List& l) : sheets (l)
    {
        // Each sheet goes one of three ways: at-rule sheets are left out, sheets with a lone "*"
        // are kept apart, and any other sheet adds one rule per complex selector. A rule lands in
        // exactly one bucket or in the unkeyed list.
        for (auto* sheet : sheets)
        {
            if (isAtRuleSheet (*sheet))
                continue;

            if (hasLoneUniversal (*sheet))
            {
                lastLoneUniversal = sheet;

                // The same test as the walk in getWithAllStates, including one entry per
                // qualifying selector, so both ways collect the same sheets in the same order.
                for (auto* cs : sheet->selectors)
                    if (cs->parentSelectors.empty() && cs->thisSelectors.size() == 1)
                        universalParts.push_back (sheet);

                continue;
            }

            for (auto* cs : sheet->selectors)
            {
                // Rule numbers rise in source order. collect relies on this: sorting the numbers
                // restores the order of the rules.
                const auto index = (uint32_t) rules.size();
                rules.push_back ({ sheet, cs });

                if (const auto* key = keyOf (*cs))
                    buckets[(size_t) key->type][key->name].push_back (index);
                else
                    unkeyed.push_back (index);
            }
        }
    }

    // Compares sheet pointers, not contents. The index holds references to its sheets, so none of
    // these addresses can be taken by a new sheet while it exists. Selectors of an indexed sheet
    // must not be changed in place: the index would still answer with the old keys. The test for
    // zero avoids passing null pointers to memcmp.
    bool holds (const StyleSheet::List& l) const
    {
        const auto n = (size_t) l.size();
        return n == (size_t) sheets.size() && (n == 0 || std::memcmp (l.begin(), sheets.begin(), n * sizeof (StyleSheet*)) == 0);
    }

    /** The rules that can match a component with these selectors, in source order. */
    void collect (const std::vector<Selector>& own, std::vector<uint32_t>& out) const
    {
        out.clear();

        // A component that carries "*" itself is matched by every rule's parts.
        if (ownsUniversal (own))
        {
            out.resize (rules.size());

            for (uint32_t i = 0; i < (uint32_t) out.size(); ++i)
                out[i] = i;

            return;
        }

        // Rules without a key can match whatever the component carries, so they are candidates
        // every time.
        out = unkeyed;
        auto lists = 0;

        for (const auto& s : own)
        {
            const auto t = (size_t) s.type;

            // Types beyond the bucket array have no bucket, and no rule is keyed by them.
            if (t >= numTypes)
                continue;

            if (auto it = buckets[t].find (s.name); it != buckets[t].end())
            {
                out.insert (out.end(), it->second.begin(), it->second.end());
                ++lists;
            }
        }

        // One list alone is already ascending. Joined lists are not: unkeyed {2, 5} and a bucket
        // {1, 4} give {2, 5, 1, 4}, sorted to {1, 2, 4, 5}. Duplicates can arise only when the
        // component names the same selector twice, because a rule sits in a single bucket.
        if (lists > 1 || (lists == 1 && ! unkeyed.empty()))
        {
            std::sort (out.begin(), out.end());
            out.erase (std::unique (out.begin(), out.end()), out.end());
        }
    }

    // Plain pointers: the sheet is kept alive by the index's own list, and the selector by its
    // sheet.
    struct Rule
    {
        StyleSheet* sheet;
        ComplexSelector* selector;
    };

    StyleSheet::List sheets;
    std::vector<Rule> rules;
    // Overwritten by each further lone-universal sheet, so the last one in source order stays, as
    // in the walk without the index.
    StyleSheet* lastLoneUniversal = nullptr;
    /** A lone-universal sheet once for each of its single-part selectors. */
    std::vector<StyleSheet*> universalParts;

private:
    /** The entry of the own part a matching component must carry: its id, else a class, else
        its type or element name; null when every component may match. */
    static const Selector* keyOf (const ComplexSelector& cs)
    {
        // A component that lacks the key cannot match, so the rule may be missing from its
        // candidates. With the parts button, .primary and .big the key becomes .primary: it
        // outranks the type, and .big is not strictly greater. Parts of rank 0 are never chosen,
        // which leaves such a rule unkeyed.
        const Selector* best = nullptr;
        auto rank = [] (SelectorType t)
        {
            switch (t)
            {
                case SelectorType::ID: return 4;
                case SelectorType::Class: return 3;
                case SelectorType::Type: return 2;
                case SelectorType::Element: return 1;
                default: return 0;
            }
        };

        for (const auto& e : cs.thisSelectors)
            if (rank (e.selector.type) > (best == nullptr ? 0 : rank (best->type)))
                best = &e.selector;

        return best;
    }

    static constexpr size_t numTypes = (size_t) SelectorType::Descendant + 1;
    std::unordered_map<juce::String, std::vector<uint32_t>> buckets[numTypes];
    std::vector<uint32_t> unkeyed;
};

/** The index of a sheet list, built on first use; kept per thread for the last lists used. */
const CascadeRuleIndex& cascadeRuleIndexFor (const StyleSheet::List& sheets)
{
    // A handful of lists is normal (the sheets and those of a few subtrees); the bound keeps
    // lists that came and went from piling up (an index holds its sheets).
    constexpr size_t maxIndexes = 32;
    // One set per thread, so no lock is needed. The indexes sit behind shared pointers and do not
    // move when the vector grows, but a later call for another list may evict one. A returned
    // reference should therefore not be kept across calls.
    thread_local std::vector<std::shared_ptr<const CascadeRuleIndex>> indexes;

    for (const auto& index : indexes)
        if (index->holds (sheets))
            return *index;

    indexes.push_back (std::make_shared<const CascadeRuleIndex> (sheets));

    // An index keeps its sheets alive: old ones go once there are too many lists or rules.
    constexpr size_t maxRules = 1 << 18;
    size_t rules = 0;

    for (const auto& index : indexes)
        rules += index->rules.size();

    // Drops the index built first, whether or not it was used recently, since a hit does not
    // reorder the vector. The newest is at the back and always stays, even when it exceeds the
    // rule limit by itself; otherwise the returned reference would dangle.
    while (indexes.size() > 1 && (indexes.size() > maxIndexes || rules > maxRules))
    {
        rules -= indexes.front()->rules.size();
        indexes.erase (indexes.begin());
    }

    return *indexes.back();
}
} // namespace

// Takes effect for lookups that start afterwards; sheets that are already cached stay as they are.
void setCascadeRuleIndexEnabled (bool shouldUseIndex) { ruleIndexEnabled = shouldUseIndex; }
bool isCascadeRuleIndexEnabled() { return ruleIndexEnabled.load(); }

// Null empties both caches and returns true. For a component only its own merged sheet goes: its
// selectorCache entries and the sheets its descendants built by inheriting from it are not
// touched. The result is true only if an entry existed and belonged to this very component, not to
// a deleted one at the same address.
bool StyleSheet::Collection::clearCache (juce::Component* c)
{
    if (c == nullptr)
    {
        componentCache.clear();
        selectorCache.clear();
        return true;
    }

    const auto it = componentCache.find (c);

    if (it == componentCache.end())
        return false;

    // Read before the erase, which invalidates the iterator.
    const auto live = it->second.component.get() == c;
    componentCache.erase (it);
    return live;
}

int StyleSheet::Collection::getNumCacheEntries() const
{
    return (int) std::count_if (componentCache.begin(), componentCache.end(),
                                [] (const auto& e) { return e.second.component != nullptr; });
}

void StyleSheet::Collection::sweepDeadEntries()
{
    // Called as entries are added: a sweep runs once a cache has doubled since the last one, so
    // its cost spreads over the insertions (constant per lookup) and dead entries never make up
    // more than half of the memory.
    const auto total = componentCache.size() + selectorCache.size();

    // After a sweep that left 100 entries the next one runs at 217 or more. The added 16 keeps
    // small caches from being swept at nearly every insertion.
    if (total <= 2 * liveAtLastSweep + 16)
        return;

    for (auto it = componentCache.begin(); it != componentCache.end();)
        it = it->second.component == nullptr ? componentCache.erase (it) : std::next (it);

    for (auto it = selectorCache.begin(); it != selectorCache.end();)
    {
        auto& entries = it->second;
        // Entries made for no component also hold a null pointer, so the flag is what tells them
        // apart from entries whose component was deleted.
        entries.erase (std::remove_if (entries.begin(), entries.end(),
                                       [] (const SelectorCacheEntry& e) { return ! e.forNoComponent && e.component == nullptr; }),
                       entries.end());
        it = entries.empty() ? selectorCache.erase (it) : std::next (it);
    }

    liveAtLastSweep = componentCache.size() + selectorCache.size();
}

// Stores the animator for sheets built later and hands it to the existing ones, so both kinds
// follow the same animator.
void StyleSheet::Collection::setAnimator (Animator* a)
{
    animator = a;
    forEach ([a] (StyleSheet::Ptr s) { s->animator = a; });
}

// Visits the common list and both caches, but not the lists in componentSheets. The callback must
// not trigger a lookup on this collection, because that can add or sweep entries while the maps
// are being iterated.
void StyleSheet::Collection::forEach (const std::function<void (StyleSheet::Ptr)>& f)
{
    for (auto* s : list)
        f (s);

    for (auto& [key, e] : componentCache)
        if (e.component != nullptr)
            f (e.sheet);

    for (auto& [key, entries] : selectorCache)
        for (auto& e : entries)
            f (e.sheet);
}

// Written into the source rules and the merged copies alike, so cached sheets show the new value
// without being rebuilt.
void StyleSheet::Collection::setPropertyVariable (const juce::Identifier& name, const juce::var& value)
{
    forEach ([&] (StyleSheet::Ptr s) { s->setVariable (name, value.toString()); });
}

void StyleSheet::Collection::setComponentStyleSheets (juce::Component* c, const Collection& source)
{
    // Owners deleted since are dropped along the way. A known owner keeps its position, which
    // matters because later lookups go through the entries in this order.
    for (auto it = componentSheets.begin(); it != componentSheets.end();)
    {
        if (it->first == nullptr)
        {
            it = componentSheets.erase (it);
            continue;
        }

        if (it->first.get() == c)
        {
            // Copying the list shares the sheets by reference, so the source collection may go
            // away afterwards. Cached sheets are not cleared here.
            it->second = source.list;
            return;
        }

        ++it;
    }

    componentSheets.emplace_back (c, source.list);
}

void StyleSheet::Collection::setComponentCode (juce::Component* c, const juce::String& code, const Collection& source)
{
    // Setting code for any component switches the whole collection to component lists only: from
    // then on lookups ignore the common list and inherit nothing from parents. Nothing in this
    // method switches it back, not even empty code, which removes just the stored text.
    componentListsOnly = true;
    setComponentStyleSheets (c, source);

    auto existing = std::find_if (componentCode.begin(), componentCode.end(), [c] (const auto& e) { return e.first.get() == c; });

    if (code.isEmpty())
    {
        if (existing != componentCode.end())
            componentCode.erase (existing);

        return;
    }

    if (existing != componentCode.end())
        existing->second = code;
    else
        componentCode.emplace_back (c, code);
}

// Returns a sheet of the list itself, unmerged, so changing it would change the rule for everyone.
// The first matching sheet without a lone "*" wins at once; if there is none, the last matching
// universal sheet is the fallback, and null means no match.
StyleSheet::Ptr StyleSheet::Collection::getForSelector (const Selector& s) const
{
    StyleSheet::Ptr universal;
    const std::vector<Selector> one { s };

    for (auto* sheet : list)
    {
        auto candidate = false;

        // The parent part is tested against an empty ancestor list, so a selector that needs an
        // ancestor does not qualify.
        for (auto* cs : sheet->selectors)
            candidate = candidate || (ComplexSelector::matchesList (cs->thisSelectors, one)
                                      && ComplexSelector::matchesList (cs->parentSelectors, {}));

        if (! candidate)
            continue;

        if (! hasLoneUniversal (*sheet))
            return sheet;

        universal = sheet;
    }

    return universal;
}

// Merges the single-part rules for one selector into a new sheet, in list order and without
// sorting by specificity. The result is cached per component and selector, with null as the key
// for lookups without a component. When nothing is found, null is returned but not remembered, so
// the search runs again next time.
StyleSheet::Ptr StyleSheet::Collection::getWithAllStates (juce::Component* c, const Selector& s)
{
    if (auto it = selectorCache.find (c); it != selectorCache.end())
    {
        auto& entries = it->second;

        // A component deleted since has left entries that no longer answer; a new component at
        // the same address starts afresh.
        if (c != nullptr && ! entries.empty() && entries.front().component.get() != c)
            entries.clear();

        for (const auto& e : entries)
            if (e.type == s.type && e.name == s.name)
                return e.sheet;
    }

    std::vector<const StyleSheet::List*> tried;

    // In this mode the component's own list counts too, and a lookup without a component uses the
    // lists of all owners. In the other mode a list applies only strictly below its owner, after
    // the common list.
    if (componentListsOnly)
    {
        for (auto& [owner, sheets] : componentSheets)
            if (c == nullptr || covers (owner.get(), c))
                tried.push_back (&sheets);
    }
    else
    {
        tried.push_back (&list);

        if (c != nullptr)
            for (auto& [owner, sheets] : componentSheets)
                if (isStrictAncestor (owner.get(), c))
                    tried.push_back (&sheets);
    }

    const auto wantsUniversal = s.type == SelectorType::All;
    const auto useIndex = isCascadeRuleIndexEnabled();
    StyleSheet::List collected;

    for (const auto* sheets : tried)
    {
        // The universal sheet is asked for by every component's lookup: from the index, not
        // by a walk over every rule.
        if (wantsUniversal && useIndex)
        {
            for (auto* sheet : cascadeRuleIndexFor (*sheets).universalParts)
                collected.add (sheet);

            continue;
        }

        for (auto* sheet : *sheets)
        {
            // A request for "*" takes only lone-universal sheets, and any other request only the
            // remaining ones.
            if (isAtRuleSheet (*sheet) || hasLoneUniversal (*sheet) != wantsUniversal)
                continue;

            for (auto* cs : sheet->selectors)
            {
                if (! cs->parentSelectors.empty() || cs->thisSelectors.size() != 1)
                    continue;

                const auto& v = cs->thisSelectors.front().selector;

                // For "*" every single-part selector of the sheet counts, so a sheet for "*,
                // button" is added twice, just as in universalParts.
                if (v.type == SelectorType::All || wantsUniversal || (v.type == s.type && v.name == s.name))
                    collected.add (sheet);
            }
        }
    }

    if (collected.isEmpty())
        return nullptr;

    ComplexSelector::List own;
    own.add (new ComplexSelector (s, PseudoState()));
    StyleSheet::Ptr result = new StyleSheet (own);

    for (auto* sheet : collected)
        result->copyPropertiesFrom (sheet);

    // Stored before the sweep. The sweep may erase other entries and invalidate references into
    // the cache, but the local pointer keeps this result alive.
    selectorCache[c].push_back ({ c, c == nullptr, s.type, s.name, result });
    sweepDeadEntries();
    result->animator = animator;
    return result;
}

// Null components give null. A null result and a lone shared rule are not put in the component
// cache, so for those the matching is done again on each call.
StyleSheet::Ptr StyleSheet::Collection::getForComponent (juce::Component* c)
{
    if (c == nullptr)
        return nullptr;

    if (auto it = componentCache.find (c); it != componentCache.end())
    {
        if (it->second.component.get() == c)
            return it->second.sheet;

        componentCache.erase (it); // left by a deleted component at the same address
    }

    return buildForComponent (c);
}

StyleSheet::Ptr StyleSheet::Collection::getWritableForComponent (juce::Component* c)
{
    auto sheet = getForComponent (c);

    if (sheet == nullptr)
        return nullptr;

    // A cached merged sheet is the component's own; anything else (a lone parsed rule) is shared.
    if (auto it = componentCache.find (c); it != componentCache.end() && it->second.sheet == sheet)
        return sheet;

    // copyPropertiesFrom brings over only properties and variables, so the other fields are copied
    // one by one. A new field in StyleSheet that lookups depend on has to be added here as well.
    StyleSheet::Ptr copy = new StyleSheet (sheet->selectors);
    copy->copyPropertiesFrom (sheet);
    copy->customFonts = sheet->customFonts;
    copy->defaultColours = sheet->defaultColours;
    copy->defaultFontSize = sheet->defaultFontSize;
    copy->defaultTransitions = sheet->defaultTransitions;
    copy->animator = animator;

    // From now on getForComponent returns this copy, so what the caller writes is seen by later
    // lookups and the shared rule stays unchanged.
    componentCache[c] = { c, copy, {} };
    sweepDeadEntries();
    return copy;
}

namespace
{
/** The rules of the sheet lists that match one component, found through the cascade's rule
    index or by walking every selector, and the last sheet holding a lone "*" rule. */
struct RuleMatches
{
    // The universal sheet passed in is only a starting value: a list given to addFrom that has a
    // lone "*" sheet replaces it.
    RuleMatches (juce::Component* c, StyleSheet::Ptr universalSheet, std::vector<Selector> ancestorSelectors)
        : own (Helpers::getSelectorsForComponent (c)), ancestors (std::move (ancestorSelectors)),
          universal (std::move (universalSheet))
    {
    }

    // May be called for several lists. Matches are appended, so at equal specificity a rule from a
    // later list is merged later and wins.
    void addFrom (const StyleSheet::List& sheets)
    {
        if (useIndex)
        {
            const auto& index = cascadeRuleIndexFor (sheets);

            if (index.lastLoneUniversal != nullptr)
                universal = index.lastLoneUniversal;

            index.collect (own, candidates);

            for (const auto i : candidates)
            {
                const auto& rule = index.rules[i];

                // The index only narrows the choice by one part; the remaining parts and the
                // ancestors still have to be tested.
                if (rule.selector->matchesComponent (own, ancestors))
                    matches.push_back ({ rule.selector->getSpecificity (own), rule.sheet });
            }

            return;
        }

        for (auto* sheet : sheets)
        {
            if (isAtRuleSheet (*sheet))
                continue;

            if (hasLoneUniversal (*sheet))
            {
                universal = sheet;
                continue;
            }

            for (auto* cs : sheet->selectors)
                if (cs->matchesComponent (own, ancestors))
                    matches.push_back ({ cs->getSpecificity (own), sheet });
        }
    }

    /** Lowest specificity first, equal ones in the order they were found. */
    void sort()
    {
        // Sheets are merged in this order and later values replace earlier plain ones. For two
        // class rules of equal specificity the one written last must win, which an unstable sort
        // would not guarantee.
        std::stable_sort (matches.begin(), matches.end(),
                          [] (const SpecificityEntry& a, const SpecificityEntry& b) { return a.specificity < b.specificity; });
    }

    const std::vector<Selector> own;
    const std::vector<Selector> ancestors;
    StyleSheet::Ptr universal;
    std::vector<SpecificityEntry> matches;

private:
    // Read once per lookup, so all lists of one lookup are searched the same way even if the
    // switch changes in between.
    const bool useIndex = isCascadeRuleIndexEnabled();
    std::vector<uint32_t> candidates;
};

/** The selectors of every ancestor up to the nearest root, nearest first. */
std::vector<Selector> ancestorSelectorsOf (juce::Component* c)
{
    // One flat list for all ancestors: it does not record which of them carries which selector.
    // The root ends the walk and adds none of its own.
    std::vector<Selector> ancestors;

    for (auto* p = c->getParentComponent(); p != nullptr && dynamic_cast<CSSRootComponent*> (p) == nullptr;
         p = p->getParentComponent())
    {
        const auto own = Helpers::getSelectorsForComponent (p);
        ancestors.insert (ancestors.end(), own.begin(), own.end());
    }

    return ancestors;
}
} // namespace

StyleSheet::Ptr StyleSheet::Collection::buildForComponent (juce::Component* c)
{
    auto universal = getWithAllStates (c, Selector (SelectorType::All, "*"));
    StyleSheet::Ptr parentSheet;
    std::vector<Selector> ancestors;

    // The parent's sheet is resolved through getForComponent, so the call climbs to the nearest
    // root and fills the cache for merged ancestors on the way. A root, a component without a
    // parent and component-list mode inherit nothing, and rules are then matched against an empty
    // ancestor list.
    if (! componentListsOnly && dynamic_cast<CSSRootComponent*> (c) == nullptr && c->getParentComponent() != nullptr)
    {
        parentSheet = getForComponent (c->getParentComponent());
        ancestors = ancestorSelectorsOf (c);
    }

    RuleMatches found (c, std::move (universal), std::move (ancestors));

    if (componentListsOnly)
    {
        for (auto& [owner, sheets] : componentSheets)
        {
            // Only the first covering entry, in the order of componentSheets, supplies rules.
            if (covers (owner.get(), c))
            {
                found.addFrom (sheets);
                break;
            }
        }
    }
    else
    {
        // The common list comes first, so at equal specificity the sheets of a subtree override
        // it.
        found.addFrom (list);

        for (auto& [owner, sheets] : componentSheets)
            if (isStrictAncestor (owner.get(), c))
                found.addFrom (sheets);
    }

    const auto style = c->getProperties()["style"].toString();
    const auto inlineStyle = Helpers::getInlineStyle (c);
    const auto nothingElse = style.isEmpty() && inlineStyle.isEmpty() && parentSheet == nullptr && found.universal == nullptr;

    if (found.matches.empty() && nothingElse)
        return nullptr;

    // A single rule with nothing to merge is returned as it is, shared by all components it
    // matches. This is the case for which getWritableForComponent makes a copy.
    if (found.matches.size() == 1 && nothingElse && ! componentListsOnly)
        return found.matches.front().sheet;

    found.sort();
    StyleSheet::List matched;

    for (const auto& m : found.matches)
        matched.add (m.sheet);

    return mergeForComponent (c, found.universal, parentSheet, matched, style, inlineStyle);
}

// Builds the component's own sheet from the weakest source to the strongest, because each merge
// replaces earlier plain values. The matched list must therefore arrive sorted with the lowest
// specificity first.
StyleSheet::Ptr StyleSheet::Collection::mergeForComponent (juce::Component* c, StyleSheet::Ptr universal, StyleSheet::Ptr parentSheet,
                                                           const StyleSheet::List& matched,
                                                           const juce::String& style, const juce::String& inlineStyle)
{
    const auto element = elementSelectorFor (c);
    StyleSheet::Ptr result = new StyleSheet (element);
    StyleSheet::List used;

    // These two steps bring in inheritable properties only. The parent comes second, so its values
    // replace those of the universal sheet; a null sheet adds nothing.
    result->inheritFrom (universal);
    result->inheritFrom (parentSheet);

    if (universal != nullptr)
        used.addIfNotAlreadyThere (universal);

    if (parentSheet != nullptr)
        used.addIfNotAlreadyThere (parentSheet);

    for (auto* m : matched)
    {
        result->copyPropertiesFrom (m);
        used.addIfNotAlreadyThere (m);
    }

    // The component's own "style" text ranks above every rule, and "inline-style" above it.
    // A text that does not parse adds nothing and its error goes to the log.
    auto mergeOwnText = [&] (const juce::String& text, const char* what)
    {
        if (text.isEmpty())
            return;

        auto ok = false;
        auto parsed = parseElementStyle (element, text, what, ok);
        // Must come before getWithAllStates, which passes the temporary collection's animator on
        // to the sheet it builds. That sheet outlives the collection because the used list holds a
        // reference.
        parsed.setAnimator (animator);

        if (auto sheet = parsed.getWithAllStates (nullptr, element))
        {
            result->copyPropertiesFrom (sheet);
            used.add (sheet);
        }
    };

    mergeOwnText (style, "\"style\"");
    mergeOwnText (inlineStyle, "\"inline-style\"");

    // Made only on request, since it turns every contributing sheet into text.
    const auto description = writeDebugText ? createDescription (c, result, used) : juce::String();
    result->customFonts = customFonts;
    result->animator = animator;
    componentCache[c] = { c, result, description };
    sweepDeadEntries();
    return result;
}

// Reads the cache without building anything. It is empty for a component whose sheet is not
// cached, was merged while debug text was off, or was copied by getWritableForComponent.
juce::String StyleSheet::Collection::getDescription (juce::Component* c) const
{
    if (auto it = componentCache.find (c); c != nullptr && it != componentCache.end() && it->second.component.get() == c)
        return it->second.description;

    return {};
}

juce::String StyleSheet::Collection::createDescription (juce::Component* c, StyleSheet::Ptr result, const StyleSheet::List& used) const
{
    juce::String d ("/* CSS for component hierarchy: */\n");
    juce::StringArray names, references;

    for (auto* x = c; x != nullptr; x = x->getParentComponent())
    {
        // A viewport is skipped in favour of its parent, so it does not appear as a level of its
        // own.
        if (dynamic_cast<FlexboxViewport*> (x) != nullptr && x->getParentComponent() != nullptr)
            x = x->getParentComponent();

        names.add (Helpers::getSelectorText (x));
        const auto type = Helpers::getTypeSelector (*x);

        // The outermost level has already been added to the names but gets no reference. Names may
        // thus be one longer, while equal positions still belong to the same component.
        if (type.type == SelectorType::All || (type.type == SelectorType::Type && type.name == "body"))
            break;

        references.add (elementSelectorFor (x).toString());
    }

    juce::String indent ("\n");

    // Names were gathered from the component outwards, so they are written backwards, each level
    // indented by one more space.
    for (int i = names.size(); --i >= 0;)
    {
        d << indent << names[i];
        indent << " ";
    }

    d << "\n\n/** Component stylesheet: */\n" << result->toString() << "\n\n/** Inherited style sheets: */\n";

    juce::String inherited;

    // Goes from the strongest sheet to the weakest. If the component's own style sets "color:
    // red", a "color: blue" line of a weaker rule is put in comment marks as overridden. The
    // collected text grows only after a whole sheet, so lines of the same sheet do not mark each
    // other.
    for (int i = used.size(); --i >= 0;)
    {
        auto lines = juce::StringArray::fromLines (used[i]->toString());

        for (auto& line : lines)
        {
            if (! line.containsChar (':'))
                continue;

            const auto key = line.upToFirstOccurrenceOf (":", true, false).trim();

            if (inherited.contains (key))
                line = "/*" + line + "*/";
        }

        inherited << lines.joinIntoString ("\n") << "\n";
    }

    d << inherited;

    // Swaps the hex element selectors for the readable names found above.
    for (int i = 0; i < references.size(); ++i)
        d = d.replace (references[i], names[i]);

    return d;
}

juce::Result StyleSheet::Collection::performAtRules (DataProvider* provider)
{
    if (provider == nullptr)
        return juce::Result::fail ("No data provider for the style sheet's at-rules");

    // The sheets still to visit, in order, each with the import chain that led to it (so that
    // cycles and overlong chains are caught). An import puts its sheets in front, so every
    // inserted sheet is visited, the first one included; the walk is linear in the sheets.
    struct Pending
    {
        StyleSheet::Ptr sheet;
        std::shared_ptr<const juce::StringArray> chain;
    };

    std::deque<Pending> pending;
    const auto topLevel = std::make_shared<const juce::StringArray>();

    for (auto* sheet : list)
        pending.push_back ({ sheet, topLevel });

    StyleSheet::List visited;
    size_t importedBytes = 0;
    int numImports = 0;

    // On a failure the list holds what was visited, the failing sheet and everything after it.
    auto fail = [&] (const Pending& current, const juce::String& source, const juce::String& message)
    {
        // The current sheet has already left the queue, so it is put back between the visited and
        // the pending ones. No sheet is lost, though imports resolved so far stay expanded.
        list = visited;
        list.add (current.sheet);

        for (const auto& p : pending)
            list.add (p.sheet);

        return juce::Result::fail ("Error at importing " + source + ": " + message);
    };

    while (! pending.empty())
    {
        // Copied, because pop_front destroys the queue's element.
        const auto current = pending.front();
        pending.pop_front();

        const auto& sheet = current.sheet;
        const auto name = sheet->getAtRuleName();
        const auto source = sheet->getURL (PropertyKey ("src", 0));

        if (name == "font-face")
        {
            const auto family = sheet->getPropertyValueString (PropertyKey ("font-family", 0));
            const auto font = provider->loadFont (family, source);
            // Both family and font must be equal, so one family can have several different fonts.
            const auto known = std::any_of (customFonts.begin(), customFonts.end(),
                                            [&] (const auto& f) { return f.first == family && f.second == font; });

            if (! known)
                customFonts.emplace_back (family, font);

            visited.add (sheet);
            continue;
        }

        if (name != "import")
        {
            visited.add (sheet);
            continue;
        }

        const auto& chain = *current.chain;

        // The chain holds only the imports leading here, so the same source may be imported twice
        // side by side. If a imports b and b imports a, the second a is met with the chain {a, b}
        // and fails.
        if (chain.contains (source))
            return fail (current, source, "the import refers back to itself");

        if (chain.size() >= maxImportDepth)
            return fail (current, source, "imports are nested deeper than " + juce::String (maxImportDepth));

        // Depth and cycles alone allow a sheet that imports another one many times, each of
        // which does the same: the imports and their text are counted over the whole pass.
        if (++numImports > maxImports)
            return fail (current, source, "more than " + juce::String (maxImports) + " imports");

        const auto text = provider->importStyleSheet (source);

        // With no text the import sheet itself stays in the list; matching skips it as an at-rule
        // sheet. A successful import is dropped and its sheets take its place.
        if (text.isEmpty())
        {
            visited.add (sheet);
            continue;
        }

        // Counts UTF-8 bytes, not characters, to agree with the limit's unit.
        importedBytes += std::strlen (text.toRawUTF8());

        if (importedBytes > maxImportedBytes)
            return fail (current, source, "the imported style sheets hold more than " + juce::String ((juce::int64) maxImportedBytes) + " bytes");

        Parser parser (text);

        if (const auto r = parser.parse(); r.failed())
            return fail (current, source, r.getErrorMessage());

        const auto imported = parser.createCollection();
        // A copy, so the chains of sibling sheets waiting in the queue do not change. The sheets
        // of this import share the extended one.
        auto inner = std::make_shared<juce::StringArray> (chain);
        inner->add (source);

        // Pushed backwards to keep their order: for sheets A and B, B goes in front first and then
        // A, giving A, B and the rest. Imported rules thus rank where the import stood.
        for (int k = imported.list.size(); --k >= 0;)
            pending.push_front ({ imported.list[k], inner });
    }

    list = visited;

    // Done after the walk, since a font may be declared after the sheets that use it.
    if (! customFonts.empty())
        for (auto* sheet : list)
            sheet->customFonts = customFonts;

    return juce::Result::ok();
}

juce::String StyleSheet::Collection::toString() const
{
    juce::String s;

    for (auto* sheet : list)
        s << sheet->toString();

    return s;
}

MarkdownStyleData StyleSheet::Collection::getMarkdownStyleData (juce::Component* c, MarkdownHeadlineMargins* margins)
{
    MarkdownStyleData d;
    MarkdownHeadlineMargins unused;
    auto& table = margins != nullptr ? *margins : unused;
    // Reset before the early return, so the caller never sees margins from an earlier call.
    table = {};
    auto sheet = getForComponent (c);

    if (sheet == nullptr)
        return d;

    const ElementType levels[] = { ElementType::Headline1, ElementType::Headline2, ElementType::Headline3, ElementType::Headline4 };
    StyleSheet::Ptr headlines[4];

    // Headline sheets are the plain rules from the common list, without merging or inheritance; a
    // level without a rule gives null.
    for (int i = 0; i < 4; ++i)
        headlines[i] = getForSelector (Selector (levels[i]));

    StyleSheet::Ptr headline;

    // One colour serves all levels: it comes from the first level that has a sheet, even if that
    // sheet sets no colour and the default remains.
    for (auto& h : headlines)
        if (headline == nullptr && h != nullptr)
            headline = h;

    // getColourOrGradient takes the area by reference and may change it; only the colour is used
    // here.
    juce::Rectangle<float> empty;
    d.bgColour = sheet->getColourOrGradient (empty, { "background-color", 0 }, d.bgColour).first;
    d.textColour = sheet->getColourOrGradient (empty, { "color", 0 }, d.textColour).first;

    d.font = sheet->getFont (PseudoState (0), {});
    d.fontSize = d.font.getHeight();
    d.boldFont = d.font.boldened();
    d.useSpecialBoldFont = true;

    if (headline != nullptr)
        d.headlineColour = headline->getColourOrGradient (empty, { "color", 0 }, d.headlineColour).first;

    const float defaultTops[] = { 29.1f, 24.4f, 19.1f, 5.0f };
    int k = 0;

    for (int i = 0; i < 4; ++i)
    {
        auto& h = headlines[i];

        if (h == nullptr)
            continue;

        // Each level's own size, as a factor of the text size.
        const auto size = h->getPixelValue ({}, { "font-size", 0 }, d.headlineFontSize[i] * d.fontSize);
        // With a text size of 16 and a headline size of 32 the factor is 2. An unset size falls
        // back to the default factor times the text size, so dividing gives that factor again. The
        // test prevents a division by zero.
        d.headlineFontSize[i] = d.fontSize > 0.0f ? size / d.fontSize : d.headlineFontSize[i];

        // Entries are packed: if only the second and fourth levels have sheets, they fill entries
        // 0 and 1, and elementType tells which level each one is.
        auto& m = table.entries[k++];
        m.elementType = (int) levels[i];
        m.bottom = h->getPixelValue ({}, { "margin-bottom", 0 }, 10.1f);
        m.top = h->getPixelValue ({}, { "margin-top", 0 }, defaultTops[i]);
    }

    return d;
}

} // namespace quor::simple_css
