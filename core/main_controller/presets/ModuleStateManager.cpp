/*
 * Each registered module has an entry with the values and children to be kept out of presets.
 * Saving exports the module's current state and strips those from it; loading finds the entry by
 * id, swaps the kept values into a copy of the preset's child and gives that copy to the module.
 * The keys that collectRemovedProperties builds are the ones applyKeyPath walks, so the two must
 * agree on the path format. Modules are looked up by id again on each save and load, and one that
 * has left the tree is skipped.
 */
#include "core/main_controller/presets/ModuleStateManager.h"

#include "core/main_controller/MainController.h"
#include "core/processors/Chain.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/ProcessorTypeIterator.h"
#include "core/processors/TreeServices.h"

namespace quor
{

namespace module_state_detail
{
juce::StringArray splitKey (const juce::String& key)
{
    juce::StringArray parts;
    // A colon inside double quotes does not split. "Processor:Bypassed" gives two parts, the
    // shortest path applyKeyPath acts on.
    parts.addTokens (key, ":", "\"");
    return parts;
}

juce::StringArray namesOf (const juce::var& list)
{
    juce::StringArray names;

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            names.add (v.toString());

    return names;
}

bool holdsChains (Processor& p)
{
    // Only direct children are examined; a chain further down does not count.
    for (int i = 0; i < p.getNumChildProcessors(); ++i)
        if (dynamic_cast<Chain*> (p.getChildProcessor (i)) != nullptr)
            return true;

    return false;
}
} // namespace module_state_detail

//==============================================================================
ModuleStateManager::StoredModuleData::StoredModuleData (const juce::var& registration, Processor& module)
    : processor (&module)
{
    using namespace module_state_detail;

    id = registration.isObject() ? registration.getProperty ("ID", "").toString() : registration.toString();

    const auto saved = module.saveToValueTree().createCopy();

    // Collecting removes the property from the tree it walks, so each name gets a fresh copy and
    // the saved tree stays whole for the child search below. When the registration is a plain id
    // text, getProperty returns the void default and neither loop runs.
    for (const auto& name : namesOf (registration.getProperty ("RemovedProperties", {})))
        collectRemovedProperties (removedProperties, {}, saved.createCopy(), juce::Identifier (name));

    // The module's own id is never excluded: it is how a preset finds the module.
    removedProperties.remove ("Processor:ID");

    for (const auto& name : namesOf (registration.getProperty ("RemovedChildElements", {})))
    {
        const auto child = saved.getChildWithName (juce::Identifier (name));

        if (child.isValid())
            removedChildren.add (child.createCopy());
    }
}

void ModuleStateManager::StoredModuleData::stripTree (juce::ValueTree& tree) const
{
    for (const auto& nv : removedProperties)
        applyKeyPath (tree, module_state_detail::splitKey (nv.name.toString()), nv.value, false);

    for (const auto& r : removedChildren)
    {
        // Children are matched by type alone, and one entry removes at most one child, the first
        // of its type.
        const auto child = tree.getChildWithName (r.getType());

        if (child.isValid())
            tree.removeChild (child, nullptr);
    }
}

void ModuleStateManager::StoredModuleData::restoreTree (juce::ValueTree& tree) const
{
    // Without this step the preset's own child of an excluded type would stay in the tree beside
    // the kept one appended below.
    stripTree (tree);

    for (const auto& nv : removedProperties)
        applyKeyPath (tree, module_state_detail::splitKey (nv.name.toString()), nv.value, true);

    // A value tree can have only one parent, so a copy is appended and the kept child stays free
    // for the next load.
    for (const auto& r : removedChildren)
        tree.appendChild (r.createCopy(), nullptr);
}

//==============================================================================
ModuleStateManager::ModuleStateManager (MainController* mc)
    : ControlledObject (mc)
{
}

// The prefix is passed by value, so siblings each extend their parent's path and not one
// another's. A "Gain" found in a Processor below ChildProcessors below the root Processor gets the
// key "Processor:ChildProcessors:Processor:Gain".
void ModuleStateManager::collectRemovedProperties (juce::NamedValueSet& set, juce::String prefix, juce::ValueTree tree, const juce::Identifier& property)
{
    if (prefix.isNotEmpty())
        prefix << ":";

    prefix << tree.getType().toString();

    if (tree.hasProperty (property))
    {
        set.set (prefix + ":" + property.toString(), tree.getProperty (property));
        tree.removeProperty (property, nullptr);
    }

    for (auto child : tree)
        collectRemovedProperties (set, prefix, child, property);
}

// One leading part is dropped per level until two are left, the type and the property. With
// "Processor:ChildProcessors:Processor:Gain" the root drops the first part, its children drop the
// second, and the grandchildren compare their type with "Processor" and change "Gain". The tree is
// passed by value, but it is a handle to shared data, so the caller's tree changes.
void ModuleStateManager::applyKeyPath (juce::ValueTree tree, juce::StringArray path, const juce::var& value, bool set)
{
    if (path.size() < 2)
        return;

    if (path.size() == 2)
    {
        if (tree.getType().toString() == path[0])
        {
            if (set)
                tree.setProperty (juce::Identifier (path[1]), value, nullptr);
            else
                tree.removeProperty (juce::Identifier (path[1]), nullptr);
        }

        return;
    }

    path.remove (0);

    for (auto child : tree)
        applyKeyPath (child, path, value, set);
}

juce::Result ModuleStateManager::addModuleState (const juce::var& registration)
{
    const auto id = registration.isObject() ? registration.getProperty ("ID", "").toString() : registration.toString();

    if (id.isEmpty())
    {
        modules.clear();
        return juce::Result::ok();
    }

    auto* module = findProcessorWithId (tree_services::getRootProcessor (*getMainController()), id);

    if (module == nullptr)
        return juce::Result::fail ("The module " + id.quoted() + " was not found");

    if (module_state_detail::holdsChains (*module))
        return juce::Result::fail ("The module " + id.quoted() + " holds chains and cannot be stored in a user preset");

    // An old entry goes only after the checks above have passed, so a failed registration leaves
    // it in force. The replacement is added at the end, which moves the module to the last place
    // in the saved order. Counting down keeps the remaining indices right after a removal.
    for (int i = modules.size(); --i >= 0;)
        if (modules[i]->id == id)
            modules.remove (i);

    modules.add (new StoredModuleData (registration, *module));
    return juce::Result::ok();
}

juce::Array<ModuleStateManager::ModuleState> ModuleStateManager::getModuleStates() const
{
    juce::Array<ModuleState> states;
    auto* root = tree_services::getRootProcessor (*getMainController());

    for (auto* entry : modules)
    {
        auto* m = findProcessorWithId (root, entry->id);

        if (m == nullptr)
            continue;

        auto t = m->saveToValueTree();
        const auto editorStates = t.getChildWithName ("EditorStates");

        if (editorStates.isValid())
            t.removeChild (editorStates, nullptr);

        entry->stripTree (t);
        states.add ({ entry->id, m, t });
    }

    return states;
}

juce::ValueTree ModuleStateManager::saveToValueTree() const
{
    if (modules.isEmpty())
        return {};

    juce::ValueTree result (getStateId());

    for (const auto& s : getModuleStates())
        result.appendChild (s.state, nullptr);

    return result;
}

void ModuleStateManager::loadFromValueTree (const juce::ValueTree& tree)
{
    bool matched = false;
    auto* root = tree_services::getRootProcessor (*getMainController());

    for (const auto& c : tree)
    {
        const auto id = c.getProperty ("ID").toString();
        StoredModuleData* entry = nullptr;

        for (auto* e : modules)
        {
            if (e->id == id)
            {
                entry = e;
                break;
            }
        }

        if (entry == nullptr)
            continue;

        // Set before the module is looked up, so onModulesRestored also runs when the preset names
        // a registered id whose module is absent or of another type.
        matched = true;
        auto* m = findProcessorWithId (root, id);

        if (m == nullptr)
            continue;

        // restoreTree edits the tree it is given; working on a copy leaves the caller's preset
        // unchanged.
        auto t = c.createCopy();
        entry->restoreTree (t);

        // A stored tree of another module type is not applied.
        if (t.getProperty ("Type").toString() != m->getType().toString())
            continue;

        m->loadFromValueTree (t);
        m->sendOtherChangeMessage (2, dispatch::DispatchType::async);
    }

    if (matched && onModulesRestored)
        onModulesRestored();
}

} // namespace quor
