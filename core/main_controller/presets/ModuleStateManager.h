#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/presets/UserPresetStateManager.h"

#include <functional>

namespace quor
{

class Processor;

/** Stores chosen modules of the processor tree in user presets (the "Modules" child), less
    chosen properties and children, which keep the values they had when the module was
    registered, whatever a preset holds.

    A removed property is addressed by a key path: the tree types from the module's root
    tree down to the tree that holds it, then the property ("Processor:Bypassed",
    "Processor:ChildProcessors:Processor:Gain"). Only the depth and the last type of a path
    are compared, so a four-part key reaches every grandchild of that type.

    Thread contract: registration on the message thread while no load runs (the list has
    no lock); save on the saving thread; load on the loading thread with the audio silent.
*/
class ModuleStateManager : public UserPresetStateManager,
                           public ControlledObject
{
public:
    /** One registered module. */
    struct StoredModuleData : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<StoredModuleData>;

        /** Reads the registration (a module id, or an object with "ID", "RemovedProperties"
            and "RemovedChildElements") and takes the excluded values from the module now. */
        StoredModuleData (const juce::var& registration, Processor& module);

        /** Removes the excluded properties and children from a module tree. */
        void stripTree (juce::ValueTree& tree) const;

        /** Strips the tree, then puts back the values and children taken at registration. */
        void restoreTree (juce::ValueTree& tree) const;

        juce::String id;
        juce::WeakReference<Processor> processor;
        juce::NamedValueSet removedProperties;
        juce::Array<juce::ValueTree> removedChildren;
    };

    explicit ModuleStateManager (MainController* mc);

    juce::Identifier getStateId() const override { return "Modules"; }
    void resetState() override {}

    /** Invalid without a registered module, so a preset then has no "Modules" child. */
    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& tree) override;

    /** Registers a module (replacing an entry with the same id); an empty id text clears
        every entry. Fails for a module that is not in the tree or holds chains. */
    juce::Result addModuleState (const juce::var& registration);

    int getNumModules() const noexcept { return modules.size(); }

    /** A registered module that is in the tree, with the tree a preset stores for it (its
        exported state without editor states, less the excluded values). */
    struct ModuleState
    {
        juce::String id;
        Processor* processor = nullptr;
        juce::ValueTree state;
    };

    /** The registered modules found in the tree, in registration order. */
    juce::Array<ModuleState> getModuleStates() const;

    /** Called after a load that matched a registered module (the controller's custom
        automation slots take their values back from their connections). */
    std::function<void()> onModulesRestored;

    /** Collects every occurrence of the property below the tree into the set (key = type
        path + ":" + property) and removes it from this (temporary) tree. */
    static void collectRemovedProperties (juce::NamedValueSet& set, juce::String prefix, juce::ValueTree tree, const juce::Identifier& property);

    /** Sets (or removes) the property named by the last part of the path on every tree the
        path reaches. */
    static void applyKeyPath (juce::ValueTree tree, juce::StringArray path, const juce::var& value, bool set);

private:
    juce::ReferenceCountedArray<StoredModuleData> modules;
};

} // namespace quor
