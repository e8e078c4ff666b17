#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/ScriptFunctionCaller.h"
#include "scripting/content/ScriptButton.h"
#include "scripting/content/ScriptPanel.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/display/ScriptedControlAudioParameter.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"
#include "core/main_controller/presets/UserPresetHandler.h"
#include "core/processors/Modulation.h"
#include "core/processors/Processor.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
    /** Values that are not finite normal numbers reach hosts and processors as 0. */
    float toSafeFloat (const juce::var& v)
    {
        const auto f = (float) parser_text::toDouble (v);
        return std::isnormal (f) ? f : 0.0f;
    }

    struct ScopedFlagSetter
    {
        explicit ScopedFlagSetter (std::atomic<bool>& f) : flag (f), previous (f.exchange (true)) {}
        ~ScopedFlagSetter() { flag.store (previous); }
        std::atomic<bool>& flag;
        const bool previous;
    };
}

ProcessorWithScriptingContent::ProcessorWithScriptingContent() = default;

void ProcessorWithScriptingContent::onSuspendStateChange (bool shouldBeSuspended)
{
    if (content == nullptr)
        return;

    // The interface's own timers (script panels) follow the switch. The list may change on
    // the scripting thread (a compile): it is copied under its read side, the timers are
    // switched outside it.
    juce::ReferenceCountedArray<ScriptComponent> withTimers;

    {
        ReadWriteSpinLock::ScopedReadLock sl (content->getComponentListLock());

        for (int i = 0; i < content->getNumComponents(); ++i)
            if (auto* c = content->getComponentAt (i); dynamic_cast<SuspendableTimer*> (c) != nullptr)
                withTimers.add (c);
    }

    for (auto* c : withTimers)
        dynamic_cast<SuspendableTimer*> (c)->setSuspended (shouldBeSuspended);

    content->callSuspendTimerCallback (shouldBeSuspended);
}

ProcessorWithScriptingContent::~ProcessorWithScriptingContent()
{
    queueTrigger.cancelPendingUpdate();

    if (content != nullptr)
        content->cleanJavascriptObjects();

    masterReference.clear();
    ScriptObjectOwner::masterReference.clear();
    content = nullptr;
    restoredValues = juce::ValueTree();
}

ProcessorWithScriptingContent::CallingThread ProcessorWithScriptingContent::getCallingThread() const
{
    return juce::MessageManager::existsAndIsCurrentThread() ? CallingThread::Message : CallingThread::Other;
}

bool ProcessorWithScriptingContent::reportSoftError (const ScriptSoftError& error)
{
    if (getCallingThread() == CallingThread::Audio)
        softErrors.push (error);
    else
        writeSoftError (error.toString());

    return true;
}

void ProcessorWithScriptingContent::writeSoftError (const juce::String& text)
{
    juce::Logger::writeToLog (ScriptingObject::errorLogPrefix + text);
}

void ProcessorWithScriptingContent::reportCallbackResult (const juce::Result& r)
{
    const juce::ScopedLock sl (resultLock);
    lastCallbackResult = r;
}

juce::Result ProcessorWithScriptingContent::getLastCallbackResult() const
{
    const juce::ScopedLock sl (resultLock);
    return lastCallbackResult;
}

void ProcessorWithScriptingContent::createContent()
{
    content = new ScriptingApi::Content (this);
}

// Indexed values ==================================================================

float ProcessorWithScriptingContent::getComponentValue (int index) const
{
    auto c = content;

    if (c == nullptr)
        return 1.0f;

    ReadWriteSpinLock::ScopedReadLock sl (c->getComponentListLock());

    if (auto* component = c->getComponentAt (index))
        return (float) parser_text::toDouble (component->getValue());

    return 1.0f;
}

void ProcessorWithScriptingContent::setComponentValue (int index, float newValue)
{
    if (content == nullptr)
        return;

    // The read side is held for the whole change, so the component list (and every
    // component in it) stays as it is while a host or audio thread works on it.
    ReadWriteSpinLock::ScopedReadLock sl (content->getComponentListLock());
    setComponentValueLocked (index, newValue);
}

