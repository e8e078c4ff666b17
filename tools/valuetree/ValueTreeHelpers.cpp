/*
 * Converts value trees to JSON-style objects and back, walks trees downwards or upwards, and
 * writes one property with undo. The walk takes its order from small tests on IterationType and
 * stops at the first predicate call that returns true. toJSON and fromJSON call themselves for the
 * children and share two key names, which tell the reader whether children were stored as a list
 * or as named properties. setProperty passes a write on to JUCE except for a text replacing a
 * double, which becomes an undoable action of its own.
 */
#include "ValueTreeHelpers.h"

#include "tools/text/ParserTextCheck.h"

namespace quor::valuetree::Helpers
{

namespace value_tree_helpers_detail
{
// Both directions use these two names. Changing one makes objects written earlier read back
// differently, because fromJSON takes the list form when it finds childIdKey.
const juce::Identifier childIdKey ("ChildId");
const juce::Identifier childrenKey ("Children");

bool visitsTreeFirst (IterationType t) noexcept { return t == IterationType::Forward || t == IterationType::Backwards; }
bool visitsTreeLast (IterationType t) noexcept { return t == IterationType::ChildrenFirst || t == IterationType::ChildrenFirstBackwards; }
bool onlyChildren (IterationType t) noexcept { return t == IterationType::OnlyChildren || t == IterationType::OnlyChildrenBackwards; }

bool backwards (IterationType t) noexcept
{
    return t == IterationType::Backwards || t == IterationType::ChildrenFirstBackwards || t == IterationType::OnlyChildrenBackwards;
}

bool isEmptyTree (const juce::ValueTree& t)
{
    return t.getNumProperties() == 0 && t.getNumChildren() == 0;
}

bool allChildrenShareTheFirstType (const juce::ValueTree& t)
{
    // Without this, toJSON would ask for the type of a child that does not exist and write a list
    // for a tree without children.
    if (t.getNumChildren() == 0)
        return false;

    const auto first = t.getChild (0).getType();

    for (const auto& c : t)
        if (c.getType() != first)
            return false;

    return true;
}
} // namespace value_tree_helpers_detail

// The tree is a handle to shared data, so passing it by value lets the predicate change the real
// tree. For a tree A with children B and C, ChildrenFirstBackwards visits C, B, A and Forward
// visits A, B, C.
bool forEach (juce::ValueTree tree, const Predicate& predicate, IterationType type)
{
    using namespace value_tree_helpers_detail;

    if (visitsTreeFirst (type) && predicate (tree))
        return true;

    const auto num = tree.getNumChildren();

    for (int i = 0; i < num; ++i)
    {
        // With three children and a backwards order, i = 0, 1, 2 picks the children 2, 1, 0.
        auto child = tree.getChild (backwards (type) ? num - 1 - i : i);

        // The recursion ends at a tree without children. The OnlyChildren orders call the
        // predicate directly, so grandchildren are not reached.
        if (onlyChildren (type) ? predicate (child) : forEach (child, predicate, type))
            return true;
    }

    return visitsTreeLast (type) && predicate (tree);
}

bool forEachParent (juce::ValueTree& tree, const Predicate& predicate)
{
    // The climb moves a local handle; the caller's reference keeps pointing at the tree it came
    // with.
    for (auto t = tree; t.isValid(); t = t.getParent())
        if (predicate (t))
            return true;

    return false;
}

juce::ValueTree findParentWithType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    for (auto p = tree.getParent(); p.isValid(); p = p.getParent())
        if (p.getType() == type)
            return p;

    return {};
}

