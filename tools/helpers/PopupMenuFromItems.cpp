/*
 * Builds the menu in two passes over the same list. The first sorts the "::" texts into a tree of
 * sub-menu nodes. The second adds plain texts directly and, at the first text of a top-level
 * sub-menu, emits that whole branch. Emitting empties the node, so later texts of the branch add
 * nothing. One builder serves the whole second pass, because the running id must carry on across
 * sub-menus.
 */
#include "PopupMenuFromItems.h"

namespace quor
{
namespace
{
const juce::String subMenuSeparator ("::");

struct SubMenuNode
{
    juce::String name;
    juce::StringArray items;
    juce::OwnedArray<SubMenuNode> children;

    // The returned pointer stays valid while siblings are added, since the array owns separately
    // allocated nodes.
    SubMenuNode* getOrCreateChild (const juce::String& childName)
    {
        for (auto* c : children)
            if (c->name == childName)
                return c;

        auto* c = children.add (new SubMenuNode());
        c->name = childName;
        return c;
    }

    // False once emit has emptied the node, which keeps a sub-menu from being added twice.
    bool isPending() const { return ! items.isEmpty() || ! children.isEmpty(); }
};

struct MenuBuilder
{
    juce::Array<int> ticked;
    // Starts at 1 because juce::PopupMenu uses 0 for "nothing chosen".
    int nextId = 1;

    // Adds one marked-up text to the menu; returns whether the added item was ticked.
    bool addItem (juce::PopupMenu& m, const juce::String& text)
    {
        if (text == "%SKIP%")
        {
            ++nextId;
            return false;
        }

        // Tested before the separator, so a text with both marks becomes a header.
        if (text.contains ("**"))
        {
            m.addSectionHeader (text.removeCharacters ("*"));
            return false;
        }

        if (text.contains ("___"))
        {
            m.addSeparator();
            return false;
        }

        const auto enabled = ! text.contains ("~~");
        const auto id = nextId++;
        // The list is zero-based: an entry of 2 ticks the item with id 3.
        const auto isTicked = ticked.contains (id - 1);
        m.addItem (id, text.removeCharacters ("~|"), enabled, isTicked);

        if (text.endsWithChar ('|'))
            m.addColumnBreak();

        return isTicked;
    }

    // Emits the node's items and children into its own menu; returns whether anything in it is ticked.
    bool emit (SubMenuNode& node, juce::PopupMenu& menu)
    {
        auto anyTicked = false;

        // The call stands left of the ||; the other way round, short-circuiting would drop every
        // item after a ticked one.
        for (const auto& item : node.items)
            anyTicked = addItem (menu, item) || anyTicked;

        // Sub-menus follow the node's own items: "A::B::x" before "A::y" still gives y id 1 and x
        // id 2.
        for (auto* child : node.children)
        {
            juce::PopupMenu childMenu;
            const auto childTicked = emit (*child, childMenu);
            menu.addSubMenu (child->name, childMenu, true, nullptr, childTicked);
            anyTicked = anyTicked || childTicked;
        }

        node.items.clear();
        node.children.clear();
        return anyTicked;
    }
};
} // namespace

juce::PopupMenu createPopupMenuFromItems (const juce::StringArray& items, juce::Array<int> tickedItems, juce::LookAndFeel* lookAndFeel)
{
    juce::PopupMenu result;

    if (lookAndFeel != nullptr)
        result.setLookAndFeel (lookAndFeel);

    SubMenuNode root;

    for (const auto& text : items)
    {
        if (! text.contains (subMenuSeparator))
            continue;

        const auto path = text.upToLastOccurrenceOf (subMenuSeparator, false, false);
        const auto item = text.fromLastOccurrenceOf (subMenuSeparator, false, false);

        if (path.isEmpty() || item.isEmpty())
            continue;

        auto* node = &root;

        // fromTokens splits at single characters, so "::" is first turned into one; a lone ":" in
        // a name stays intact.
        for (const auto& level : juce::StringArray::fromTokens (path.replace (subMenuSeparator, "\x01"), "\x01", ""))
            node = node->getOrCreateChild (level);

        node->items.add (item);
    }

    MenuBuilder builder { std::move (tickedItems) };

    for (const auto& text : items)
    {
        if (! text.contains (subMenuSeparator))
        {
            builder.addItem (result, text);
            continue;
        }

        const auto firstLevel = text.upToFirstOccurrenceOf (subMenuSeparator, false, false);

        for (auto* node : root.children)
        {
            if (node->name == firstLevel && node->isPending())
            {
                juce::PopupMenu sub;
                const auto ticked = builder.emit (*node, sub);
                result.addSubMenu (node->name, sub, true, nullptr, ticked);
            }
        }
    }

    return result;
}

} // namespace quor