void ProcessorWithScriptingContent::setComponentValueLocked (int index, float newValue)
{
    auto* component = content->getComponentAt (index);

    if (component == nullptr)
        return;

    auto* target = component;

    if (auto* linked = component->getLinkedComponent())
        target = linked;

    const ThreadScopedFlag::Scope counted (ScriptComponent::getCountedWriteFlag());
    target->setValue ((double) newValue);

    // The restore after a recompile leaves a control written since the keep as it is, and
    // what that write sent on too.
    if (target->keepsLaterWrite())
        return;

    if (newValue > 0.5f && dynamic_cast<ScriptButton*> (target) != nullptr)
    {
        const auto group = target->getRadioGroupNow();

        if (group != 0)
            for (int i = 0; i < content->getNumComponents(); ++i)
                if (auto* other = content->getComponentAt (i))
                    if (i != index && other != target && dynamic_cast<ScriptButton*> (other) != nullptr
                        && other->getRadioGroupNow() == group)
                        other->setValue (0);
    }

    // A restore sends what the control holds now: a write that came right after its
    // store is never followed by the older value.
    if (ScriptComponent::getKeptValueRestoreFlag().isSetOnThisThread())
        dispatchControlChange (target, target->getValue());
    else
        dispatchControlChange (target, (double) newValue);
}

int ProcessorWithScriptingContent::getComponentIndexForName (const juce::Identifier& name) const
{
    return content != nullptr ? content->getComponentIndex (name) : -1;
}

juce::Identifier ProcessorWithScriptingContent::getComponentNameForIndex (int index) const
{
    if (content == nullptr)
        return {};

    if (auto* c = content->getComponentAt (index))
        return c->getName();

    const auto layout = content->getContentProperties();
    juce::String idText;

    {
        // Hosts ask for names on their own threads while a script may change the layout.
        ReadWriteSpinLock::ScopedReadLock sl (content->getPropertyLock());
        idText = layout.getChild (index)[ScriptComponent::getIdIdentifier()].toString();
    }

    return idText.isNotEmpty() ? juce::Identifier (idText) : juce::Identifier();
}

juce::String ProcessorWithScriptingContent::getPluginParameterName (int index) const
{
    if (content == nullptr)
        return {};

    if (auto* c = content->getComponentAt (index))
        return c->getPropertyValueAt (ScriptComponent::pluginParameterName).toString();

    return {};
}

int ProcessorWithScriptingContent::countContentComponents() const
{
    if (content == nullptr)
        return 0;

    const auto layout = content->getContentProperties();
    int n = 0;
    ReadWriteSpinLock::ScopedReadLock sl (content->getPropertyLock());
    ScriptingApi::Content::forEachValueTreeDepthFirst (layout, [&n] (juce::ValueTree&) { ++n; return true; });
    return juce::jmax (0, n - 1);
}

juce::var ProcessorWithScriptingContent::getSavedComponentValue (const juce::Identifier& name) const
{
    // Asked once per component an onInit makes: the index is made once per tree of values.
    if (! savedValuesById.isIndexOf (restoredValues))
        savedValuesById = ChildIdIndex (restoredValues, ScriptComponent::getIdIdentifier());

    const auto child = savedValuesById.find (name.toString());
    return child.isValid() ? child.getProperty ("value", juce::var()) : juce::var();
}

// Persistence =====================================================================

void ProcessorWithScriptingContent::saveControlValues (juce::ValueTree& processorTree) const
{
    if (content != nullptr)
        processorTree.appendChild (content->saveToValueTree(), nullptr);
}

namespace
{
    const juce::Identifier& customStateId() { static const juce::Identifier id ("CustomJSON"); return id; }
}

juce::Result ProcessorWithScriptingContent::restoreControlValues (const juce::ValueTree& processorTree)
{
    if (auto* presets = getCustomPresetModel())
    {
        // The script's own model holds the state; the control values are not restored.
        if (presets->isUsingPersistentObject())
        {
            restoredValues = processorTree.createCopy();
            presets->restoreManagedState (restoredValues, customStateId());
        }

        return juce::Result::ok();
    }

    const auto values = processorTree.getChildWithName ("Content");

    if (! values.isValid())
    {
        restoredValues = juce::ValueTree ("Content");
        return juce::Result::ok();
    }

    const auto r = ScriptingApi::Content::validateOutsideTree (values, "Content", "Control");

    if (r.failed())
        return r;

    restoredValues = values.createCopy();

    if (content != nullptr)
        return content->restoreFromPresetTree (restoredValues);

    return juce::Result::ok();
}