juce::var toJSON (const juce::ValueTree& tree)
{
    using namespace value_tree_helpers_detail;

    auto* obj = new juce::DynamicObject();
    // The var takes shared ownership of the object at once, so obj stays valid for as long as
    // result lives.
    juce::var result (obj);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto id = tree.getPropertyName (i);
        obj->setProperty (id, tree[id]);
    }

    // One child is enough for the list form. Two non-empty children of type Note give a list of
    // two with the type stored once, while a Note and a Clip become two properties.
    const auto asList = allChildrenShareTheFirstType (tree);
    juce::Array<juce::var> list;

    for (const auto& c : tree)
    {
        if (isEmptyTree (c))
            obj->setProperty (c.getType(), juce::var (new juce::DynamicObject()));
        else if (asList)
            list.add (toJSON (c));
        else
            obj->setProperty (c.getType(), toJSON (c));
    }

    if (asList)
    {
        obj->setProperty (childIdKey, tree.getChild (0).getType().toString());
        obj->setProperty (childrenKey, list);
    }

    return result;
}

juce::ValueTree fromJSON (const juce::var& json, const juce::Identifier& type, bool readNested)
{
    using namespace value_tree_helpers_detail;

    // A missing nested property yields a void var, which holds no object and so ends in the empty
    // tree below.
    const auto source = readNested ? json.getProperty (type, {}) : json;
    juce::ValueTree tree (type);

    auto* obj = source.getDynamicObject();

    if (obj == nullptr)
        return tree;

    const auto& props = obj->getProperties();

    // The presence of this key alone selects the list form.
    if (props.contains (childIdKey))
    {
        const auto childType = props[childIdKey].toString();

        for (const auto& p : props)
            if (p.name != childIdKey && p.name != childrenKey)
                tree.setProperty (p.name, p.value, nullptr);

        // A list without a type name cannot be turned into trees.
        if (auto* children = props[childrenKey].getArray(); children != nullptr && childType.isNotEmpty())
            for (const auto& c : *children)
                tree.appendChild (fromJSON (c, juce::Identifier (childType), false), nullptr);

        return tree;
    }

    // In the named form the property name is the child's type: a number under "gain" becomes a
    // property, an object under "Clip" a child tree of type Clip.
    for (const auto& p : props)
    {
        if (p.value.getDynamicObject() != nullptr)
            tree.appendChild (fromJSON (p.value, p.name, false), nullptr);
        else if (! p.value.isArray())
            tree.setProperty (p.name, p.value, nullptr);
    }

    return tree;
}

namespace
{
/** One property write of a tree, undone by writing the old value back; both writes bypass the
    undo manager's comparison (a write without one compares the kinds first). */
struct PropertyWriteAction : public juce::UndoableAction
{
    PropertyWriteAction (juce::ValueTree t, const juce::Identifier& n, const juce::var& newV, const juce::var& oldV)
        : tree (std::move (t)), name (n), newValue (newV), oldValue (oldV) {}

    // Runs for the first write and again on redo. UndoManager takes false as a failure, hence the
    // constant true.
    bool perform() override
    {
        tree.setProperty (name, newValue, nullptr);
        return true;
    }

    bool undo() override
    {
        tree.setProperty (name, oldValue, nullptr);
        return true;
    }

    // Counts the action itself, not text held by the two values.
    int getSizeInUnits() override { return (int) sizeof (*this); }

    juce::ValueTree tree;
    const juce::Identifier name;
    const juce::var newValue, oldValue;
};
} // namespace

void setProperty (juce::ValueTree& tree, const juce::Identifier& name, const juce::var& value, juce::UndoManager* undoManager)
{
    const auto* existing = undoManager != nullptr ? tree.getPropertyPointer (name) : nullptr;

    // A null pointer here means there is no undo manager or no such property yet; past this test
    // both exist.
    if (existing == nullptr || ! existing->isDouble() || ! value.isString())
    {
        tree.setProperty (name, value, undoManager);
        return;
    }

    // Equal values leave the old double in place and add nothing to the history. The undo manager
    // owns the action, whose constructor copies the old value before perform replaces it.
    if (! parser_text::equals (*existing, value))
        undoManager->perform (new PropertyWriteAction (tree, name, value, *existing));
}

} // namespace quor::valuetree::Helpers
