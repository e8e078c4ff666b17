#pragma once

#include "core/main_controller/ControlledObject.h"
#include "expansions/ExpansionHandler.h"
#include "scripting/api_objects/ScriptCallbackSlot.h"

namespace quor
{

/** "Expansion": a script's reference to one installed expansion pack. It holds the expansion
    weakly; once the expansion is gone every method answers as for an empty expansion.

    Lists are pool references ("{EXP::" + name + "}" + the path below the kind's folder), in
    the folder's file order.

    Threads: the script's thread; the expansion's folders are read as they are now.
*/
class ScriptExpansionReference : public ConstScriptingObject
{
public:
    ScriptExpansionReference (ScriptObjectOwner* owner, Expansion* expansion);

    juce::Identifier getObjectName() const override { return juce::Identifier ("Expansion"); }
    bool targetExists() const override { return expansion.get() != nullptr; }
    bool targetWasDeleted() const override { return expansion.get() == nullptr; }

    Expansion* getExpansion() const { return expansion.get(); }

    /** The info tree's properties as an object (a copy). */
    juce::var getProperties() const;

    /** The expansion's root folder as a File object; undefined when it is gone. */
    juce::var getRootFolder();

    /** Expansion::ExpansionType of the pack: 0 file based, 1 intermediate, 2 encrypted. */
    int getExpansionType() const;

    /** "{EXP::" + name + "}" + the relative path. */
    juce::String getWildcardReference (juce::String relativePath) const;

    juce::var getSampleMapList() const { return listReferences (FileHandlerBase::SampleMaps); }
    juce::var getImageList() const { return listReferences (FileHandlerBase::Images); }
    juce::var getAudioFileList() const { return listReferences (FileHandlerBase::AudioFiles); }
    juce::var getMidiFileList() const { return listReferences (FileHandlerBase::MidiFiles); }
    juce::var getUserPresetList() const { return listReferences (FileHandlerBase::UserPresets); }

private:
    juce::var listReferences (int folderKind) const;

    juce::WeakReference<Expansion> expansion;
};

/** "ExpansionHandler" (Engine.createExpansionHandler): the script's view of the controller's
    expansion handler: the installed expansions, the current one, a rescan of the expansion
    folder, and an error function that hears every message the handler reports.

    Without a handler (a controller made without one) or while the handler is not enabled
    (the product's type "Disabled") the lists are empty and nothing becomes current.

    Threads: script methods on the script's thread. Messages arrive on the thread that reports
    them; the error function is queued for the scripting thread as a high-priority callback.
*/
class ScriptExpansionHandler : public ConstScriptingObject,
                               public ControlledObject,
                               public ExpansionHandler::Listener
{
public:
    explicit ScriptExpansionHandler (ProcessorWithScriptingContent* owner);
    ~ScriptExpansionHandler() override;

    juce::Identifier getObjectName() const override { return juce::Identifier ("ExpansionHandler"); }

    /** One new "Expansion" object per installed expansion, in the handler's order. */
    juce::var getExpansionList();

    /** The expansion of that name, or undefined. */
    juce::var getExpansion (juce::String name);

    /** The current expansion, or undefined. */
    juce::var getCurrentExpansion();

    /** Makes the named expansion current (the empty name clears it); see
        ExpansionHandler::setCurrentExpansion. */
    bool setCurrentExpansion (juce::String name);

    /** Scans the expansion folder for new expansions; true when one was added. */
    bool refreshExpansions();

    /** A function (message, isCritical) called with every message the handler reports. A value
        that cannot be called is refused (the console says so) and the previous one stays. */
    void setErrorFunction (juce::var newErrorFunction);

    /** Reports the text, not critical, to this handler's own error function only. */
    void setErrorMessage (juce::String message);

    void messageReported (const juce::String& message, bool isCritical) override;

private:
    juce::var makeReference (Expansion* e);

    juce::WeakReference<ExpansionHandler> handler;
    ScriptingObjects::ScriptCallbackSlot errorFunction;

    JUCE_DECLARE_NON_COPYABLE (ScriptExpansionHandler)
};

} // namespace quor
