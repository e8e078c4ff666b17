#pragma once

#include <algorithm>
#include <unordered_set>

namespace quor::pattern_selection
{

template <class Item>
struct ItemHash
{
    size_t operator() (const Item& i) const noexcept { return std::hash<const void*>() (&*i); }
};

template <>
struct ItemHash<int>
{
    size_t operator() (int i) const noexcept { return std::hash<int>() (i); }
};

template <class Item>
void select (const juce::String& pattern, const juce::Array<Candidate<Item>>& candidates, juce::SelectedItemSet<Item>& selection)
{
    bool removing = false;
    juce::String rest;

    if (pattern.startsWith ("sub:"))
    {
        removing = true;
        rest = pattern.fromFirstOccurrenceOf ("sub:", false, false);
    }
    else if (pattern.startsWith ("add:"))
    {
        rest = pattern.fromFirstOccurrenceOf ("add:", false, false);
    }
    else
    {
        selection.deselectAll();
        rest = pattern;
    }

    if (rest.containsChar ('&'))
    {
        auto texts = juce::StringArray::fromTokens (pattern, "&", "");

        if (texts.size() > maxPieces)
        {
            juce::Logger::writeToLog ("selectSounds: more than " + juce::String (maxPieces) + " pieces joined by & in " + pattern.quoted());
            return;
        }

        std::vector<juce::SelectedItemSet<Item>> pieces ((size_t) texts.size());
        std::vector<std::unordered_set<Item, ItemHash<Item>>> members ((size_t) texts.size());

        for (int i = 0; i < texts.size(); ++i)
        {
            select (texts[i], candidates, pieces[(size_t) i]);

            for (auto& item : pieces[(size_t) i])
                members[(size_t) i].insert (item);
        }

        const auto smallest = std::min_element (pieces.begin(), pieces.end(), [] (auto& a, auto& b) { return a.getNumSelected() < b.getNumSelected(); });
        std::unordered_set<Item, ItemHash<Item>> present;

        for (auto& item : selection)
            present.insert (item);

        for (auto& item : *smallest)
        {
            const bool inAll = std::all_of (members.begin(), members.end(), [&item] (auto& m) { return m.count (item) > 0; });

            if (inAll && present.insert (item).second)
                selection.addToSelection (item);
        }

        return;
    }

    const Expression expression (rest);

    if (! expression.isValid())
        return;

    std::unordered_set<Item, ItemHash<Item>> present;

    for (auto& item : selection)
        present.insert (item);

    for (const auto& c : candidates)
    {
        const int found = expression.search (c.name);

        if (found < 0)
        {
            juce::Logger::writeToLog ("selectSounds: the pattern " + rest.quoted() + " backtracks too much on " + c.name.quoted());
            return;
        }

        if (found == 0)
            continue;

        if (removing)
        {
            if (present.erase (c.item) > 0)
                selection.deselect (c.item);
        }
        else if (present.insert (c.item).second)
        {
            selection.addToSelection (c.item);
        }
    }
}

} // namespace quor::pattern_selection