void ProcessorWithScriptingContent::keepControlValuesForRecompile()
{
    if (auto* presets = getCustomPresetModel())
    {
        restoredValues = juce::ValueTree ("Content");

        if (presets->isUsingPersistentObject())
            presets->storeManagedState (restoredValues, customStateId());

        return;
    }

    if (content != nullptr && content->getNumComponents() > 0)
    {
        // Marked before the values are read: a write in between is counted, so the
        // restore leaves it.
        content->markControlValuesKept();
        restoredValues = content->saveToValueTree();
    }
}

void ProcessorWithScriptingContent::setValuesToRestore (const juce::ValueTree& values)
{
    restoredValues = values.isValid() ? values.createCopy() : juce::ValueTree ("Content");

    // Writes that come after the values were chosen win over them, as after a keep.
    if (content != nullptr)
        content->markControlValuesKept();
}

juce::Result ProcessorWithScriptingContent::restoreControlValuesAfterCompile()
{
    if (auto* presets = getCustomPresetModel())
    {
        if (presets->isUsingPersistentObject() && restoredValues.isValid())
            presets->restoreManagedState (restoredValues, customStateId());

        return juce::Result::ok();
    }

    if (content == nullptr || restoredValues.getNumChildren() == 0)
        return juce::Result::ok();

    const ThreadScopedFlag::Scope restoring (ScriptComponent::getKeptValueRestoreFlag());
    return content->restoreFromPresetTree (restoredValues);
}

void ProcessorWithScriptingContent::saveContentProperties (juce::ValueTree& processorTree) const
{
    if (content == nullptr)
        return;

    juce::ValueTree uiData ("UIData");
    auto properties = content->copyContentProperties();
    properties.setProperty ("DeviceType", "Desktop", nullptr);
    uiData.appendChild (properties, nullptr);
    processorTree.appendChild (uiData, nullptr);
}

juce::Result ProcessorWithScriptingContent::restoreContentProperties (const juce::ValueTree& processorTree)
{
    if (content == nullptr)
        return juce::Result::fail ("No content");

    const auto uiData = processorTree.getChildWithName ("UIData");

    if (! uiData.isValid())
        return juce::Result::ok();

    if (uiData.getNumChildren() > 16)
        return juce::Result::fail ("UIData holds more than 16 device entries");

    auto properties = uiData.getChildWithProperty ("DeviceType", "Desktop");

    if (! properties.isValid())
        properties = uiData.getChild (0);

    if (! properties.isValid())
        return juce::Result::ok();

    return content->setContentPropertyTree (properties, true);
}

// Control changes =================================================================

void ProcessorWithScriptingContent::dispatchControlChange (ScriptComponent* component, const juce::var& value)
{
    if (component == nullptr)
        return;

    if (component->canBeHostParameter() && component->isPluginParameterNow() && hostFlags.shouldNotifyHost())
        sendToHost (*component, value);

    const auto macroIndex = component->getConnectedMacroIndex();

    if (macroIndex >= 0 && ! component->inMacroCallback.isSetOnThisThread())
    {
        const ThreadScopedFlag::Scope busy (component->inMacroCallback);
        setMacroValue (macroIndex, juce::jlimit (0.0f, 127.0f, toSafeFloat (component->getValue())));
        return;
    }

    if (sendToConnectedModule (*component, value))
        return;

    if (sendToAutomationSlot (*component, value))
        return;

    // A modulation target takes the control's value as its base value and sets the module
    // attribute itself.
    if (auto data = component->getModulationData(); data != nullptr && data->valueCallback)
        data->valueCallback (parser_text::toDouble (value));

    // A component on a global cable sends there what no callback of its own and no value
    // listener takes (the script's shared control callback does not hear it then).
    if (! component->hasCustomControlCallback() && ! component->hasValueListener()
        && component->sendValueToGlobalCable (parser_text::toDouble (value)))
        return;

    if (runsControlCallbackFor (*component))
        runScriptCallback (component, value);
}

