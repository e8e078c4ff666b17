/*
 * Looks up, merges and prints style properties, kept in one list per pseudo-element with values
 * per pseudo-state. copyPropertiesFrom and inheritFrom build a sheet up by merging others into it,
 * where a later copy wins unless the value already there is important. Reads start at
 * getPropertyValue; getPropertyValueString adds the sheet's variables, and getURL and
 * getTransitionValue build on that. getTransitionValue answers for the element the animator
 * currently points at, so currentTarget and currentElementIndex must be set before asking.
 */
#include "tools/simple_css/StyleSheet.h"

#include "tools/simple_css/Animator.h"

#include <algorithm>

namespace quor::simple_css
{

namespace
{
// An empty names list lets every property through. "all" is handled before that filter and
// overwrites every value in the list, important ones included, with its own first value.
void mergeProperty (std::vector<Property>& list, const Property& p, const juce::StringArray& names)
{
    if (p.name == "all")
    {
        if (p.values.empty())
            return;

        const auto& a = p.values.front().value;

        for (auto& q : list)
            for (auto& e : q.values)
                e.value = a;

        return;
    }

    if (! names.isEmpty() && ! names.contains (p.name))
        return;

    for (const auto& entry : p.values)
    {
        // Looked up again for each entry because push_back invalidates iterators. A new property
        // is added whole on the first pass; later passes find it and assign equal values.
        auto q = std::find_if (list.begin(), list.end(), [&] (const Property& x) { return x.name == p.name; });

        if (q == list.end())
        {
            list.push_back (p);
            continue;
        }

        bool found = false;

        for (auto& e : q->values)
        {
            if (e.state != entry.state)
                continue;

            found = true;

            // An important value yields only to another important one: a plain blue does not
            // replace an important red, an important blue does.
            if (! e.value.important || entry.value.important)
                e.value = entry.value;
        }

        if (! found)
            q->values.push_back (entry);
    }
}
} // namespace

StyleSheet::StyleSheet (const ComplexSelector::List& complexSelectors) : selectors (complexSelectors) {}

StyleSheet::StyleSheet (const Selector& selector)
{
    selectors.add (new ComplexSelector (selector, PseudoState()));
}

StyleSheet::~StyleSheet() = default;

void StyleSheet::setVariable (const juce::Identifier& name, const juce::String& value)
{
    if (varProperties == nullptr)
        varProperties = new juce::DynamicObject();

    varProperties->setProperty (name, value);
    markChanged();
}

// The clone gives the target its own object, so later setVariable calls on it do not reach the
// other sheet. Where both have variables, the other's value replaces one of the same name.
void StyleSheet::copyVarProperties (StyleSheet& target, Ptr other)
{
    if (other == nullptr || other->varProperties == nullptr)
        return;

    target.markChanged();

    if (target.varProperties == nullptr)
    {
        target.varProperties = other->varProperties->clone();
        return;
    }

    for (const auto& nv : other->varProperties->getProperties())
        target.varProperties->setProperty (nv.name, nv.value);
}

PropertyValue StyleSheet::getPropertyValue (const PropertyKey& key) const
{
    if (key.element == PseudoElementType::All)
        return {};

    const auto& list = getProperties (key.element);
    const Property* first = nullptr;
    Property merged;

    // A parsed sheet may hold one property per state for a name (rules that differ only in
    // their pseudo-classes share a sheet): their entries are looked up together.
    for (const auto& p : list)
    {
        if (p.name != key.name)
            continue;

        if (first == nullptr)
        {
            first = &p;
            continue;
        }

        if (merged.values.empty())
            merged.values = first->values;

        // The earlier property wins for a state that both hold. With state 0 in the first and
        // states 0 and 4 in the second, only the entry for 4 is added.
        for (const auto& e : p.values)
            if (std::none_of (merged.values.begin(), merged.values.end(), [&e] (const Property::Entry& m) { return m.state == e.state; }))
                merged.values.push_back (e);
    }

    if (first == nullptr)
        return {};

    if (merged.values.empty())
        return first->getProperty (key.state);

    // Appended entries may be out of order; sorting gives getProperty the same order that
    // copyPropertiesFrom leaves.
    std::stable_sort (merged.values.begin(), merged.values.end(),
                      [] (const Property::Entry& a, const Property::Entry& b) { return a.state < b.state; });
    return merged.getProperty (key.state);
}

juce::String StyleSheet::getPropertyValueString (const PropertyKey& key) const
{
    return getPropertyValue (key).getValue (varProperties.get());
}

int StyleSheet::getKeywordIndex (const PropertyKey& key) const
{
    const auto v = getPropertyValue (key);

    if (! v.isValid())
        return -1;

    return keywordDatabase->getKeywordIndex (key.name, v.getValue (varProperties.get()));
}

// The state in the key is not compared: whichever state is asked for, the running blend of that
// property is reported. The progress is already eased where the transition has a function.
RunningTransition StyleSheet::getTransitionValue (const PropertyKey& key) const
{
    RunningTransition r;

    if (animator == nullptr)
        return r;

    for (auto* item : animator->items)
    {
        // currentTarget may be null too and would then equal an item's null target, hence the
        // separate null test.
        if (item->target != animator->currentTarget || item->target == nullptr
            || item->elementIndex != animator->currentElementIndex || item->sheet.get() != this
            || item->startKey.name != key.name || item->startKey.element != key.element)
            continue;

        const auto start = item->startOverride.isNotEmpty() ? item->startOverride : getPropertyValueString (item->startKey);
        const auto end = getPropertyValueString (item->endKey);

        if (start == end)
            continue;

        r.active = true;
        r.startValue = start;
        r.endValue = end;
        r.progress = item->transition.f ? item->transition.f (item->progress) : item->progress;
        break;
    }

    return r;
}

juce::String StyleSheet::getURL (const PropertyKey& key) const
{
    const auto text = getPropertyValueString (key);

    if (! text.startsWith ("url"))
        return {};

    auto inner = text.fromFirstOccurrenceOf ("url(", false, false);

    if (inner.containsChar (')'))
        inner = inner.upToLastOccurrenceOf (")", false, false);

    // Cutting at the last ")" keeps brackets inside the name: url("a(1).png") gives a(1).png.
    return inner.unquoted();
}

juce::String StyleSheet::getAtRuleName() const
{
    if (selectors.size() != 1)
        return {};

    const auto& own = selectors.getFirst()->thisSelectors;

    if (own.size() != 1 || own.front().selector.type != SelectorType::AtRule)
        return {};

    return own.front().selector.name;
}

void StyleSheet::copyPropertiesFrom (Ptr other, const juce::StringArray& names)
{
    if (other == nullptr)
        return;

    // Variables are copied whatever names holds; the filter applies to properties only.
    copyVarProperties (*this, other);
    markChanged();

    for (size_t e = 0; e < properties.size(); ++e)
        for (const auto& p : other->properties[e])
            mergeProperty (properties[e], p, names);

    for (auto& list : properties)
        for (auto& p : list)
            std::stable_sort (p.values.begin(), p.values.end(),
                              [] (const Property::Entry& a, const Property::Entry& b) { return a.state < b.state; });
}

// The parent's values replace those already here unless they are important, so this must run
// before an element's own rules are merged if those are to win.
void StyleSheet::inheritFrom (Ptr parent)
{
    if (parent != nullptr)
        copyPropertiesFrom (parent, keywordDatabase->getInheritedProperties());
}

// Marks the sheet changed up front because f gets writable properties. f must not add or remove
// properties, since the loop holds iterators into the list; returning true ends the walk.
bool StyleSheet::forEachProperty (const std::function<bool (PseudoElementType, Property&)>& f)
{
    markChanged();

    for (size_t e = 0; e < properties.size(); ++e)
        for (auto& p : properties[e])
            if (f ((PseudoElementType) e, p))
                return true;

    return false;
}

juce::String StyleSheet::toString() const
{
    juce::StringArray selectorTexts;

    for (auto* cs : selectors)
        selectorTexts.add (cs->toString());

    auto s = selectorTexts.joinIntoString (", ");

    for (size_t e = 0; e < properties.size(); ++e)
    {
        if (properties[e].empty())
            continue;

        // The selector text is written once, before the first block, so a block that follows
        // another starts with just its "::" name.
        if (e != 0)
            s << "::" << getPseudoElementName ((int) e);

        s << " {\n";

        for (const auto& p : properties[e])
            s << p.toString();

        s << "}\n";
    }

    return s;
}

} // namespace quor::simple_css
