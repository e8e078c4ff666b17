#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "core/main_controller/automation/CustomAutomationData.h"
#include "scripting/api_objects/ScriptCallbackSlot.h"
#include "tools/dispatch/DispatchTypes.h"

#include <atomic>

namespace quor
{

/** "UserPresetHandler" (Engine.createUserPresetHandler): how an interface script takes part
    in saving and loading user presets. It runs a pre callback before each load (with a File,
    or with the preset as an editable object when preprocessing is on), a post callback after
    each load and a post-save callback after each save; it switches on the custom data model
    (the script builds and reads the preset's "CustomJSON" itself), defines the custom
    automation slots and applies and watches their values.

    Every handler of every script is a listener of the controller's preset handler and runs
    its own callbacks on every load and save.

    Custom automation, as the script defines it:
    - setCustomAutomation replaces the slot list; once the front end made host parameters
      for the slots it only updates the existing slots in place, by id, and refuses a list
      with a different count or other ids (the parameters would be orphaned);
    - updateAutomationValues applies a list in slot order without reordering the script's
      list; with the undo manager the previous values of the named slots come back on undo.

    Bad input (lists longer than maxListSize, elements that are no objects, NaN values,
    custom data nested too deeply) is a located error and changes nothing.

    Threads: script methods on the script's thread. The pre callback runs on the thread that
    starts a load, the custom load and save callbacks on the loading or saving thread: all
    three under the script lock. The post and post-save callbacks are queued for the
    scripting thread. Attached callbacks run on the thread that sets a slot (synchronous) or
    on the scripting thread (asynchronous).
*/
class ScriptUserPresetHandler : public ConstScriptingObject,
                                public ControlledObject,
                                public UserPresetHandler::Listener
{
public:
    static constexpr int maxListSize = 4096;
    static constexpr int maxCustomDataDepth = 64;

    /** A script function told about every value of one custom automation slot. */
    class AttachedCallback : public juce::ReferenceCountedObject
    {
    public:
        AttachedCallback (ScriptUserPresetHandler& handler, CustomAutomationData::Ptr slot, const juce::var& function,
                          dispatch::DispatchType type);
        ~AttachedCallback() override;

        const CustomAutomationData::Ptr& getSlot() const noexcept { return slot; }

    private:
        void onValue (int index, float value);

        CustomAutomationData::Ptr slot;
        ScriptingObjects::ScriptCallbackSlot callback;
        const dispatch::DispatchType type;

        JUCE_DECLARE_WEAK_REFERENCEABLE (AttachedCallback)
    };

    /** One undoable updateAutomationValues: keeps the named slots' previous values. */
    class AutomationValueUndoAction : public juce::UndoableAction
    {
    public:
        AutomationValueUndoAction (ScriptUserPresetHandler& handler, const juce::var& data, dispatch::DispatchType type);

        bool perform() override;
        bool undo() override;

    private:
        juce::var oldValues, newData;
        const dispatch::DispatchType type;
        juce::WeakReference<ConstScriptingObject> handler;
    };

    ScriptUserPresetHandler (ProcessorWithScriptingContent* owner, MainController* mc);
    ~ScriptUserPresetHandler() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("UserPresetHandler"); return id; }

    /** The product's version that isOldVersion compares with. */
    static constexpr const char* productVersion = "1.0.0";

    /** Whether the version is lower than the product's (three dot-separated parts, "v"
        removed; any other text counts as 0.0.0). */
    static bool isOldVersionThan (const juce::String& version, const juce::String& current);

    // Script methods
    bool isOldVersion (juce::String version);
    bool isInternalPresetLoad();
    bool isCurrentlyLoadingPreset();
    void setPostCallback (juce::var f);
    void setPostSaveCallback (juce::var f);
    void setPreCallback (juce::var f);
    void setEnableUserPresetPreprocessing (bool processBeforeLoading, bool shouldUnpackComplexData);
    void setCustomAutomation (juce::var automationData);
    void setUseCustomUserPresetModel (juce::var loadCallback, juce::var saveCallback, bool usePersistentObject);
    void attachAutomationCallback (juce::String automationId, juce::var updateCallback, juce::var isSynchronous);
    void clearAttachedCallbacks();
    int getAutomationIndex (juce::String automationId);
    bool setAutomationValue (int automationIndex, float newValue);
    void updateAutomationValues (juce::var data, juce::var sendMessage, bool useUndoManager);
    void updateSaveInPresetComponents (juce::var obj);
    void updateConnectedComponentsFromModuleState();
    void setUseUndoForPresetLoading (bool shouldUseUndoManager);
    juce::var createObjectForSaveInPresetComponents();
    juce::var createObjectForAutomationValues();
    double getSecondsSinceLastPresetLoad();
    void resetToDefaultUserPreset();
    void runTest();

    // UserPresetHandler::Listener
    void userPresetLoaded (const juce::File& presetFile) override;
    void userPresetWritten (const juce::File& presetFile) override;
    void userPresetListRefreshed() override {}
    juce::ValueTree transformPresetBeforeLoad (const juce::ValueTree& preset, const juce::File& file) override;
    void restoreCustomPresetData (const juce::var& data) override;
    juce::var collectCustomPresetData (const juce::String& presetName) override;

    /** The preprocessing object of a preset tree, and the tree rebuilt from it. */
    juce::var createPreprocessingObject (const juce::ValueTree& preset) const;
    juce::ValueTree applyPreprocessingObject (const juce::ValueTree& preset, const juce::var& object) const;

private:
    UserPresetHandler& presets() const;
    CustomAutomationSlots& slots() const;

    /** updateAutomationValues without undo: the list applied in slot order. */
    void applyAutomationValues (const juce::var& data, dispatch::DispatchType type);
    void postFileCallback (ScriptingObjects::ScriptCallbackSlot& slot, const juce::File& file);
    juce::var callUnderScriptLock (ScriptingObjects::ScriptCallbackSlot& slot, const juce::var& argument);

    ScriptingObjects::ScriptCallbackSlot preCallback, postCallback, postSaveCallback, customLoadCallback, customSaveCallback;
    std::atomic<bool> processBeforeLoading { false }, unpackComplexData { false };
    juce::ReferenceCountedArray<AttachedCallback> attachedCallbacks;

    JUCE_DECLARE_NON_COPYABLE (ScriptUserPresetHandler)
};

} // namespace quor