bool ProcessorWithScriptingContent::sendToConnectedModule (ScriptComponent& component, const juce::var& value)
{
    auto connection = component.getProcessorConnection();

    // A module added after the control named it is looked up now (never on the audio
    // thread, which does not search the module tree).
    if (connection.processor.get() == nullptr && getCallingThread() != CallingThread::Audio
        && component.getPropertyValueAt (ScriptComponent::processorId).toString().trim().isNotEmpty())
    {
        component.resolveProcessorConnection();
        connection = component.getProcessorConnection();
    }

    auto* module = connection.processor.get();

    if (module == nullptr || connection.parameterIndex == -1)
        return false;

    // The attribute may lead back to this control (itself, or a ring of controls that the
    // property check did not see, such as one closed by "linkedTo"): its value is set again,
    // but the change stops here instead of being sent round once more.
    if (component.inModuleStep.isSetOnThisThread())
        return true;

    const ThreadScopedFlag::Scope busy (component.inModuleStep);

    const auto v = toSafeFloat (value);

    switch (connection.parameterIndex)
    {
        case -2:
            if (auto* m = dynamic_cast<Modulation*> (module))
            {
                // The intensity is a plain field the renderer reads between blocks: it is
                // written on the message thread (or by the audio thread itself).
                const auto thread = getCallingThread();

                if (thread == CallingThread::Message || thread == CallingThread::Audio)
                    m->setIntensity (v);
                else
                {
                    juce::WeakReference<Processor> weakModule (module);
                    juce::MessageManager::callAsync ([weakModule, v]
                    {
                        if (auto* target = dynamic_cast<Modulation*> (weakModule.get()))
                            target->setIntensity (v);
                    });
                }
            }
            break;
        case -3: module->setBypassed (v > 0.5f, dispatch::DispatchType::async); break;
        case -4: module->setBypassed (v < 0.5f, dispatch::DispatchType::async); break;
        default: module->setAttribute (connection.parameterIndex, v, dispatch::DispatchType::async); break;
    }

    // A panel drawn from its module's state shows the change.
    if (dynamic_cast<ScriptPanel*> (&component) != nullptr && getCallingThread() != CallingThread::Audio)
        component.sendRepaintMessage();

    return true;
}

bool ProcessorWithScriptingContent::sendToAutomationSlot (ScriptComponent& component, const juce::var& value)
{
    auto slot = component.getCustomAutomationSlot();

    // Slots the script defined after the control named one are looked up now.
    if (slot == nullptr && getCallingThread() != CallingThread::Audio
        && component.getPropertyValueAt (ScriptComponent::automationID).toString().isNotEmpty())
    {
        component.resolveCustomAutomationSlot();
        slot = component.getCustomAutomationSlot();
    }

    if (slot == nullptr)
        return false;

    slot->call ((float) toSafeFloat (value), dispatch::DispatchType::async);
    return true;
}

void ProcessorWithScriptingContent::sendToHost (ScriptComponent& component, const juce::var& value)
{
    auto* plugin = hostProcessor.load();

    if (plugin == nullptr)
        return;

    const auto v = toSafeFloat (value);
    const auto& parameters = plugin->getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        if (auto* p = dynamic_cast<ScriptedControlAudioParameter*> (parameters.getUnchecked (i)))
            if (p->getComponentName() == component.getName())
                p->updateHostValue (i, v, getCallingThread() == CallingThread::Audio || hostFlags.shouldDeferHostUpdates());
}

juce::Result ProcessorWithScriptingContent::runCallbackInPlace (ScriptComponent* component, const juce::var& value)
{
    auto r = juce::Result::ok();

    if (component->hasCustomControlCallback())
        runComponentCallback (component, value, &r);
    else if (isControlCallbackActive())
        runOnControlCallback (component, value, &r);

    if (r.failed())
        reportCallbackResult (r);

    numFinishedControlCallbacks.fetch_add (1);
    return r;
}

bool ProcessorWithScriptingContent::runsControlCallbackFor (const ScriptComponent& component) const
{
    return component.hasCustomControlCallback() || isControlCallbackActive();
}

void ProcessorWithScriptingContent::runScriptCallback (ScriptComponent* component, const juce::var& value)
{
    const auto thread = getCallingThread();
    const auto queued = thread != CallingThread::Scripting && areCallbacksQueued();

    const auto inPlace = ! queued
                      && (thread == CallingThread::Scripting
                          || (thread != CallingThread::Audio && shouldRunCallbacksInPlace()));

    if (inPlace)
    {
        runCallbackInPlace (component, value);
        return;
    }

    if (thread == CallingThread::Message && ! queued)
    {
        juce::WeakReference<ProcessorWithScriptingContent> weakHolder (this);
        juce::WeakReference<ScriptComponent> weakComponent (component);

        const bool posted = addScriptJob (TaskType::HighPriorityCallback, [weakHolder, weakComponent, value] (JavascriptProcessor*)
        {
            if (auto* h = weakHolder.get())
                if (auto* c = weakComponent.get())
                    return h->runCallbackInPlace (c, value);

            return juce::Result::ok();
        });

        // Without a pool the message thread runs the callback itself, under the lock.
        if (! posted)
            runCallbackInPlace (component, value);

        return;
    }

    // Host, audio and other threads: never wait for the script lock, never allocate.
    QueuedControlChange change;
    change.componentIndex = content != nullptr ? content->getComponentIndex (component->getName()) : -1;
    change.isNumber = value.isDouble() || value.isInt() || value.isInt64() || value.isBool();
    change.value = change.isNumber ? parser_text::toDouble (value) : 0.0;
    change.listGeneration = content != nullptr ? content->getListGeneration() : 0;

    if (change.componentIndex < 0 || ! controlQueue.push (change))
        numDroppedCallbacks.fetch_add (1);

    queueTrigger.triggerAsyncUpdate();
}

void ProcessorWithScriptingContent::QueueTrigger::handleAsyncUpdate()
{
    holder.moveQueueToPool();
}

void ProcessorWithScriptingContent::moveQueueToPool()
{
    juce::WeakReference<ProcessorWithScriptingContent> weakHolder (this);

    const bool queued = addScriptJob (TaskType::HighPriorityCallback, [weakHolder] (JavascriptProcessor*)
    {
        if (auto* h = weakHolder.get())
            h->runQueuedControlCallbacks();

        return juce::Result::ok();
    });

    if (! queued)
        runQueuedControlCallbacks();
}

bool ProcessorWithScriptingContent::tryToRunQueuedControlCallbacks()
{
    // The audio thread never runs scripts, and a host's call never waits for a script
    // running elsewhere: the queue's trigger is on its way for whatever stays.
    if (getCallingThread() == CallingThread::Audio)
        return false;

    const juce::ScopedTryLock sl (getScriptLock());

    if (! sl.isLocked())
        return false;

    runQueuedControlCallbacks();
    return true;
}

void ProcessorWithScriptingContent::runQueuedControlCallbacks()
{
    // The queue has one consumer at a time: this runs under the script lock.
    const juce::ScopedLock sl (getScriptLock());

    const auto dropped = numDroppedCallbacks.load();
    const auto reported = numReportedDrops.exchange (dropped);

    if (dropped != reported)
        reportCallbackResult (juce::Result::fail (juce::String (dropped - reported)
                                                  + " control callbacks were dropped: the control queue was full"));

    QueuedControlChange change;

    while (controlQueue.pop (change))
    {
        if (content == nullptr || change.listGeneration != content->getListGeneration())
            continue;

        ScriptComponent::Ptr c (content->getComponentAt (change.componentIndex));

        if (c == nullptr)
            continue;

        runCallbackInPlace (c.get(), change.isNumber ? juce::var (change.value) : c->getValue());
    }
}

void ProcessorWithScriptingContent::runComponentCallback (ScriptComponent* component, const juce::var& value, juce::Result* result)
{
    ScopedFlagSetter active (scriptExecutionActive);
    const juce::ScopedLock sl (getScriptLock());

    auto* engine = getCurrentScriptEngine();

    if (engine == nullptr || ! engine->hasRootScope())
        return;

    if (auto* e = dynamic_cast<QuorJavascriptEngine*> (engine))
        e->setCallbackTimeout (5.0);

    // The arguments keep a reference to "this": it must outlive them, not be a temporary.
    const juce::var thisObject (component);
    juce::var arguments[2] = { thisObject, value };
    const juce::var::NativeFunctionArgs args (thisObject, arguments, 2);
    engine->callExternalFunction (component->getCustomControlCallback(), args, result);
}

void ProcessorWithScriptingContent::runOnControlCallback (ScriptComponent* component, const juce::var& value, juce::Result* result)
{
    ScopedFlagSetter active (scriptExecutionActive);
    const juce::ScopedLock sl (getScriptLock());

    auto* e = dynamic_cast<QuorJavascriptEngine*> (getCurrentScriptEngine());
    const auto slot = getControlCallbackSlot();

    if (e == nullptr || slot < 0 || ! e->hasRootScope())
        return;

    e->setCallbackTimeout (5.0);
    e->setCallbackParameter (slot, 0, juce::var (component));
    e->setCallbackParameter (slot, 1, value);
    e->executeCallback (slot, result);
}

} // namespace quor
